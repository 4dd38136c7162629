#pragma once

#include <QObject>
#include <QString>

#include <exception>

// The standard handler for failures nobody expected: an error box titled with
// the application's name, holding the exception's message. The event loop goes on.
void showUnexpected(const QString &message);

// Every handler runs inside this guard, so no exception crosses Qt's event
// machinery.
template<typename Handler> void guarded(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const std::exception &e) {
        showUnexpected(QString::fromUtf8(e.what()));
    } catch (...) {
        showUnexpected(QString());
    }
}

// Connects a signal to a handler of receiver, run inside guarded().
template<typename Sender, typename Signal, typename Receiver>
void connectGuarded(Sender *sender, Signal signal, Receiver *receiver, void (Receiver::*handler)())
{
    QObject::connect(sender, signal, receiver,
                     [receiver, handler] { guarded([&] { (receiver->*handler)(); }); });
}

// A failure the program expects: a box with an OK button and no icon.
void showExpected(const QString &title, const QString &text);
// The same titled "系统错误": the port or a capture file failed.
void showSystemError(const QString &text);
