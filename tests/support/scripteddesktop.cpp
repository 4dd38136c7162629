/*
 * Stands in for the user's desktop from construction to destruction. Each call is recorded first
 * and then answered from the front of a queue the test filled; an empty queue counts as No or as a
 * cancel.
 */
#include "scripteddesktop.h"

#include <QEventLoop>
#include <QTimer>

ScriptedDesktop::ScriptedDesktop()
{
    Desktop::install(this);
}

ScriptedDesktop::~ScriptedDesktop()
{
    Desktop::install(nullptr);
}

void ScriptedDesktop::message(QWidget *, const QString &title, const QString &text, Icon icon)
{
    messages.append({ title, text, icon });
    // Runs after the message is recorded and before the wait below, so the callback finds it in
    // `messages`.
    if (whileShown)
        whileShown(messages.last());
    if (messageOpenMs > 0) {
        QEventLoop loop;
        // The timer ends the nested loop; with messageOpenMs at 0 the box returns at once.
        QTimer::singleShot(messageOpenMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool ScriptedDesktop::question(QWidget *, const QString &title, const QString &text)
{
    questions.append({ title, text, Icon::None });
    return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
}

QString ScriptedDesktop::saveFileName(QWidget *, const FileDialogSettings &settings)
{
    fileDialogs.append(settings);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedDesktop::openFileName(QWidget *, const FileDialogSettings &settings)
{
    fileDialogs.append(settings);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedDesktop::folderName(QWidget *, const QString &, const QString &directory)
{
    // Only the directory is kept, in the fourth field.
    fileDialogs.append({ {}, {}, {}, directory });
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

bool ScriptedDesktop::openUrl(const QUrl &url)
{
    openedUrls.append(url);
    return browserThere;
}

std::optional<QString> ScriptedDesktop::askText(QWidget *, const QString &title,
                                                const QString &label, const QString &)
{
    prompts.append({ title, label, Icon::None });
    // No answer left means a cancel, which differs from an empty string in textAnswers.
    if (textAnswers.isEmpty())
        return std::nullopt;
    return textAnswers.takeFirst();
}
