/*
 * Splits what a telnet server sends into serial data and protocol, and builds the bytes that go
 * back. receive() runs a state machine one byte at a time: plain bytes become data, an option verb
 * goes to negotiate(), a finished subnegotiation to subnegotiation(). Replies and commands gather
 * in m_out until takeOutgoing() fetches them. The setters store what is wanted and send it only
 * while the com-port option is agreed; comPortNowAgreed() sends the stored values at the moment of
 * agreement. Commands for settings, control lines and break note their time in m_sentAt, which the
 * matching answer clears.
 */
#include "rfc2217codec.h"

namespace {

// Telnet (RFC 854) and its options (RFC 856, 858, 2217).
constexpr quint8 kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr quint8 kBinary = 0, kSga = 3, kComPort = 44;
constexpr quint8 kCr = 13, kNul = 0;

// Com-port commands from the client; the server answers with the code + 100.
constexpr quint8 kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                 kSetModemStateMask = 11, kPurgeData = 12;
// kNotifyModemState is compared after kServerOffset is taken off, so the byte on the wire is 107.
constexpr quint8 kServerOffset = 100, kNotifyModemState = 7;
// SET-CONTROL values, in groups of three: ask, on, off.
constexpr quint8 kBreakOn = 5, kBreakOff = 6, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
// A server's subnegotiation longer than this is no com-port answer.
constexpr qsizetype kMaxSb = 64;

// Decides only on offers that reach an option in state No. `us` is true for a DO, so DO COM-PORT
// is accepted while a server's own WILL COM-PORT gets a DONT.
bool wanted(quint8 option, bool us)
{
    if (option == kBinary || option == kSga)
        return true;
    // The client offers the com-port option; the server takes it with DO.
    return option == kComPort && us;
}

// Relies on the order of the Parity enumerators: the first goes out as 1, and subnegotiation()
// subtracts the 1 again. Reordering the enum would change what is sent and how answers are read.
quint8 parityCode(LineSettings::Parity parity)
{
    return static_cast<quint8>(static_cast<int>(parity) + 1);
}

} // namespace

// These requests are the first bytes in m_out. They must be written before any encoded data,
// because binaryOut() counts on the server having read WILL BINARY by then.
Rfc2217Codec::Rfc2217Codec()
{
    ask(kWill, kBinary);
    ask(kDo, kBinary);
    ask(kWill, kSga);
    ask(kDo, kSga);
    ask(kWill, kComPort);
}

QByteArray Rfc2217Codec::receive(QByteArrayView bytes, Clock::time_point now)
{
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes)
        parseByte(static_cast<quint8>(c), data, now);
    return data;
}

// m_parse says what the next byte means and outlives the call, so a sequence cut between two reads
// goes on where it stopped. FF FF 41 gives the data FF 41: the first FF moves to Iac, the second
// is appended and returns to Data, then 41 follows as plain data.
void Rfc2217Codec::parseByte(quint8 byte, QByteArray &data, Clock::time_point now)
{
    switch (m_parse) {
    case Parse::Data:
        if (byte == kIac) {
            m_parse = Parse::Iac;
            return;
        }
        // Outside binary mode CR NUL stands for a lone CR, already passed on, so 0D 00 41 gives 0D
        // 41. Only one NUL is dropped: clearing m_crSeen lets a second one through as data.
        if (byte == kNul && m_crSeen && !binaryIn()) {
            m_crSeen = false;
            return;
        }
        m_crSeen = byte == kCr;
        data.append(static_cast<char>(byte));
        return;
    case Parse::Iac:
        // Commands of two bytes end here; the branches below that begin a longer sequence set
        // their own state over this one.
        m_parse = Parse::Data;
        if (byte == kIac) {
            // The last data byte is now 0xFF, so a NUL after it is data even if a CR came before.
            m_crSeen = false;
            data.append(static_cast<char>(byte));
        } else if (byte >= kWill && byte <= kDont) {
            m_verb = byte;
            m_parse = Parse::Verb;
        } else if (byte == kSb) {
            m_sb.clear();
            m_sbOverflow = false;
            m_parse = Parse::Sb;
        }
        // NOP, GA, DM and the rest carry nothing for a serial line.
        return;
    case Parse::Verb:
        m_parse = Parse::Data;
        negotiate(m_verb, byte, now);
        return;
    case Parse::Sb:
        if (byte == kIac)
            m_parse = Parse::SbIac;
        else
            collect(byte);
        return;
    case Parse::SbIac:
        if (byte == kIac) { // a doubled 0xFF inside
            m_parse = Parse::Sb;
            collect(byte);
            return;
        }
        m_parse = Parse::Data;
        // An overlong subnegotiation is dropped whole, since its first 64 bytes might otherwise
        // pass for a complete answer.
        if (byte == kSe && !m_sbOverflow)
            subnegotiation();
        return;
    }
}

