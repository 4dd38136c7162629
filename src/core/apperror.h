#pragma once

#include <QString>

#include <stdexcept>

// The one exception class of the program: it carries a message for the user.
// Handlers let it escape to the event guard, which shows it in an error box.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }

    QString message() const { return QString::fromUtf8(what()); }
};
