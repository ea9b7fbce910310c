/*
 * Reads a network path or a separate host and port into a checked address, and writes such an
 * address back as a path. FromPath takes the text apart, FromParts checks host and port and brings
 * the host to one canonical spelling, and WithAllowance adds the optional timeout. Input that
 * fails a check yields an address carrying a Problem instead of a host. WithAllowance hands such
 * an address on unchanged, so the first problem found is the one reported.
 */
#include "networkaddress.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace {

const QString RawScheme = QStringLiteral("tcp://");
const QString ModbusScheme = QStringLiteral("modbus-tcp://");
const QString TimeoutQuery = QStringLiteral("?timeout=");

// A host name as DNS allows it: labels of letters, digits and hyphens, no
// hyphen at either end of a label.
constexpr qsizetype MaxNameLength = 253;
// One to 63 characters: a first, up to 61 in the middle and a last.
const QRegularExpression NameLabel(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
// Only digits and dots: meant as an IPv4 address, never as a name. Written
// out whole: "10.1" is no address here, although inet_aton would take it.
const QRegularExpression DottedDigits(QStringLiteral("^[0-9.]+$"));
const QRegularExpression DottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
const QRegularExpression Digits(QStringLiteral("^[0-9]+$"));

bool isName(const QString &host)
{
    if (host.size() > MaxNameLength)
        return false;
    const QStringList labels = host.split(u'.');
    // An empty label, as in "a..b" or after a trailing dot, fails the pattern, which needs at
    // least one character.
    for (const QString &label : labels) {
        if (!NameLabel.match(label).hasMatch())
            return false;
    }
    return true;
}

// An IP address in its usual text form, empty when the host is none.
QString literalAddress(const QString &host)
{
    QHostAddress address;
    // Neither a name nor an IPv4 address may hold a colon, so this text is IPv6 or nothing. Taking
    // toString makes different spellings of one address equal.
    if (host.contains(u':'))
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol ? address.toString()
                                                                                                : QString();
    if (!DottedQuad.match(host).hasMatch() || !address.setAddress(host))
        return {};
    return address.protocol() == QAbstractSocket::IPv4Protocol ? address.toString() : QString();
}

QString withoutBrackets(const QString &host)
{
    // An unpaired bracket stays in the text, and the host checks then refuse it.
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']'))
        return host.mid(1, host.size() - 2);
    return host;
}

const QString &schemeOf(NetworkAddress::Kind kind)
{
    return kind == NetworkAddress::Kind::ModbusTcp ? ModbusScheme : RawScheme;
}

} // namespace

NetworkAddress::NetworkAddress(QString host, std::uint16_t port, bool literal, Kind kind)
    : m_kind(kind)
    , m_host(std::move(host))
    , m_port(port)
    , m_literal(literal)
{
}

bool NetworkAddress::IsNetworkPath(const QString &path)
{
    return path.startsWith(RawScheme, Qt::CaseInsensitive) || IsModbusTcpPath(path);
}

bool NetworkAddress::IsModbusTcpPath(const QString &path)
{
    return path.startsWith(ModbusScheme, Qt::CaseInsensitive);
}

