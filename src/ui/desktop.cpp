/*
 * Puts message boxes, file dialogs, text input and the browser behind one replaceable object.
 * Callers reach it through instance(), which hands out whatever `current` points to: the Qt
 * implementation at first, later the object last given to install(). Both file choosers share one
 * routine, which turns the stored filter pairs into Qt's syntax. The dialogs block in a nested
 * event loop until the user answers, so timers and other events still run meanwhile.
 */
#include "desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

class SystemDesktop final : public Desktop
{
public:
    // A box as narrow as a short message would cut its title to "输…": the
    // window manager leaves the title what the bar's buttons do not take.
    static void keepTitleWhole(QMessageBox &box, const QString &title)
    {
        constexpr int kTitleBarButtons = 160;
        // A title 80 pixels wide asks for 80 * 3 / 2 + 160 = 280 pixels; the extra half covers a
        // title bar font wider than the application's, which is the one measured.
        const int width =
            QFontMetrics(QApplication::font()).horizontalAdvance(title) * 3 / 2 + kTitleBarButtons;
        // A spacer of no height in a new last row, across all columns, makes the layout at least
        // this wide. With any other layout the cast gives null and the width stays.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }

    void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override
    {
        QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                        text, QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        keepTitleWhole(box, title);
        box.exec();
    }

    bool question(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // Enter then answers No, and as only Yes counts as consent, closing the box refuses too.
        box.setDefaultButton(QMessageBox::No);
        box.setWindowModality(Qt::ApplicationModal);
        return box.exec() == QMessageBox::Yes;
    }

    QString saveFileName(QWidget *parent, const FileDialogSettings &settings) override
    {
        return run(parent, settings, QFileDialog::AcceptSave);
    }

    QString openFileName(QWidget *parent, const FileDialogSettings &settings) override
    {
        return run(parent, settings, QFileDialog::AcceptOpen);
    }

    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text) override
    {
        QInputDialog dialog(parent);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setTextValue(text);
        dialog.setWindowModality(Qt::ApplicationModal);
        // Nothing means cancelled; a confirmed empty line comes back as an empty string.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

private:
    static QString run(QWidget *parent, const FileDialogSettings &settings,
                       QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(mode);
        // The open dialog does not insist that the named file exists; the
        // save dialog replaces a file without asking.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilter(nameFilter(settings.filter));
        dialog.setDefaultSuffix(settings.defaultSuffix);
        // The directory goes first: selectFile() with an absolute path changes to that path's
        // folder, and a later setDirectory() would undo it.
        if (!settings.directory.isEmpty())
            dialog.setDirectory(settings.directory);
        if (!settings.fileName.isEmpty())
            dialog.selectFile(settings.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

SystemDesktop systemDesktop;
Desktop *current = &systemDesktop;

} // namespace

Desktop &Desktop::instance()
{
    return *current;
}

void Desktop::install(Desktop *desktop)
{
    // The caller keeps the object alive until another install() call replaces it.
    current = desktop ? desktop : &systemDesktop;
}

QString Desktop::nameFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Steps over pairs: "A|*.a;*.b|B|*.c" gives "A (*.a *.b);;B (*.c)". A last part without a
    // partner is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        QString patterns = parts.at(i + 1);
        // Done before the comparison, so only a description ending in the patterns separated by
        // spaces is kept as it is.
        patterns.replace(u';', u' ');
        // Qt takes the patterns from the parentheses at the end and shows the
        // text as it is: a description that already ends in them is enough.
        if (description.endsWith(u"(%1)"_s.arg(patterns)))
            filters << description;
        else
            filters << u"%1 (%2)"_s.arg(description, patterns);
    }
    return filters.join(u";;"_s);
}

// Not pure in the base class, so a replacement that does not override it still opens a real
// dialog.
QString Desktop::folderName(QWidget *parent, const QString &title, const QString &directory)
{
    return QFileDialog::getExistingDirectory(parent, title, directory);
}
