/*
 * Finds a lost port's device again by comparing file stamps, and asks for the system's device list
 * only when they give cause. find() wraps look() and turns down the node of a pseudo-terminal
 * known to be gone. look() keeps the last stamps, the times of the last change and listing, and
 * the last path found, so its answer depends on earlier calls.
 */
#include "devicesearch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

DeviceSearch::DeviceSearch(PortDevice lost, bool byIdentity, PortDevices::SystemDevices system,
                           std::optional<quint64> gonePty, StampOf stampOf, Clock now)
    : m_lost(std::move(lost))
    , m_byIdentity(byIdentity)
    , m_gonePty(gonePty)
    , m_system(std::move(system))
    , m_stampOf(std::move(stampOf))
    , m_now(std::move(now))
    , m_directory(QFileInfo(m_lost.path).absolutePath())
{ }

QString DeviceSearch::find()
{
    const QString found = look();
    if (found.isEmpty() || !m_gonePty)
        return found;
    // The kernel gives a closed pair's number to the next pair made.
    return m_stampOf(found).device == *m_gonePty ? QString() : found;
}

QString DeviceSearch::look()
{
    if (!m_byIdentity)
        return m_stampOf(m_lost.path).exists ? m_lost.path : QString();

    // m_seen is empty before the first look, so that look always counts as a change and asks for
    // the list.
    const auto seen = std::pair(m_stampOf(m_directory), m_stampOf(m_lost.path));
    const auto now = m_now();
    const bool changed = seen != m_seen;
    if (changed) {
        m_seen = seen;
        m_changedAt = now;
    }
    // For a change at 0 s and a look every 200 ms, the list is asked for at 0, 0.6, 1.2, 1.8 and
    // 2.4 s; at 3.0 s the settling time is over.
    if (changed || (now - m_changedAt < kSettle && now - m_listedAt >= kRelist)) {
        m_found = PortDevices::findAgain(m_lost, m_system());
        m_listedAt = now;
    }
    // The list may still name a node that is gone.
    return !m_found.isEmpty() && m_stampOf(m_found).exists ? m_found : QString();
}

DeviceSearch::Stamp DeviceSearch::stat(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The time is joined into one nanosecond count: 2 s and 5 ns give 2000000005.
    return { true, quint64(st.st_ino),
             qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, quint64(st.st_rdev) };
#else
    const QFileInfo info(path);
    return { info.exists(), 0, info.lastModified().toMSecsSinceEpoch() * 1'000'000 };
#endif
}
