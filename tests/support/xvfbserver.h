#pragma once

#include <QProcess>
#include <QString>

// A private X server for tests that need a real screen: picks a free display
// number, starts Xvfb on it and stops it again.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":N"

private:
    QProcess m_process;
    QString m_display;
};
