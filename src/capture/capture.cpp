/*
 * Collects received bytes in a buffer, raw or stamped, and hands them to a sink in batches. take()
 * fills the buffer; flush() empties it when it reaches kFlushSize, when the timer fires or when
 * stop() asks. A failed write there ends the capture and drops the sink, so callers of flush()
 * cannot count on m_sink afterwards.
 */
#include "capture.h"

#include "capturefile.h"
#include "capturestamp.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

Capture::Capture(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushDelay);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { flush(); });
}

Capture::~Capture()
{
    // Writes directly instead of calling flush(), which on an error would emit stopped() and
    // failed() from an object being destroyed.
    if (m_sink && !m_buffer.isEmpty())
        m_sink->write(m_buffer);
}

void Capture::start(const QString &fileName, Form form)
{
    // Stopped first: the new file may be the old one.
    stop();
    start(std::make_unique<CaptureFile>(fileName), fileName, form);
}

void Capture::start(const QString &fileName, Form form, const CaptureFile::Target &asked)
{
    stop();
    start(std::make_unique<CaptureFile>(fileName, asked), fileName, form);
}

void Capture::start(std::unique_ptr<CaptureSink> sink, const QString &fileName, Form form)
{
    stop();
    m_sink = std::move(sink);
    m_fileName = fileName;
    m_form = form;
    m_buffer.clear();
    m_atLineStart = true;
    m_captured = 0;
    m_written = 0;
    emit started(m_fileName);
}

void Capture::stop()
{
    if (!m_sink)
        return;
    // On false, flush() has already ended the capture and emitted stopped(), so going on would
    // announce it twice.
    if (!flush())
        return;
    end();
    emit stopped();
}

void Capture::take(QByteArrayView bytes, const QDateTime &takenAt)
{
    if (!m_sink || bytes.isEmpty())
        return;
    m_captured += quint64(bytes.size());
    if (m_form == Form::Stamped)
        appendStamped(bytes, takenAt);
    else
        m_buffer.append(bytes);
    // The timer is not restarted while it runs, so kFlushDelay counts from the first waiting byte,
    // however steadily more arrive.
    if (m_buffer.size() >= kFlushSize)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void Capture::appendStamped(QByteArrayView bytes, const QDateTime &takenAt)
{
    QByteArray stamp; // one take, one time: formatted once
    qsizetype pos = 0;
    // At a line start, "a\nb" becomes stamp, "a\n", stamp, "b"; a following take of "c" gets no
    // stamp, since m_atLineStart is now false.
    while (pos < bytes.size()) {
        if (m_atLineStart) {
            if (stamp.isEmpty())
                stamp = CaptureStamp::text(takenAt);
            m_buffer.append(stamp);
        }
        const qsizetype lineFeed = bytes.indexOf('\n', pos);
        const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed + 1;
        m_buffer.append(bytes.sliced(pos, end - pos));
        // The next line's stamp waits for its first byte, and that byte's time.
        m_atLineStart = lineFeed >= 0;
        pos = end;
    }
}

bool Capture::flush()
{
    m_flushTimer.stop();
    if (m_buffer.isEmpty())
        return true;
    if (!m_sink->write(m_buffer)) {
        // Built before end(), which destroys the sink that knows the reason.
        const QString message = u"记录文件 %1 写入失败: %2"_s.arg(
            QDir::toNativeSeparators(m_fileName), m_sink->errorString());
        end();
        emit stopped();
        emit failed(message);
        return false;
    }
    m_written += quint64(m_buffer.size());
    // Keeps a usual buffer's memory; gives back what one huge take grew.
    if (m_buffer.capacity() > 4 * kFlushSize)
        m_buffer.clear();
    else
        m_buffer.resize(0);
    return true;
}

void Capture::end()
{
    m_flushTimer.stop();
    m_sink.reset();
    m_buffer.clear();
}
