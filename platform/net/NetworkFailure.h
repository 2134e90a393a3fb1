#pragma once

#include "platform/base/Failure.h"

// A request that got no usable reply, with the kind of trouble it met, so
// that a caller can tell a name that is gone (ask elsewhere) from a server
// that is there but failing (tell the user). The message is the user's.
class NetworkFailure : public Failure {
public:
    enum class Kind {
        Resolve,   // the host name does not resolve
        Connect,   // nobody answered the connection (refused, unreachable)
        TimeLimit, // the time limit of the call, or of its connection, ran out
        Stalled,   // nothing came for the stall time
        Tls,       // the secure connection failed (handshake, certificate)
        Closed,    // the connection was reset or closed before the reply was whole
        TooLarge,  // the reply's body or header is over the limit
        Malformed, // what came back is not HTTP the client can read, or leads elsewhere
        Stopped,   // the caller's wait callback asked to stop
        Other,
    };

    NetworkFailure(Kind kind, const QString& message) : Failure(message), kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};
