// The desktop's real file dialogs, driven as a person would.
#include "ui/desktop.h"
#include "ui/qttranslation.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs `act` on the file dialog once it is open, and notes (and declines)
// every question it asks. Two timers: a question opens while `act` runs.
struct DialogDriver
{
    // Must exist before the Desktop call that opens the dialog. That call returns only when the
    // dialog is closed, so the test's own code stands still meanwhile, and the timers do the work
    // from the dialog's event loop.
    explicit DialogDriver(std::function<void(QFileDialog *)> act)
    {
        // `act` is copied into the lambda because the parameter ends with the constructor.
        // Capturing `this` holds as long as the timers run, since they are members of the driver.
        QObject::connect(&dialogs, &QTimer::timeout, [this, act] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || acted)
                return;
            // Set before `act` runs, so that no later tick starts it a second time.
            acted = true;
            act(dialog);
            // `act` may have closed the dialog itself by accepting it. Otherwise it is closed
            // here, or the Desktop call would not return.
            if (dialog->isVisible())
                dialog->reject();
        });
        QObject::connect(&boxes, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                questions << box->text();
                if (QAbstractButton *no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->reject();
            }
        });
        dialogs.start(20);
        boxes.start(20);
    }

    QTimer dialogs;
    QTimer boxes;
    bool acted = false;
    QStringList questions;
};

// tst_Layout::fileDialogs expects the same filter, suffix and name of the form's save dialog, so a
// change there belongs here too.
const Desktop::FileDialogSettings kSave { u"Text File(*.txt)|*.txt"_s, u"txt"_s, u"RXData"_s, {} };
const Desktop::FileDialogSettings kOpen { u"Text Files(*.txt)|*.txt"_s, {}, {}, {} };

} // namespace

class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveReplacesAFileWithoutAQuestion();
    void theFilterShowsAsGiven_data();
    void theFilterShowsAsGiven();
    void qtsOwnWordsAreChinese();
    void theDialogOpensInTheFolderGiven();
    void aShortMessageKeepsItsTitleWhole();
};

// A failure here ends the run before the first test, as the Chinese wording checked below depends
// on the translation.
void tst_Desktop::initTestCase()
{
    QVERIFY2(installQtTranslation(), "qtbase_zh_CN.qm not found: install qt6-translations-l10n");
}

void tst_Desktop::saveReplacesAFileWithoutAQuestion()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"RXData.txt"_s);
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    DialogDriver driver([&](QFileDialog *dialog) {
        dialog->selectFile(existing);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    });
    const QString chosen = Desktop::instance().saveFileName(nullptr, kSave);
    QVERIFY(driver.acted);
    // A question would have been noted and answered with No by the driver, so it shows up here
    // instead of blocking the test.
    QCOMPARE(driver.questions, QStringList());
    QCOMPARE(chosen, existing);
}

void tst_Desktop::theFilterShowsAsGiven_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("shown");
    QTest::newRow("save") << true << u"Text File(*.txt)"_s;
    QTest::newRow("open") << false << u"Text Files(*.txt)"_s;
}

void tst_Desktop::theFilterShowsAsGiven()
{
    QFETCH(bool, save);
    QFETCH(QString, shown);
    QStringList filters;
    QString comboText;
    DialogDriver driver([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        // Qt's own widget dialog has a combo box of this name. If none is found, comboText stays
        // empty and the last comparison fails.
        if (auto *combo = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s))
            comboText = combo->currentText();
    });
    if (save)
        Desktop::instance().saveFileName(nullptr, kSave);
    else
        Desktop::instance().openFileName(nullptr, kOpen);
    QVERIFY(driver.acted);
    QCOMPARE(filters, QStringList { shown });
    QCOMPARE(comboText, shown);
}

void tst_Desktop::qtsOwnWordsAreChinese()
{
    // translate() hands back the source text when there is no translation, so a result other than
    // "Save As" proves that one is loaded.
    const QString saveAs = QCoreApplication::translate("QFileDialog", "Save As");
    QVERIFY(saveAs != u"Save As"_s);
    QString title;
    QStringList buttons;
    DialogDriver driver([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        for (const QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
            buttons << b->text();
    });
    Desktop::instance().saveFileName(nullptr, kSave);
    QCOMPARE(title, saveAs);
    // Checked before the loop, which would pass on an empty list.
    QCOMPARE(buttons.size(), 2);
    // One Chinese character is enough, so a Latin shortcut letter in the text does no harm.
    for (const QString &text : buttons)
        QVERIFY2(text.contains(QRegularExpression(u"\\p{Han}"_s)), qPrintable(text));
}

void tst_Desktop::theDialogOpensInTheFolderGiven()
{
    QTemporaryDir dir;
    Desktop::FileDialogSettings settings = kOpen;
    settings.directory = dir.path();
    QString opened;
    DialogDriver driver([&](QFileDialog *dialog) { opened = dialog->directory().absolutePath(); });
    Desktop::instance().openFileName(nullptr, settings);
    QVERIFY(driver.acted);
    QCOMPARE(opened, QDir(dir.path()).absolutePath());
}

// The window manager gives the title what the bar's buttons leave of the
// box's width; a two-digit message must not cut "输入错误" to "输…".
void tst_Desktop::aShortMessageKeepsItsTitleWhole()
{
    const QString title = u"输入错误"_s;
    int width = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Read while the box is still open. A width left at 0 means that no box was seen.
            width = box->width();
            box->accept();
        }
    });
    closer.start(20);
    Desktop::instance().message(nullptr, title, u"12"_s, Desktop::Icon::Error);
    QVERIFY(width > 0);
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title);
    // A title 48 pixels wide, for example, asks for a box of at least 208.
    QVERIFY2(width >= titleWidth + 160, qPrintable(u"%1 < %2 + 160"_s.arg(width).arg(titleWidth)));
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
