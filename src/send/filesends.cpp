/*
 * Passes each operation to the transfer runner through change(), which compares the mode before
 * and after and emits the pacing first, then a new mode, then what the runner announces. Loading a
 * file or starting a transfer also rearms the send path and emits timer2Taken() before the runner
 * is touched. The runner's failures go to the send path's report, its endings out as
 * transferEnded().
 */
#include "filesends.h"

#include "binaryfilesend.h"
#include "sendarea.h"
#include "sendpath.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool streaming(SendMode mode)
{
    return mode == SendMode::FileStreaming || mode == SendMode::BinaryStreaming;
}

} // namespace

FileSends::FileSends(SendPath &path, SendArea &area, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_area(area)
    , m_runner(area, path.line())
{
    connect(&m_runner, &TransferRunner::progressChanged, this, &FileSends::progressChanged);
    connect(&m_runner, &TransferRunner::lineClaimChanged, this, &FileSends::lineClaimChanged);
    connect(&m_runner, &TransferRunner::ended, this,
            [this](const QString &note) { emit transferEnded(u"文件传输"_s, note); });
    connect(&m_runner, &TransferRunner::failed, this,
            [this](const QString &message) { m_path.report(PressBytes::kSystemError, message); });
}

FileSends::~FileSends() = default;

TransferLine &FileSends::line()
{
    return m_path.line();
}

template<typename Change> void FileSends::change(Change &&apply)
{
    // Going from FileStreaming to BinaryStreaming does not count as stopped, since both stream;
    // any other mode after either of them does.
    const SendMode before = mode();
    apply();
    const SendMode now = mode();
    // A file send that stops, ends or is left leaves Timer2 at 1000 ms.
    emit pacingChanged((streaming(before) && !streaming(now))
                       || (now == SendMode::Manual && before != SendMode::Manual));
    if (now != before)
        emit modeChanged(now);
    m_runner.announce();
}

void FileSends::fileLoaded()
{
    m_path.rearm();
    m_area.changed();
    // Taken now, while the user waits for the load anyway, not in the first tick.
    m_area.bytes();
    emit timer2Taken();
    change([this] { m_runner.fileLoaded(); });
}

void FileSends::toggleFileSend()
{
    m_path.rearm();
    change([this] { m_runner.toggle(); });
}

bool FileSends::leaveFileMode()
{
    // Set through the reference while change() runs, and returned only after the signals have gone
    // out.
    bool left = false;
    change([this, &left] { left = m_runner.leave(); });
    return left;
}

void FileSends::start(std::unique_ptr<Transfer> transfer)
{
    m_path.rearm();
    emit timer2Taken();
    change([this, &transfer] { m_runner.start(std::move(transfer)); });
}

void FileSends::startBinaryFile(const QString &path)
{
    // The file is opened before start() is entered, so a throw leaves the send path, Timer2 and a
    // running transfer untouched.
    start(std::make_unique<BinaryFileSend>(path, line()));
}

void FileSends::incoming(const QByteArray &bytes)
{
    change([this, &bytes] { m_runner.incoming(bytes); });
}

void FileSends::tick()
{
    change([this] { m_runner.tick(); });
}