// The 65th byte sets the flag instead of growing the buffer. The parser stays in Sb up to the
// closing IAC, so the excess does not leak into the serial data.
void Rfc2217Codec::collect(quint8 byte)
{
    if (m_sb.size() < kMaxSb)
        m_sb.append(static_cast<char>(byte));
    else
        m_sbOverflow = true;
}

// DO and DONT concern what this end performs, WILL and WONT what the server performs, and each
// side has its own state. For the com-port option the constructor left `us` at WantYes; a DO 44
// then makes it Yes without a reply and starts the stored commands.
void Rfc2217Codec::negotiate(quint8 verb, quint8 option, Clock::time_point now)
{
    const bool us = verb == kDo || verb == kDont;
    const bool yes = verb == kWill || verb == kDo;
    Q &state = us ? m_options[option].us : m_options[option].him;
    const quint8 agree = us ? kWill : kDo;
    const quint8 refuse = us ? kWont : kDont;
    const bool wasComPort = comPortAgreed();
    // RFC 1143 without the queue: this end never changes its mind.
    if (yes) {
        switch (state) {
        case Q::No:
            if (wanted(option, us)) {
                state = Q::Yes;
                sendVerb(agree, option);
            } else {
                sendVerb(refuse, option);
            }
            break;
        // A repeated yes gets no reply; answering it could start an endless exchange.
        case Q::Yes:
            break;
        case Q::WantNo: // a DONT answered by WILL: a faulty server
            state = Q::No;
            break;
        // This is the answer to our own request, so confirming it again would be one message too
        // many.
        case Q::WantYes:
            state = Q::Yes;
            break;
        }
    } else {
        // Only an option in use has its end confirmed. In WantYes the no is itself the reply to
        // our request.
        if (state == Q::Yes)
            sendVerb(refuse, option);
        state = Q::No;
    }
    // Comparing with the state before makes the stored commands go out on the change to agreed,
    // not on every DO. In the No case the WILL is already in m_out ahead of them.
    if (!wasComPort && comPortAgreed())
        comPortNowAgreed(now);
}

void Rfc2217Codec::ask(quint8 verb, quint8 option)
{
    Q &state = verb == kWill ? m_options[option].us : m_options[option].him;
    if (state != Q::No)
        return;
    state = Q::WantYes;
    sendVerb(verb, option);
}

void Rfc2217Codec::sendVerb(quint8 verb, quint8 option)
{
    m_out.append(static_cast<char>(kIac));
    m_out.append(static_cast<char>(verb));
    m_out.append(static_cast<char>(option));
}

