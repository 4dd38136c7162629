#pragma once

#include "ui/desktop.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

// Answers message boxes and file dialogs without a person, and remembers
// what was shown. Installed for the lifetime of the object.
class ScriptedDesktop final : public Desktop
{
public:
    struct Message
    {
        QString title;
        QString text;
        Icon icon;
    };

    ScriptedDesktop();
    ~ScriptedDesktop() override;

    void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    QString saveFileName(QWidget *parent, const FileDialogSettings &settings) override;
    QString openFileName(QWidget *parent, const FileDialogSettings &settings) override;
    bool openUrl(const QUrl &url) override;
    // Takes the next of fileAnswers, as a file dialog does.
    QString folderName(QWidget *parent, const QString &title, const QString &directory) override;
    std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text) override;

    QList<Message> messages;
    // Questions asked (icon None); each takes the next answer, No when none is left.
    QList<Message> questions;
    QList<bool> questionAnswers;
    // Each file dialog takes the next answer; an empty one, or none left, cancels.
    QStringList fileAnswers;
    QList<FileDialogSettings> fileDialogs;
    QList<QUrl> openedUrls;
    bool browserThere = true; // what openUrl answers
    // Lines of text asked for (title, label); each takes the next answer,
    // and none left cancels.
    QList<Message> prompts;
    QStringList textAnswers;
    // A box stays open this long, running the event loop as a modal box does.
    int messageOpenMs = 0;
    // Runs while each box is up: what the window shows behind it.
    std::function<void(const Message &)> whileShown;
};
