#pragma once

#include "platform/base/Failure.h"

#include <QObject>
#include <QString>
#include <exception>

// The default failure report: a modal error box captioned with the program
// file's name without its extension. The message shows as plain text: it
// can hold a file name or words from a server. A full stop is appended when
// its last character sorts after '.'.
void ReportFailure(const QString& message);

// The message as the report shows it: a full stop is appended when the last
// character sorts after '.'.
QString ReportText(const QString& message);

// Runs a handler's body so that no exception crosses Qt's event dispatch:
// whatever it throws ends the body and goes to the default failure report.
template <class Body> void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (const Failure& failure) {
        ReportFailure(failure.message());
    } catch (const std::exception& e) {
        ReportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportFailure(QStringLiteral("An unknown failure occurred"));
    }
}

// Connects sender's signal to receiver's handler, run inside Guarded as every
// event handler of the windows is. The handler takes the signal's arguments,
// or none.
template <class Sender, class Signal, class Receiver, class... Args>
void ConnectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                    void (Receiver::*handler)(Args...)) {
    QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        Guarded([&] { (receiver->*handler)(args...); });
    });
}
