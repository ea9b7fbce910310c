#include "portmap.h"

#include "networkaddress.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace {

// Board ports first, then USB adapters, then modem-class (CDC ACM) devices,
// as a user counts the ports of a PC.
constexpr const char *FamilyOrder[] = {"ttyS", "ttyUSB", "ttyACM"};
constexpr int OtherFamily = static_cast<int>(std::size(FamilyOrder));

QString stemOf(const QString &name)
{
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isDigit())
        --end;
    return name.left(end);
}

int familyRank(const QString &name)
{
    const QString stem = stemOf(name);
    for (int i = 0; i < OtherFamily; ++i) {
        if (stem == QLatin1String(FamilyOrder[i]))
            return i;
    }
    return OtherFamily;
}

qsizetype digitRunEnd(const QString &s, qsizetype from)
{
    while (from < s.size() && s.at(from).isDigit())
        ++from;
    return from;
}

// Compares two runs of digits by value, without converting (runs may be long).
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Digit runs compare by value, everything else character by character.
int compareNatural(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const qsizetype ie = digitRunEnd(a, i);
            const qsizetype je = digitRunEnd(b, j);
            const int c = compareNumbers(QStringView(a).mid(i, ie - i), QStringView(b).mid(j, je - j));
            if (c != 0)
                return c;
            i = ie;
            j = je;
        } else {
            if (a.at(i) != b.at(j))
                return a.at(i) < b.at(j) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

QString describe(const QString &path, const SystemPort *port)
{
    if (!port || port->description.isEmpty())
        return path;
    return QStringLiteral("%1: %2").arg(path, port->description);
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// A serial device server is one port however its address is written; an
// address that is no address stays as given, for its open to say so.
QString networkPath(const QString &path)
{
    const QString normal = NetworkAddress::FromPath(path).Path();
    return normal.isEmpty() ? path : normal;
}

// What names the same port: the device file behind links, or the server.
QString identity(const QString &path)
{
    return NetworkAddress::IsNetworkPath(path) ? networkPath(path) : canonical(path);
}

QString describeAdded(const QString &path)
{
    if (NetworkAddress::IsModbusTcpPath(path))
        return QCoreApplication::translate("PortMap", "%1: Modbus TCP 网关").arg(path);
    return NetworkAddress::IsNetworkPath(path) ? QCoreApplication::translate("PortMap", "%1: 网络串口").arg(path) : path;
}

#ifdef Q_OS_WIN
// On Windows a COM port's number is its name. Ports that are no COM port
// (serial device servers) take the numbers from the top of the port list
// down, COM100 (the last number the list tries) first, in the order they were
// added: adapters are numbered from COM1 up, so the two meet only on a PC
// with a hundred ports.
constexpr int TopNonComNumber = 100;

bool isComName(const QString &path)
{
    return path.startsWith(QLatin1String("COM"), Qt::CaseInsensitive);
}
#endif

#ifndef Q_OS_WIN
const SystemPort *findPresent(const std::vector<SystemPort> &present, const QString &path)
{
    const QString wanted = canonical(path);
    for (const SystemPort &port : present) {
        if (port.path == path || canonical(port.path) == wanted)
            return &port;
    }
    return nullptr;
}

// The adapter's udev link names it and the interface it serves, so it is
// the surest sign of the same port coming back.
bool sameLink(const SystemPort &port, const QString &link)
{
    return !port.byIdLink.isEmpty() && port.byIdLink == link;
}

// A serial number is shared by the ports of a multi-port adapter: it decides
// only where a link cannot (udev may not have made it yet).
bool sameSerial(const SystemPort &port, const QString &serial, const QString &link)
{
    return !port.serialNumber.isEmpty() && port.serialNumber == serial && (port.byIdLink.isEmpty() || link.isEmpty());
}

bool anonymous(const QString &serial, const QString &link)
{
    return serial.isEmpty() && link.isEmpty();
}
#endif

} // namespace

bool PortMap::NaturalLess(const QString &a, const QString &b)
{
    const int ra = familyRank(a);
    const int rb = familyRank(b);
    if (ra != rb)
        return ra < rb;
    return compareNatural(a, b) < 0;
}

QStringList PortMap::NaturalOrder(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), &PortMap::NaturalLess);
    return names;
}

