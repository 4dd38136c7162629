/*
 * Turns an address typed by the user into scheme, host and port, and back into text. parse()
 * checks the parts from left to right and leaves through refuse() at the first one that is wrong,
 * so a returned address has passed every check. text() puts back the brackets that parse() took
 * off.
 */
#include "networkaddress.h"

#include "core/apperror.h"

#include <QHostAddress>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRfc2217 = u"rfc2217"_s;
const QString kRaw = u"socket"_s;

[[noreturn]] void refuse(const QString &text, const QString &why)
{
    throw AppError(u"网络端口地址“%1”不正确: %2!请检查..."_s.arg(text, why));
}

// Letters and digits of any script pass, and so does an empty name, which parse() refuses
// beforehand.
bool plainHostName(const QString &host)
{
    for (const QChar c : host) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

} // namespace

bool NetworkAddress::isNetwork(const QString &text)
{
    return text.contains(u"://"_s);
}

NetworkAddress NetworkAddress::parse(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(u"://"_s);
    if (schemeEnd < 0)
        refuse(text, u"应写成 rfc2217://主机:端口 或 socket://主机:端口"_s);
    NetworkAddress address;
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme == kRfc2217)
        address.kind = Kind::Rfc2217;
    else if (scheme == kRaw)
        address.kind = Kind::Raw;
    else
        refuse(text, u"只支持 rfc2217:// 和 socket://"_s);

    const QString rest = text.mid(schemeEnd + 3);
    qsizetype portStart = -1;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            refuse(text, u"IPv6 地址缺少“]”"_s);
        address.host = rest.mid(1, close - 1);
        // A host name or an IPv4 address in brackets is refused here too.
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            refuse(text, u"方括号中应是 IPv6 地址"_s);
        // With nothing after the bracket, mid() gives an empty string, so "[::1]" is refused as
        // lacking a port.
        if (rest.mid(close + 1, 1) != u":"_s)
            refuse(text, u"缺少端口号"_s);
        portStart = close + 2;
    } else {
        // Splitting at the last colon leaves any others in the host: "::1:2000" gives "::1", which
        // is then recognised as IPv6 without brackets.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            refuse(text, u"缺少端口号"_s);
        address.host = rest.left(colon);
        if (address.host.contains(u':'))
            refuse(text, u"IPv6 地址应写在方括号中, 如 [::1]:2000"_s);
        if (address.host.isEmpty())
            refuse(text, u"缺少主机名"_s);
        if (!plainHostName(address.host))
            refuse(text, u"主机名“%1”含有不能用的字符"_s.arg(address.host));
        portStart = colon + 1;
    }
    const QString port = rest.mid(portStart);
    bool number = false;
    const uint value = port.toUInt(&number);
    // toUInt() also takes forms such as "+80", so the characters are checked as well.
    const bool digits = !port.isEmpty()
        && std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!number || !digits || value < 1 || value > 65535)
        refuse(text, u"端口号应是 1 到 65535 的整数"_s);
    address.port = static_cast<quint16>(value);
    return address;
}

QString NetworkAddress::text() const
{
    // Only an IPv6 host can contain a colon after parse().
    const QString shown = host.contains(u':') ? u"[%1]"_s.arg(host) : host;
    return u"%1://%2:%3"_s.arg(kind == Kind::Rfc2217 ? kRfc2217 : kRaw, shown).arg(port);
}
