#include "receivewindow.h"

#include "ui/receivedocument.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace Qt::Literals::StringLiterals;

namespace {

struct EchoWindow : ReceiveWindow
{
    EchoWindow(bool echo = true)
    {
        if (echo)
            form->receivePresenter().echoSentAction()->trigger();
    }

    Receiver &receiver() { return form->receiver(); }

    // Sends the send area's text and waits until the far end has it and
    // the echo, when on, has been shown.
    bool press(const QString &text, qsizetype bytes)
    {
        const quint64 shown = receiver().sentBytesShown() + quint64(bytes);
        ui().Send_Box->setPlainText(text);
        ui().Send_Button->click();
        return reachedFarEnd(bytes) && (!receiver().echoSent() || QTest::qWaitFor([&] {
                   return receiver().sentBytesShown() == shown;
               }));
    }

    bool reachedFarEnd(qsizetype bytes)
    {
        return pty.readWhileEventsRun(bytes, 5000).size() == bytes;
    }

    // The shown lines with each run of sent characters in braces (in angle
    // brackets if it has the text's colour), read from the document's formats.
    QStringList markedLines()
    {
        view().flush();
        QStringList lines;
        for (QTextBlock b = view().document()->begin(); b.isValid(); b = b.next()) {
            QString text;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const bool own =
                    f.charFormat().foreground().color() != view().palette().text().color();
                if (ReceiveDocument::isSent(f.charFormat()))
                    text += (own ? u"{"_s : u"<"_s) + f.text() + (own ? u"}"_s : u">"_s);
                else
                    text += f.text();
            }
            if (b.userState() == ReceiveDocument::kCarriesOn && !lines.isEmpty())
                lines.last() += text;
            else
                lines << text;
        }
        return lines;
    }
};

const QString crLf = QString(ByteText::kLineEndCr);

} // namespace

class tst_EchoWindow : public QObject
{
    Q_OBJECT

private slots:
    void sendsShowAmongRepliesInTheirColour();
    void echoIsNoReceptionAndNoRowForClearing();
    void aFileSendShowsItsCharactersWhole();
    void aSaveHoldsTheEcho();
    void offLeavesTheAreaAsItWas();
};

void tst_EchoWindow::sendsShowAmongRepliesInTheirColour()
{
    EchoWindow w;
    QVERIFY(w.form->receivePresenter().echoSentAction()->isChecked());
    QVERIFY(w.press(u"AT\n"_s, 4));
    QVERIFY(w.send("OK\r\n"));
    // A reply's character split by a send: the send shows after it. The
    // second byte is on the line before the program next looks.
    const qint32 rx = w.form->counters().rxCount();
    w.pty.write("\xb0");
    QTRY_VERIFY(w.form->counters().rxCount() > rx);
    w.ui().Send_Box->setPlainText(u"I"_s);
    w.ui().Send_Button->click();
    QVERIFY(w.send("\xa1\r\n", 4));
    QVERIFY(w.reachedFarEnd(1));
    QCOMPARE(w.markedLines(),
             (QStringList { u"{AT"_s + crLf + u"}"_s, u"OK"_s + crLf, u"啊{I}"_s + crLf, u""_s }));

    // Hexadecimal, as received bytes are.
    w.ui().T_TypeSet->click();
    w.ui().T_Clear->click();
    QVERIFY(w.press(u"AB"_s, 2));
    QVERIFY(w.send("\x01"));
    QCOMPARE(w.markedLines(), QStringList { u"{41  42  }01  "_s });
}

void tst_EchoWindow::echoIsNoReceptionAndNoRowForClearing()
{
    EchoWindow w;
    if (!w.receiver().autoClear())
        w.ui().T_AutoClear->click();
    QVERIFY(w.receiver().autoClear());
    const quint64 clears = w.receiver().area().clearCount();
    for (int i = 0; i < 70; ++i)
        QVERIFY(w.press(u"x\n"_s, 3));
    QCOMPARE(w.receiver().area().rowCount(), 71);
    QCOMPARE(w.receiver().area().clearCount(), clears);
    QCOMPARE(w.form->counters().rxCount(), 0);
    QCOMPARE(w.form->counters().txCount(), 70u);
    QCOMPARE(w.receiver().bytesShown(), 0u);
    // A reply counts as ever.
    QVERIFY(w.send("y"));
    QCOMPARE(w.form->counters().rxCount(), 1);
    QCOMPARE(w.form->counters().txCount(), 70u);
}

void tst_EchoWindow::aFileSendShowsItsCharactersWhole()
{
    // A file goes out a byte a write: a character's lead byte waits for the
    // next write.
    EchoWindow w;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"send.txt"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xb0\xa1"
            "B\n");
    f.close();
    w.desktop.fileAnswers << path;
    w.ui().Open_Filse->click();
    w.ui().Send_Files->click();
    QVERIFY(w.reachedFarEnd(5));
    QTRY_COMPARE(w.receiver().sentBytesShown(), 5u);
    QCOMPARE(w.markedLines(), (QStringList { u"{啊B"_s + crLf + u"}"_s, u""_s }));
}

void tst_EchoWindow::aSaveHoldsTheEcho()
{
    EchoWindow w;
    QTemporaryDir dir;
    QVERIFY(w.press(u"AT\n"_s, 4));
    QVERIFY(w.send("OK\r\n"));
    const QString path = dir.filePath(u"echo.txt"_s);
    w.desktop.fileAnswers << path;
    w.ui().T_SaveAs->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("AT\r\nOK\r\n"));
}

void tst_EchoWindow::offLeavesTheAreaAsItWas()
{
    EchoWindow w(false);
    QVERIFY(!w.form->receivePresenter().echoSentAction()->isChecked());
    QVERIFY(w.press(u"AT\n"_s, 4));
    QVERIFY(w.send("OK\r\n"));
    QCOMPARE(w.markedLines(), (QStringList { u"OK"_s + crLf, u""_s }));
    QCOMPARE(w.receiver().sentBytesShown(), 0u);
}

QTEST_MAIN(tst_EchoWindow)
#include "tst_echowindow.moc"
