#include "portmap.h"

#include <QFileInfo>
#include <QSerialPortInfo>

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

QString describe(const QString &path, const QSerialPortInfo *info)
{
    if (!info)
        return path;
    QString text = info->description();
    const QString maker = info->manufacturer();
    if (!maker.isEmpty())
        text = text.isEmpty() ? maker : QStringLiteral("%1 (%2)").arg(text, maker);
    return text.isEmpty() ? path : QStringLiteral("%1: %2").arg(path, text);
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

const QSerialPortInfo *findInfo(const QList<QSerialPortInfo> &infos, const QString &path)
{
    const QString wanted = canonical(path);
    for (const QSerialPortInfo &info : infos) {
        if (info.systemLocation() == path || canonical(info.systemLocation()) == wanted)
            return &info;
    }
    return nullptr;
}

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
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    m_entries.clear();
    AddEnvPorts(infos);
    AddSystemPorts(infos);
    m_taken = true;
}

void PortMap::AddEnvPorts(const QList<QSerialPortInfo> &infos)
{
#ifdef Q_OS_WIN
    Q_UNUSED(infos);
#else
    for (const QString &path : SplitEnvList(qEnvironmentVariable(EnvVar)))
        m_entries.push_back({path, describe(path, findInfo(infos, path))});
#endif
}

// On Windows the entries only carry the descriptions; the number is the name.
void PortMap::AddSystemPorts(QList<QSerialPortInfo> infos)
{
    std::stable_sort(infos.begin(), infos.end(), [](const QSerialPortInfo &a, const QSerialPortInfo &b) {
        return NaturalLess(a.portName(), b.portName());
    });
    for (const QSerialPortInfo &info : infos) {
#ifdef Q_OS_WIN
        m_entries.push_back({info.portName(), describe(info.portName(), &info)});
#else
        // A device already named in HTX7520_PORTS keeps the number it has there.
        if (!Contains(info.systemLocation()))
            m_entries.push_back({info.systemLocation(), describe(info.systemLocation(), &info)});
#endif
    }
}

bool PortMap::Contains(const QString &path) const
{
    const QString wanted = canonical(path);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &e) { return e.path == path || canonical(e.path) == wanted; });
}

const PortMap::Entry *PortMap::Find(int port) const
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("COM%1").arg(port);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.path == name; });
    return it == m_entries.end() ? nullptr : &*it;
#else
    if (port < 1 || port > Count())
        return nullptr;
    return &m_entries[static_cast<std::size_t>(port - 1)];
#endif
}

QString PortMap::DevicePath(int port) const
{
#ifdef Q_OS_WIN
    return port >= 1 ? QStringLiteral("COM%1").arg(port) : QString();
#else
    const Entry *e = Find(port);
    return e ? e->path : QString();
#endif
}

QString PortMap::Description(int port) const
{
    const Entry *e = Find(port);
    if (e)
        return e->description;
    return DevicePath(port);
}
