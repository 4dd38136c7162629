/*
 * Starts Xvfb on the first display from 90 to 139 that shows no socket or lock file. The display
 * name is set once the server's socket exists, so an empty name means that no server came up.
 */
#include "xvfbserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

XvfbServer::XvfbServer()
{
    for (int n = 90; n < 140; ++n) {
        const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(n);
        if (QFile::exists(socket) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
            continue;
        m_process.start(
            u"Xvfb"_s,
            { u":%1"_s.arg(n), u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s });
        // A program that cannot be launched would fail on the other numbers too.
        if (!m_process.waitForStarted(5000))
            return;
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(socket) && m_process.state() == QProcess::Running
               && !deadline.hasExpired())
            QThread::msleep(20);
        if (QFile::exists(socket)) {
            m_display = u":%1"_s.arg(n);
            return;
        }
        m_process.kill();
        m_process.waitForFinished();
    }
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // A polite end first lets Xvfb remove its socket and lock file.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished();
    }
}
