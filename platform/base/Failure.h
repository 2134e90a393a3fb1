#pragma once

#include <QString>
#include <stdexcept>

// A failure that ends the current handler and reaches the default failure
// report. The message is shown to the user as it stands.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};