// m_sb holds the option, the code and the value, with doubled 0xFF already undone. 44 101 00 00 25
// 80 is a baud answer: 101 - 100 = 1, and the four bytes, high byte first, make 9600.
void Rfc2217Codec::subnegotiation()
{
    if (m_sb.size() < 2 || static_cast<quint8>(m_sb[0]) != kComPort)
        return;
    const quint8 code = static_cast<quint8>(m_sb[1]);
    const QByteArrayView value = QByteArrayView(m_sb).sliced(2);
    if (code < kServerOffset || value.isEmpty())
        return;
    const auto first = static_cast<quint8>(value[0]);
    const int answer = code - kServerOffset;
    // Depends on the four setting codes being consecutive. Fields the server has not reported yet
    // keep the initial values of LineSettings.
    if (answer >= kSetBaud && answer <= kSetStopSize && !m_server)
        m_server.emplace();
    switch (answer) {
    case kSetBaud:
        // A shorter value leaves the rate as it was but still counts as an answer.
        if (value.size() >= 4) {
            quint32 baud = 0;
            for (int i = 0; i < 4; ++i)
                baud = (baud << 8) | static_cast<quint8>(value[i]);
            m_server->baud = static_cast<int>(baud);
        }
        answered(Command::Baud);
        break;
    case kSetDataSize:
        m_server->dataBits = first;
        answered(Command::DataSize);
        break;
    case kSetParity:
        // Keeps a code outside the enum's range from being cast into it.
        if (first >= 1 && first <= 5)
            m_server->parity = static_cast<LineSettings::Parity>(first - 1);
        answered(Command::Parity);
        break;
    case kSetStopSize:
        m_server->stopBits = first;
        answered(Command::StopSize);
        break;
    case kSetControl:
        // Any answer about a line counts: a server answers with the state
        // the line is in, which may not be the one asked for.
        if (first >= 4 && first <= 6)
            answered(Command::Break);
        else if (first >= 7 && first <= 9)
            answered(Command::Dtr);
        else if (first >= 10 && first <= 12)
            answered(Command::Rts);
        break;
    case kNotifyModemState:
        // The low four bits, which flag changes, are not read. 0xB0 gives CTS, DSR and DCD on, RI
        // off.
        m_modemLines = ModemLines { .cts = (first & 0x10) != 0,
                                    .dsr = (first & 0x20) != 0,
                                    .dcd = (first & 0x80) != 0,
                                    .ri = (first & 0x40) != 0 };
        break;
    default:
        break;
    }
}

void Rfc2217Codec::comPortNowAgreed(Clock::time_point now)
{
    // Every input and every change of one.
    sendCommand(kSetModemStateMask, QByteArrayView("\xff", 1));
    // With no earlier settings to compare, sendSettings() sends all four.
    if (m_settings)
        sendSettings(*m_settings, std::nullopt, now);
    if (m_lines) {
        sendControl(m_lines->dtr ? kDtrOn : kDtrOff, Command::Dtr, now);
        sendControl(m_lines->rts ? kRtsOn : kRtsOff, Command::Rts, now);
    }
    if (m_break)
        sendControl(kBreakOn, Command::Break, now);
}

// A 0xFF in the value is doubled, or the server would take it for the start of a telnet command.
// The mask command goes out as FF FA 2C 0B FF FF FF F0: the middle FF FF is the one value byte.
void Rfc2217Codec::sendCommand(quint8 code, QByteArrayView value)
{
    m_out.append(static_cast<char>(kIac));
    m_out.append(static_cast<char>(kSb));
    m_out.append(static_cast<char>(kComPort));
    m_out.append(static_cast<char>(code));
    for (const char c : value) {
        m_out.append(c);
        if (static_cast<quint8>(c) == kIac)
            m_out.append(c);
    }
    m_out.append(static_cast<char>(kIac));
    m_out.append(static_cast<char>(kSe));
}

void Rfc2217Codec::sendSettings(const LineSettings &settings,
                                const std::optional<LineSettings> &before, Clock::time_point now)
{
    const auto one = [](int value) {
        return QByteArray(1, static_cast<char>(value));
    };
    const auto sent = [&](Command which) {
        pending(which, now);
    };
    if (!before || before->baud != settings.baud) {
        // High byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
        const auto baud = static_cast<quint32>(settings.baud);
        const char bytes[4] = { static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                                static_cast<char>(baud >> 8), static_cast<char>(baud) };
        sendCommand(kSetBaud, QByteArrayView(bytes, 4));
        sent(Command::Baud);
    }
    if (!before || before->dataBits != settings.dataBits) {
        sendCommand(kSetDataSize, one(settings.dataBits));
        sent(Command::DataSize);
    }
    if (!before || before->parity != settings.parity) {
        sendCommand(kSetParity, one(parityCode(settings.parity)));
        sent(Command::Parity);
    }
    if (!before || before->stopBits != settings.stopBits) {
        sendCommand(kSetStopSize, one(settings.stopBits));
        sent(Command::StopSize);
    }
}

// `value` and `which` must name the same line; a mismatch would leave the wrong entry waiting for
// an answer.
void Rfc2217Codec::sendControl(quint8 value, Command which, Clock::time_point now)
{
    sendCommand(kSetControl, QByteArrayView(reinterpret_cast<const char *>(&value), 1));
    pending(which, now);
}

void Rfc2217Codec::pending(Command which, Clock::time_point now)
{
    std::optional<Clock::time_point> &at = m_sentAt[static_cast<int>(which)];
    // The oldest unanswered one counts.
    if (!at)
        at = now;
}

