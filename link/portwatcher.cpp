#include "portwatcher.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString DefaultDirectory = QStringLiteral("/dev");
const QString LinkSubdirectory = QStringLiteral("serial/by-id");

// The families of serial device nodes: every tty (board ports, USB adapters,
// modem-class devices), Bluetooth and infrared serial links, and the call-out
// devices macOS names cu.*. Disks, input devices and the like come and go in
// the same directory and change no port.
constexpr const char *SerialPrefixes[] = {"tty", "rfcomm", "ircomm", "cu."};

constexpr QDir::Filters AnyEntry = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;

bool isSerialName(const QString &name)
{
    for (const char *prefix : SerialPrefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

PortWatcher::PortWatcher(QObject *parent)
    : PortWatcher(DefaultDirectory, parent)
{
}

PortWatcher::PortWatcher(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_watcher(this)
    , m_settle(this)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleTime);
    connect(&m_settle, &QTimer::timeout, this, &PortWatcher::Settled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::Changed);
    m_watcher.addPath(m_directory);
    WatchLinks();
    m_devices = Scan();
}

void PortWatcher::Changed()
{
    m_settle.start();
}

void PortWatcher::Settled()
{
    WatchLinks();
    QStringList devices = Scan();
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    emit PortsChanged();
}

QString PortWatcher::LinkDirectory() const
{
    return QDir(m_directory).filePath(LinkSubdirectory);
}

// udev makes the link directory with the first adapter and removes it with
// the last; the watcher drops a directory that is removed, so the watch is
// taken up again whenever the directory is back.
void PortWatcher::WatchLinks()
{
    const QString links = LinkDirectory();
    if (QFileInfo(links).isDir() && !m_watcher.directories().contains(links))
        m_watcher.addPath(links);
}

QStringList PortWatcher::Scan() const
{
    // Sorted once, below: QDir's own sorting by name would first take every
    // node of /dev apart, on every start of every program that opens a port.
    QStringList devices;
    for (const QString &name : QDir(m_directory).entryList(AnyEntry, QDir::Unsorted)) {
        if (isSerialName(name))
            devices.append(name);
    }
    for (const QString &name : QDir(LinkDirectory()).entryList(AnyEntry, QDir::Unsorted))
        devices.append(LinkSubdirectory + QLatin1Char('/') + name);
    devices.sort();
    return devices;
}
