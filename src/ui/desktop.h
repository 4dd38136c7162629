#pragma once

#include <QString>

#include <optional>

class QWidget;
class QUrl;

// What the program asks of the desktop around it: message boxes, file
// dialogs, a line of text and the web browser. Tests install their own to answer without a person.
class Desktop
{
public:
    enum class Icon { None, Error };

    struct FileDialogSettings
    {
        QString filter; // "Description|*.ext" pairs
        QString defaultSuffix;
        QString fileName; // proposed name or path
        QString directory; // where the dialog opens; a path in fileName wins
    };

    virtual ~Desktop() = default;

    // Modal, with an OK button; returns when the user has closed it.
    virtual void message(QWidget *parent, const QString &title, const QString &text, Icon icon) = 0;
    // Modal, with Yes and No (the default); true when the user chose Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
    // The chosen path, or an empty string when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const FileDialogSettings &settings) = 0;
    virtual QString openFileName(QWidget *parent, const FileDialogSettings &settings) = 0;
    // False when no browser took it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Modal, with a line of text to edit, proposed as `text`; nothing when
    // the user cancelled.
    virtual std::optional<QString> askText(QWidget *parent, const QString &title,
                                           const QString &label, const QString &text) = 0;

    // A folder, or an empty string when the user cancelled.
    virtual QString folderName(QWidget *parent, const QString &title, const QString &directory);

    static Desktop &instance();
    // Replaces the desktop; nullptr puts the real one back. Not owned.
    static void install(Desktop *desktop);

    // "Desc|*.a;*.b" as a file dialog's name filter "Desc (*.a *.b)";
    // "Text File(*.txt)|*.txt" stays "Text File(*.txt)".
    static QString nameFilter(const QString &filter);
};
