#pragma once

#include "ptypair.h"
#include "receive/bytetext.h"
#include "scripteddesktop.h"
#include "serial/serialport.h"
#include "ui/receiveview.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QTest>
#include <QTextBlock>

// The main window on a pseudo-terminal, shown offscreen so the receive area
// has its real width.
struct ReceiveWindow
{
    PtyPair pty;
    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;

    ReceiveWindow()
    {
        mapPorts({ { 1, pty.devicePath() } });
        form = std::make_unique<TForm1>();
        form->show();
    }

    Ui::TForm1 &ui() { return form->ui(); }
    ReceiveView &view() { return *form->ui().DISPLAY; }

    // Sends bytes and waits until the display has handled `handled` more.
    bool send(const QByteArray &bytes, qsizetype handled = -1)
    {
        const quint64 target =
            form->receivedBytesShown() + quint64(handled < 0 ? bytes.size() : handled);
        pty.write(bytes);
        QElapsedTimer timer;
        timer.start();
        while (form->receivedBytesShown() < target && !timer.hasExpired(10000))
            QTest::qWait(1);
        view().flush();
        return form->receivedBytesShown() == target;
    }

    // The lines as the box shows them: rows joined where a row carries on.
    QStringList shownLines()
    {
        QStringList lines;
        const QTextDocument *doc = view().document();
        if (doc->isEmpty() && view().area().isEmpty())
            return lines;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.userState() == 1 && !lines.isEmpty())
                lines.last() += b.text();
            else
                lines << b.text();
        }
        return lines;
    }
};