// The port follows the last colon; an IPv6 address has colons of its own,
// so it must stand in brackets. A gateway's port may be left out.
NetworkAddress NetworkAddress::FromPath(const QString &path)
{
    if (!IsNetworkPath(path))
        return NetworkAddress(Problem::NotNetwork);
    const Kind kind = IsModbusTcpPath(path) ? Kind::ModbusTcp : Kind::RawTcp;
    QString rest = path.mid(schemeOf(kind).size());
    QString allowance;
    // The query is cut off before the colon is looked for, so that the last colon found belongs to
    // the host or port.
    const qsizetype query = rest.indexOf(u'?');
    if (query >= 0) {
        if (!rest.mid(query).startsWith(TimeoutQuery, Qt::CaseInsensitive))
            return NetworkAddress(Problem::BadTimeout);
        allowance = rest.mid(query + TimeoutQuery.size());
        // An empty timeout= would silently mean the default.
        if (allowance.trimmed().isEmpty())
            return NetworkAddress(Problem::BadTimeout);
        rest.truncate(query);
    }
    const qsizetype colon = rest.lastIndexOf(u':');
    const qsizetype bracket = rest.lastIndexOf(u']');
    // In "[fe80::1]" the last colon is at 6, before the bracket at 8, so it belongs to the address
    // and no port is given. In "[fe80::1]:502" it is at 9 and starts the port.
    if (colon < 0 || colon < bracket) {
        if (rest.isEmpty())
            return NetworkAddress(Problem::NoHost);
        if (kind == Kind::RawTcp || (!rest.startsWith(u'[') && rest.contains(u':')))
            return NetworkAddress(Problem::NoPort);
        // The empty port text makes FromParts fill in the gateway's default port.
        return FromParts(rest, {}, kind).WithAllowance(allowance);
    }
    const QString host = rest.left(colon);
    // In "fe80::1:502" nothing tells whether 502 is the port or the address's last group.
    if (!host.startsWith(u'[') && host.contains(u':'))
        return NetworkAddress(Problem::BadHost);
    // "modbus-tcp://HOST:" names no port: a slip, not the default.
    const QString port = rest.mid(colon + 1);
    if (port.trimmed().isEmpty())
        return NetworkAddress(Problem::NoPort);
    return FromParts(host, port, kind).WithAllowance(allowance);
}

NetworkAddress NetworkAddress::FromParts(const QString &hostText, const QString &portText, Kind kind)
{
    // With the port given separately, brackets are optional: "::1" and "[::1]" are the same host
    // here.
    const QString host = withoutBrackets(hostText.trimmed());
    QString port = portText.trimmed();
    if (port.isEmpty() && kind == Kind::ModbusTcp)
        port = QString::number(ModbusTcpPort);
    if (host.isEmpty())
        return NetworkAddress(Problem::NoHost);
    QString canonical = literalAddress(host);
    const bool literal = !canonical.isEmpty();
    if (!literal) {
        if (DottedDigits.match(host).hasMatch() || !isName(host))
            return NetworkAddress(Problem::BadHost);
        // DNS ignores case, so one spelling is kept for each name.
        canonical = host.toLower();
    }
    if (port.isEmpty())
        return NetworkAddress(Problem::NoPort);
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // Digits refuses a sign, whatever toUInt makes of it. The range must be checked before the
    // cast to 16 bits, which would turn 65616 into 80.
    if (!Digits.match(port).hasMatch() || !ok || number < MinPort || number > MaxPort)
        return NetworkAddress(Problem::BadPort);
    return NetworkAddress(canonical, static_cast<std::uint16_t>(number), literal, kind);
}

NetworkAddress NetworkAddress::WithAllowance(const QString &milliseconds) const
{
    const QString text = milliseconds.trimmed();
    if (!IsValid() || text.isEmpty())
        return *this;
    bool ok = false;
    const uint ms = text.toUInt(&ok);
    if (!Digits.match(text).hasMatch() || !ok || ms > static_cast<uint>(MaxAllowance.count()))
        return NetworkAddress(Problem::BadTimeout);
    // The allowance goes into a copy; this address stays as it was. A text of "0" sets an
    // allowance of zero, which differs from having none.
    NetworkAddress address = *this;
    address.m_allowance = std::chrono::milliseconds{ms};
    return address;
}

QString NetworkAddress::Path() const
{
    if (!IsValid())
        return {};
    // Only an IPv6 host holds a colon; without brackets FromPath would refuse the path written
    // here.
    const QString host = m_host.contains(u':') ? QStringLiteral("[%1]").arg(m_host) : m_host;
    const QString path = QStringLiteral("%1%2:%3").arg(schemeOf(m_kind), host).arg(m_port);
    return m_allowance ? path + TimeoutQuery + QString::number(m_allowance->count()) : path;
}
