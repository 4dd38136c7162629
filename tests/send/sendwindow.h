#pragma once

#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QTest>
#include <QTimer>

#include <memory>

// The main window on COM1 = a pty (or on the given port), with a desktop that
// answers its boxes and dialogs.
struct SendWindow
{
    explicit SendWindow(SerialPort *port = nullptr)
    {
        mapPorts({ { 1, pty.devicePath() } });
        form = std::make_unique<TForm1>(port);
    }

    Ui::TForm1 &ui() { return form->ui(); }
    QTimer &timer2() { return form->Timer2(); }
    quint64 txCount() { return form->counters().txCount(); }
    bool fileSending() { return form->sendController().files().fileSending(); }
    qint32 filePos() { return form->sendController().files().filePos(); }
    QString txLabel() { return ui().TXCount->caption(); }

    // What reaches the far end of the line: writes leave through the event
    // loop, so it runs until count bytes came or two seconds passed.
    QByteArray wire(qsizetype count) { return pty.readWhileEventsRun(count, 2000); }

    // Everything that arrives while the event loop runs for settleMs.
    QByteArray wireSettled(int settleMs = 100)
    {
        QTest::qWait(settleMs);
        return pty.readAvailable(0);
    }

    // Chooses the file in the open dialog.
    void load(const QString &path)
    {
        desktop.fileAnswers << path;
        ui().Open_Filse->click();
    }

    PtyPair pty;
    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;
};
