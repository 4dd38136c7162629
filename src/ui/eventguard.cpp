#include "eventguard.h"

#include "desktop.h"

#include <QCoreApplication>

void showUnexpected(const QString &message)
{
    try {
        Desktop::instance().message(nullptr, QCoreApplication::applicationName(), message,
                                    Desktop::Icon::Error);
    } catch (...) {
        // Nothing sensible is left to do; the event loop must go on.
    }
}

void showExpected(const QString &title, const QString &text)
{
    Desktop::instance().message(nullptr, title, text, Desktop::Icon::None);
}

void showSystemError(const QString &text)
{
    showExpected(QStringLiteral("系统错误"), text);
}
