#pragma once

#include "core/linevalues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <optional>

// Telnet with the COM-PORT option (RFC 2217) on the client's side, without a
// socket: bytes from the server go into receive(), which gives back the data
// and answers what needs answering; everything for the server collects in
// takeOutgoing(). Options are negotiated by the RFC 1143 rules, so no
// exchange of WILL and DO can loop.
class Rfc2217Codec
{
public:
    using Clock = std::chrono::steady_clock;
    // A server answers every com-port command; one that has not after this
    // long most likely never will.
    static constexpr std::chrono::milliseconds kAnswerWait { 1000 };

    // What the server was asked and may not have answered yet.
    enum class Command { Baud, DataSize, Parity, StopSize, Dtr, Rts, Break };
    enum class Purge { Receive = 1, Transmit = 2, Both = 3 };

    Rfc2217Codec();

    // The data among the bytes; telnet commands, split across calls or not,
    // are taken out and acted on.
    QByteArray receive(QByteArrayView bytes, Clock::time_point now = Clock::now());
    // Data as the server must get it, 0xFF doubled. Written after what
    // takeOutgoing() gave up to now.
    QByteArray encode(QByteArrayView data) const;
    // The negotiation and commands to write to the socket since the last call.
    QByteArray takeOutgoing();

    // Given before the server agreed to the option, they go out once it has;
    // later ones go out at once. Each connection starts a new codec.
    void setLineSettings(const LineSettings &settings, Clock::time_point now = Clock::now());
    void setControlLines(const ControlLines &lines, Clock::time_point now = Clock::now());
    void setBreak(bool on, Clock::time_point now = Clock::now());
    // Asks the server to drop what it holds; nothing before the option is agreed.
    void purge(Purge which);

    bool comPortAgreed() const;
    // The server said no to the option: nothing but data reaches the line.
    bool comPortRefused() const;
    // Whether each direction carries binary data (else NVT: CR goes as CR NUL).
    bool binaryOut() const;
    bool binaryIn() const;

    // The inputs from the last NOTIFY-MODEMSTATE; nothing before the first.
    std::optional<ModemLines> modemLines() const { return m_modemLines; }
    // The settings as the server last reported them; nothing before its first answer.
    const std::optional<LineSettings> &serverSettings() const { return m_server; }

    // Commands sent at least kAnswerWait before `now` and not answered.
    QList<Command> unanswered(Clock::time_point now) const;
    // The moment the oldest unanswered command becomes overdue, if any waits.
    std::optional<Clock::time_point> nextAnswerDeadline() const;

private:
    enum class Q { No, Yes, WantNo, WantYes };
    struct Option
    {
        Q us = Q::No; // WILL/WONT: this end performs it
        Q him = Q::No; // DO/DONT: the server performs it
    };
    enum class Parse { Data, Iac, Verb, Sb, SbIac };

    void parseByte(quint8 byte, QByteArray &data, Clock::time_point now);
    void negotiate(quint8 verb, quint8 option, Clock::time_point now);
    void collect(quint8 byte);
    void subnegotiation();
    void comPortNowAgreed(Clock::time_point now);
    void ask(quint8 verb, quint8 option);
    void sendVerb(quint8 verb, quint8 option);
    void sendCommand(quint8 code, QByteArrayView value);
    void sendSettings(const LineSettings &settings, const std::optional<LineSettings> &before,
                      Clock::time_point now);
    void sendControl(quint8 value, Command which, Clock::time_point now);
    void pending(Command which, Clock::time_point now);
    void answered(Command which);

    Option m_options[256];
    Parse m_parse = Parse::Data;
    quint8 m_verb = 0;
    QByteArray m_sb;
    bool m_sbOverflow = false;
    bool m_crSeen = false; // NVT: a NUL after CR is padding
    QByteArray m_out;

    std::optional<LineSettings> m_settings;
    std::optional<ControlLines> m_lines;
    bool m_break = false;
    std::optional<LineSettings> m_server;
    std::optional<ModemLines> m_modemLines;
    std::optional<Clock::time_point> m_sentAt[7];
};
