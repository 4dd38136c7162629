#include "menukeys.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "testfiles.h"
#include "ubootboard.h"

#include "transfer/xymodemframe.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// A kernel image into U-Boot on an emulated board, from the window alone:
// the commands typed into the send area, the file sent through the send
// area's menu, and U-Boot's crc32 read back from the receive area.
class tst_TransferUBoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loaderTakesTheFile_data();
    void loaderTakesTheFile();
    void cleanupTestCase();

private:
    // Types the command into the send area and presses the send button; the
    // send area adds the CR that U-Boot's prompt wants.
    void type(const QString &command);
    // What the receive area shows, once the pattern is in it; empty after
    // timeoutMs without it.
    QRegularExpressionMatch shown(const QString &pattern, int timeoutMs);

    QTemporaryDir m_dir;
    std::unique_ptr<UBootBoard> m_board;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TForm1> m_form;
};

void tst_TransferUBoot::type(const QString &command)
{
    QWidget *box = m_form->ui().Send_Box;
    box->setFocus();
    m_form->ui().Send_Box->selectAll();
    QTest::keyClicks(box, command);
    QCOMPARE(m_form->ui().Send_Box->toPlainText(), command);
    m_form->ui().Send_Button->click();
}

QRegularExpressionMatch tst_TransferUBoot::shown(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    QRegularExpressionMatch match;
    const bool found = QTest::qWaitFor(
        [&] {
            match = expression.match(m_form->ui().DISPLAY->toPlainText());
            return match.hasMatch();
        },
        timeoutMs);
    return found ? match : QRegularExpressionMatch();
}

void tst_TransferUBoot::initTestCase()
{
    if (!UBootBoard::available())
        QSKIP("qemu-system-arm and u-boot-qemu are not installed (scripts/deps.sh)");
    m_board = std::make_unique<UBootBoard>();
    const QString path = m_board->launch();
    QVERIFY(!path.isEmpty());
    mapPorts({ { 1, path } });
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_VERIFY(m_form->MSComm1().portOpen());

    // U-Boot ends a command at CR: 换行符 CR, and one after each send.
    QVERIFY(menuKeys(m_form->ui().Send_Box, { Qt::Key_E, Qt::Key_2 }));
    QVERIFY(menuKeys(m_form->ui().Send_Box, { Qt::Key_N }));

    m_board->run();
    QVERIFY2(shown(u"Hit any key"_s, 60000).hasMatch(),
             qPrintable(m_form->ui().DISPLAY->toPlainText()));
    type(u" "_s);
    // Should the blank come too late, the autoboot finds nothing and ends
    // at the prompt all the same.
    QVERIFY2(shown(u"=> $"_s, 120000).hasMatch(), qPrintable(m_form->ui().DISPLAY->toPlainText()));
}

void tst_TransferUBoot::loaderTakesTheFile_data()
{
    QTest::addColumn<QString>("loader");
    QTest::addColumn<QString>("protocol"); // as U-Boot names it
    QTest::addColumn<Qt::Key>("item");

    QTest::newRow("loady, YMODEM 发送") << u"loady"_s << u"ymodem"_s << Qt::Key_Y;
    // U-Boot drops the last block's 0x1A padding: ${filesize} is the file's.
    QTest::newRow("loadx, XMODEM 发送") << u"loadx"_s << u"xmodem"_s << Qt::Key_X;
}

void tst_TransferUBoot::loaderTakesTheFile()
{
    QFETCH(QString, loader);
    QFETCH(QString, protocol);
    QFETCH(Qt::Key, item);
    // 300000 = 2343 blocks of 128 and 96 bytes: the last block is padded.
    const QByteArray content = randomBytes(300000);
    QVERIFY(!content.endsWith('\x1a'));
    const QString path = m_dir.filePath(u"kernel.bin"_s);
    writeFile(path, content);

    m_form->ui().T_Clear->click();
    type(loader + u" ${kernel_addr_r}"_s);
    QVERIFY2(shown(u"Ready for binary \\(%1\\) download"_s.arg(protocol), 20000).hasMatch(),
             qPrintable(m_form->ui().DISPLAY->toPlainText()));
    m_desktop->messages.clear();
    m_desktop->fileAnswers << path;
    QVERIFY(menuKeys(m_form->ui().Send_Box, { Qt::Key_F, item }));

    // A minute or two under emulation; on a busy machine and with the
    // sanitizers several times that.
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->messages.isEmpty(), 720000);
    const ScriptedDesktop::Message end = m_desktop->messages.constFirst();
    QCOMPARE(end.title, u"文件传输"_s);
    const QRegularExpressionMatch ours =
        QRegularExpression(u"^300000 字节, CRC-32 ([0-9a-f]{8}), "_s).match(end.text);
    QVERIFY2(ours.hasMatch(), qPrintable(end.text));
    qInfo("%s", qPrintable(end.text));
    QCOMPARE(ours.captured(1), u"%1"_s.arg(XyModem::crc32(content), 8, 16, QChar(u'0')));
    QVERIFY2(shown(u"Total Size += 0x000493e0 = 300000 Bytes[\\s\\S]*=> $"_s, 20000).hasMatch(),
             qPrintable(m_form->ui().DISPLAY->toPlainText()));

    m_form->ui().T_Clear->click();
    type(u"crc32 ${kernel_addr_r} ${filesize}"_s);
    const QRegularExpressionMatch board =
        shown(u"crc32 for 40400000 \\.\\.\\. 404493df ==> ([0-9a-f]{8})"_s, 20000);
    QVERIFY2(board.hasMatch(), qPrintable(m_form->ui().DISPLAY->toPlainText()));
    QCOMPARE(board.captured(1), ours.captured(1));
    QVERIFY(shown(u"=> $"_s, 10000).hasMatch());
}

void tst_TransferUBoot::cleanupTestCase()
{
    m_form.reset();
    m_desktop.reset();
    m_board.reset();
}

QTEST_MAIN(tst_TransferUBoot)
#include "tst_transferuboot.moc"
