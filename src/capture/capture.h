#pragma once

#include "capturefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

// Every byte the receive display takes from the port, written to a file as
// it came, or with a time stamp at the start of each line. The bytes wait in
// memory and are written by a timer, so that a slow disk never holds up a
// tick for long; a failed write ends the capture once, keeping the file.
class Capture : public QObject
{
    Q_OBJECT

public:
    enum class Form { Raw, Stamped };
    Q_ENUM(Form)

    // A buffer this full is written at once, so memory stays bounded on a
    // fast line.
    static constexpr qsizetype kFlushSize = 64 * 1024;
    // The longest a taken byte waits in memory.
    static constexpr std::chrono::milliseconds kFlushDelay { 500 };

    explicit Capture(QObject *parent = nullptr);
    // Writes what waits, without a signal.
    ~Capture() override;

    // Starts a capture into the file, replacing it; a running capture is
    // stopped first. Throws AppError "无法创建记录文件 <name>: <reason>" when
    // the file cannot be opened; no capture runs then.
    void start(const QString &fileName, Form form);
    // The same, when the user agreed to replace what the path named then.
    void start(const QString &fileName, Form form, const CaptureFile::Target &asked);
    // The same into a sink the caller made; fileName names it in messages.
    void start(std::unique_ptr<CaptureSink> sink, const QString &fileName, Form form);
    // Writes what waits and ends the capture; nothing when none runs.
    void stop();

    // Bytes as the receive display took them, with the time of the tick that
    // took them. Ignored while no capture runs.
    void take(QByteArrayView bytes, const QDateTime &takenAt);

    bool isRunning() const { return m_sink != nullptr; }
    // The form and file of the running capture, or of the last one; the
    // window names only the file, tests check the form a restart leaves.
    Form form() const { return m_form; }
    QString fileName() const { return m_fileName; }
    // Received bytes taken since the start, whether written yet or not.
    quint64 bytesCaptured() const { return m_captured; }
    // Bytes written to the file since the start, stamps included: what the
    // capture benchmark reports and tests hold against the file.
    quint64 bytesWritten() const { return m_written; }

signals:
    void started(const QString &fileName);
    // After stop(), and after a failure just before failed().
    void stopped();
    // "记录文件 <name> 写入失败: <reason>". The capture has already stopped;
    // what reached the file stays.
    void failed(const QString &message);

private:
    void appendStamped(QByteArrayView bytes, const QDateTime &takenAt);
    // Writes what waits; on a failure ends the capture, announces it and
    // returns false.
    bool flush();
    void end();

    std::unique_ptr<CaptureSink> m_sink;
    QString m_fileName;
    Form m_form = Form::Raw;
    QByteArray m_buffer;
    QTimer m_flushTimer;
    bool m_atLineStart = true;
    quint64 m_captured = 0;
    quint64 m_written = 0;
};
