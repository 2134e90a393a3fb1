#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// One request as it arrived on the wire.
struct RecordedRequest {
    int connection = 0; // 1 for the first accepted connection, and so on
    QByteArray raw;     // request line and headers, CR LF included
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const; // first match, case ignored
    bool hasHeader(const QByteArray& name) const;
};

// What the server does with one request.
struct ScriptedReply {
    enum class After { KeepOpen, Close, Reset, Stall };
    QByteArray bytes; // sent as they stand
    After after = After::KeepOpen;
    // Then more, piece by piece with pauseMs before each, until a piece is
    // empty (then `after` applies) or missing (the connection closes at
    // once), or the client has gone. The argument counts pieces from 0.
    std::function<std::optional<QByteArray>(qint64 piece)> more;
    int pauseMs = 0;

    static ScriptedReply ok(const QByteArray& body,
                            const QByteArray& contentType = "application/json;charset=UTF-8",
                            const QList<QByteArray>& extraHeaders = {});
    static ScriptedReply status(const QByteArray& statusLine, const QList<QByteArray>& headers = {},
                                const QByteArray& body = {});
    static ScriptedReply redirect(const QByteArray& location, int code = 302);
    static ScriptedReply raw(const QByteArray& bytes, After after);
    static ScriptedReply reset() { return raw({}, After::Reset); }
    static ScriptedReply stall() { return raw({}, After::Stall); }
    // A 200 reply whose body (its length announced) comes one byte every
    // pauseMs.
    static ScriptedReply drip(const QByteArray& body, int pauseMs,
                              const QByteArray& contentType = "application/json;charset=UTF-8");
    // A 200 reply without a length whose body comes one byte every pauseMs
    // for as long as the client reads.
    static ScriptedReply endlessDrip(int pauseMs);
    // A 200 reply whose body is size bytes of filler, streamed in large
    // pieces (never held whole here), the length announced or not; the
    // connection closes after it.
    static ScriptedReply streamed(qint64 size, bool announceLength);
    // bytes, then each of pieces in a send of its own. Before piece i goes
    // out, beforePiece(i) runs on the server thread, so a test can hold the
    // reply there; when it returns false, the connection is closed instead.
    static ScriptedReply streamed(const QByteArray& head, const QList<QByteArray>& pieces,
                                  std::function<bool(int piece)> beforePiece = {});
};

// bytes in the gzip format, for a Content-Encoding: gzip reply.
QByteArray Gzip(const QByteArray& bytes);

// A suggestion reply shaped like the completion service's:
// ["query",["s1","s2"],[{}],[]]
QByteArray SuggestionJson(const QString& query, const QStringList& suggestions);

// An HTTP/1.1 server on 127.0.0.1 with a scripted handler, run in threads of
// its own (the client under test blocks the GUI thread). It records every
// request and connection. The handler runs on a server thread.
class FakeServer {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&, int index)>;

    explicit FakeServer(Handler handler);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    quint16 port() const { return port_; }
    void setHandler(Handler handler);
    QList<RecordedRequest> requests() const;
    int connectionCount() const;
    // CONNECT_TO routes that send these hosts' port 80 here.
    QStringList routes(const QStringList& hosts) const;

private:
    void acceptLoop();
    void serve(int fd, int connection);
    bool sendMore(int fd, const ScriptedReply& reply);

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    Handler handler_;
    QList<RecordedRequest> requests_;
    QList<int> openFds_;
    int connections_ = 0;
    std::thread acceptThread_;
    std::vector<std::thread> connectionThreads_;
};