// One answer clears the entry however many commands of that kind were sent since.
void Rfc2217Codec::answered(Command which)
{
    m_sentAt[static_cast<int>(which)].reset();
}

// 41 FF 0D becomes 41 FF FF 0D in binary mode and 41 FF FF 0D 00 otherwise. The mode is read once
// for each call.
QByteArray Rfc2217Codec::encode(QByteArrayView data) const
{
    const bool binary = binaryOut();
    QByteArray out;
    out.reserve(data.size() + data.size() / 16);
    for (const char c : data) {
        out.append(c);
        if (static_cast<quint8>(c) == kIac)
            out.append(c);
        else if (!binary && static_cast<quint8>(c) == kCr)
            out.append(static_cast<char>(kNul));
    }
    return out;
}

QByteArray Rfc2217Codec::takeOutgoing()
{
    return std::exchange(m_out, QByteArray());
}

// Before agreement only the latest settings are kept, and comPortNowAgreed() sends those.
// Afterwards only the fields that differ go out, so equal settings send nothing.
void Rfc2217Codec::setLineSettings(const LineSettings &settings, Clock::time_point now)
{
    const std::optional<LineSettings> before = m_settings;
    m_settings = settings;
    if (comPortAgreed())
        sendSettings(settings, before, now);
}

void Rfc2217Codec::setControlLines(const ControlLines &lines, Clock::time_point now)
{
    const std::optional<ControlLines> before = m_lines;
    m_lines = lines;
    if (!comPortAgreed())
        return;
    if (!before || before->dtr != lines.dtr)
        sendControl(lines.dtr ? kDtrOn : kDtrOff, Command::Dtr, now);
    if (!before || before->rts != lines.rts)
        sendControl(lines.rts ? kRtsOn : kRtsOff, Command::Rts, now);
}

// m_break starts false, so switching off a break that was never on sends nothing.
void Rfc2217Codec::setBreak(bool on, Clock::time_point now)
{
    if (m_break == on)
        return;
    m_break = on;
    if (comPortAgreed())
        sendControl(on ? kBreakOn : kBreakOff, Command::Break, now);
}

// The Purge values go on the wire as they are. No answer time is noted, so a purge never shows up
// in unanswered().
void Rfc2217Codec::purge(Purge which)
{
    if (!comPortAgreed())
        return;
    const auto code = static_cast<char>(which);
    sendCommand(kPurgeData, QByteArrayView(&code, 1));
}

bool Rfc2217Codec::comPortAgreed() const
{
    return m_options[kComPort].us == Q::Yes;
}

// The constructor leaves the option at WantYes, so No means the server declined or withdrew it.
// While the answer is open, this and comPortAgreed() are both false.
bool Rfc2217Codec::comPortRefused() const
{
    return m_options[kComPort].us == Q::No;
}

bool Rfc2217Codec::binaryOut() const
{
    // The server reads our WILL before the data that follows it.
    const Q state = m_options[kBinary].us;
    return state == Q::Yes || state == Q::WantYes;
}

// Stricter than binaryOut(): data that arrives ahead of the server's WILL is still NVT, so a
// pending request is not enough.
bool Rfc2217Codec::binaryIn() const
{
    return m_options[kBinary].him == Q::Yes;
}

// The bound 7 is both the number of Commands and the size of m_sentAt; a new Command needs all
// three changed. Entries stay listed on later calls until they are answered.
QList<Rfc2217Codec::Command> Rfc2217Codec::unanswered(Clock::time_point now) const
{
    QList<Command> late;
    for (int i = 0; i < 7; ++i) {
        if (m_sentAt[i] && now - *m_sentAt[i] >= kAnswerWait)
            late.append(static_cast<Command>(i));
    }
    return late;
}

// unanswered() includes the exact moment returned here: a command sent at 0 ms is due at 1000 ms
// and is late at 1000 ms. The result may lie in the past while a late command still waits.
std::optional<Rfc2217Codec::Clock::time_point> Rfc2217Codec::nextAnswerDeadline() const
{
    std::optional<Clock::time_point> next;
    for (const auto &at : m_sentAt) {
        if (at && (!next || *at + kAnswerWait < *next))
            next = *at + kAnswerWait;
    }
    return next;
}
