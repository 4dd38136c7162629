#pragma once

#include "childprocess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// U-Boot on an emulated ARM board (Debian's qemu-system-arm and u-boot-qemu),
// its serial port a pseudo-terminal QEMU makes. The board is held at its
// first instruction until run(): QEMU drops what the board writes while no
// one holds the pseudo-terminal.
class UBootBoard
{
public:
    static QString firmware() { return QStringLiteral("/usr/lib/u-boot/qemu_arm/u-boot.bin"); }
    static QString qemu()
    {
        return QStandardPaths::findExecutable(QStringLiteral("qemu-system-arm"));
    }
    static bool available() { return !qemu().isEmpty() && QFile::exists(firmware()); }

    UBootBoard()
    {
        endWithTest(m_qemu);
        m_qemu.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_qemu, &QProcess::readyRead, [this] { m_said += m_qemu.readAll(); });
    }
    ~UBootBoard()
    {
        m_qemu.kill();
        m_qemu.waitForFinished();
    }
    UBootBoard(const UBootBoard &) = delete;
    UBootBoard &operator=(const UBootBoard &) = delete;

    // Starts QEMU and waits for the name of its pseudo-terminal; empty when
    // none came.
    QString launch()
    {
        using namespace Qt::Literals::StringLiterals;
        m_qemu.start(qemu(),
                     { u"-M"_s, u"virt"_s, u"-m"_s, u"128"_s, u"-bios"_s, firmware(), u"-nic"_s,
                       u"none"_s, u"-display"_s, u"none"_s, u"-S"_s, u"-monitor"_s, u"stdio"_s,
                       u"-chardev"_s, u"pty,id=line"_s, u"-serial"_s, u"chardev:line"_s });
        if (!m_qemu.waitForStarted())
            return {};
        const QRegularExpression ptyName(u"redirected to (/dev/pts/\\d+)"_s);
        const auto named = [&] {
            return ptyName.match(QString::fromLocal8Bit(m_said));
        };
        if (!QTest::qWaitFor([&] { return named().hasMatch(); }, 20000))
            return {};
        return named().captured(1);
    }
    // The board starts running.
    void run() { m_qemu.write("cont\n"); }

private:
    QProcess m_qemu;
    QByteArray m_said;
};
