#pragma once

#include "platform/base/Failure.h"

#include <QString>
#include <exception>

// The default failure report: a modal error box captioned with the program
// file's name without its extension. The message shows as plain text: it
// can hold a file name or words from a server.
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