QStringList PortMap::SplitEnvList(const QString &value)
{
    QStringList paths;
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const QString path = piece.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void PortMap::Refresh()
{
    Refresh(SystemPort::Present());
}

void PortMap::Refresh(std::vector<SystemPort> present)
{
    std::vector<Entry> known(m_entries.begin() + static_cast<std::ptrdiff_t>(m_envCount), m_entries.end());
    for (Entry &entry : known)
        entry.present = entry.added;
    m_entries.clear();
    AddEnvPorts(present);
    m_envCount = m_entries.size();
    PlaceSystemPorts(std::move(present), std::move(known));
    AddEnvServers();
    m_taken = true;
}

void PortMap::AddEnvPorts(const std::vector<SystemPort> &present)
{
#ifdef Q_OS_WIN
    Q_UNUSED(present);
#else
    for (const QString &path : SplitEnvList(qEnvironmentVariable(EnvVar))) {
        if (!NetworkAddress::IsNetworkPath(path))
            m_entries.push_back({path, describe(path, findPresent(present, path)), {}, {}, true});
    }
#endif
}

// Serial device servers come after the PC's own ports, as ports the user
// added do, and keep their numbers across refreshes as those do.
void PortMap::AddEnvServers()
{
    for (const QString &path : SplitEnvList(qEnvironmentVariable(EnvVar))) {
        if (NetworkAddress::IsNetworkPath(path))
            Add(path);
    }
}

// On Windows the entries only carry the descriptions; the number is the name,
// which Windows itself keeps with the adapter.
void PortMap::PlaceSystemPorts(std::vector<SystemPort> present, std::vector<Entry> known)
{
    std::stable_sort(present.begin(), present.end(),
                     [](const SystemPort &a, const SystemPort &b) { return NaturalLess(a.name, b.name); });
#ifdef Q_OS_WIN
    // Ports the user added keep their places after the COM ports, and so do
    // the empty places of those removed, so that the ones after them keep
    // their numbers.
    std::erase_if(known, [](const Entry &e) { return !e.added && !e.path.isEmpty(); });
#else
    // A device already named in HTX7520_PORTS, or added by the user, keeps
    // the number it has there.
    std::erase_if(present, [this, &known](const SystemPort &port) {
        const QString wanted = canonical(port.path);
        return Contains(port.path) || std::any_of(known.begin(), known.end(), [&](const Entry &e) {
                   return e.added && (e.path == port.path || canonical(e.path) == wanted);
               });
    });
    std::vector<bool> placed(present.size(), false);
    Reclaim(known, present, placed,
            [](const Entry &e, const SystemPort &p) { return sameLink(p, e.byIdLink); });
    Reclaim(known, present, placed,
            [](const Entry &e, const SystemPort &p) { return sameSerial(p, e.serialNumber, e.byIdLink); });
    // Board ports and adapters that tell nothing of themselves are known by
    // their device name alone.
    Reclaim(known, present, placed, [](const Entry &e, const SystemPort &p) {
        return anonymous(p.serialNumber, p.byIdLink) && anonymous(e.serialNumber, e.byIdLink) && e.path == p.path;
    });
#endif
    m_entries.insert(m_entries.end(), known.begin(), known.end());
    for (std::size_t i = 0; i < present.size(); ++i) {
#ifndef Q_OS_WIN
        if (placed[i])
            continue;
#endif
        const SystemPort &port = present[i];
        m_entries.push_back({port.path, describe(port.path, &port), port.serialNumber, port.byIdLink, true});
    }
}

// Gives each present adapter not yet placed the first number, among those
// whose adapter is away, that `match` takes for its own.
void PortMap::Reclaim(std::vector<Entry> &known, const std::vector<SystemPort> &present, std::vector<bool> &placed,
                      Match match)
{
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (placed[i])
            continue;
        const SystemPort &port = present[i];
        const auto slot = std::find_if(known.begin(), known.end(),
                                       [&](const Entry &e) { return !e.present && match(e, port); });
        if (slot == known.end())
            continue;
        slot->path = port.path;
        slot->description = describe(port.path, &port);
        if (!port.serialNumber.isEmpty())
            slot->serialNumber = port.serialNumber;
        if (!port.byIdLink.isEmpty())
            slot->byIdLink = port.byIdLink;
        slot->present = true;
        placed[i] = true;
    }
}

int PortMap::Add(const QString &path)
{
    if (path.isEmpty())
        return 0;
    if (const int known = NumberOf(path))
        return known;
    const QString kept = NetworkAddress::IsNetworkPath(path) ? networkPath(path) : path;
    m_entries.push_back({kept, describeAdded(kept), {}, {}, true, true});
    return NumberOf(kept);
}

bool PortMap::Contains(const QString &path) const
{
    return NumberOf(path) != 0;
}

bool PortMap::Remove(const QString &path)
{
    const auto found = FindPath(path);
    if (path.isEmpty() || found == m_entries.end() || !found->added)
        return false;
    const auto index = found - m_entries.begin();
    if (found + 1 == m_entries.end())
        m_entries.pop_back();
    else
        m_entries[static_cast<std::size_t>(index)] = Entry{{}, {}, {}, {}, false, false};
    return true;
}

std::vector<PortMap::Entry>::const_iterator PortMap::FindPath(const QString &path) const
{
    const QString wanted = identity(path);
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry &e) { return e.path == path || identity(e.path) == wanted; });
}

int PortMap::NumberOf(const QString &path) const
{
    const auto it = FindPath(path);
    if (it == m_entries.end())
        return 0;
#ifdef Q_OS_WIN
    if (isComName(it->path))
        return it->path.mid(3).toInt();
    return TopNonComNumber
        - static_cast<int>(std::count_if(m_entries.begin(), it, [](const Entry &e) { return !isComName(e.path); }));
#else
    return static_cast<int>(it - m_entries.begin()) + 1;
#endif
}

const PortMap::Entry *PortMap::Find(int port) const
{
#ifdef Q_OS_WIN
    int ordinal = TopNonComNumber - port;
    const auto added = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry &e) { return !isComName(e.path) && ordinal-- == 0; });
    if (port <= TopNonComNumber && added != m_entries.end())
        return &*added;
    const QString name = QStringLiteral("COM%1").arg(port);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.path == name; });
    return it == m_entries.end() ? nullptr : &*it;
#else
    if (port < 1 || port > Count())
        return nullptr;
    return &m_entries[static_cast<std::size_t>(port - 1)];
#endif
}

std::vector<int> PortMap::NetworkPorts() const
{
    std::vector<int> numbers;
    for (const Entry &e : m_entries) {
        if (NetworkAddress::IsNetworkPath(e.path))
            numbers.push_back(NumberOf(e.path));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString PortMap::DevicePath(int port) const
{
#ifdef Q_OS_WIN
    const Entry *e = Find(port);
    if (e && !isComName(e->path))
        return e->path;
    return port >= 1 ? QStringLiteral("COM%1").arg(port) : QString();
#else
    const Entry *e = Find(port);
    return e && e->present ? e->path : QString();
#endif
}

QString PortMap::Description(int port) const
{
    const Entry *e = Find(port);
    if (e)
        return e->present ? e->description : QString();
    return DevicePath(port);
}
