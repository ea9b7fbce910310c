#include "pcomm.h"

#include "networkaddress.h"
#include "portmap.h"
#include "portwatcher.h"
#include "serialbackend.h"

#ifdef Q_OS_WIN
#include "winserialbackend.h"
#else
#include "qserialbackend.h"
#endif

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace PComm {

namespace {

#ifdef Q_OS_WIN
using StandardBackend = WinSerialBackend;
#else
using StandardBackend = QSerialBackend;
#endif

// The layer's one piece of state: the port numbering and the watcher that
// keeps it current, the default backend and the backend that tests installed
// in its place.
struct Layer
{
    PortMap ports;
    SerialBackend *installed = nullptr;
    std::unique_ptr<StandardBackend> standard;
    std::unique_ptr<PortWatcher> watcher;
    bool releaseRegistered = false;
};

Layer &layer()
{
    static Layer l;
    return l;
}

// Ports still open when the application object goes away are closed, and the
// watcher's notifier removed, while Qt's event machinery still exists, not
// during static destruction.
void releaseQtParts()
{
    layer().standard.reset();
    layer().watcher.reset();
    layer().releaseRegistered = false;
}

void releaseWithApplication()
{
    Layer &l = layer();
    if (!l.releaseRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(&releaseQtParts);
        l.releaseRegistered = true;
    }
}

// The watcher needs the application's event loop; without one the map is
// only taken when the port list is. It watches /dev, which Windows does not
// have: there the list is taken when the user opens it.
PortWatcher *watcher()
{
#ifdef Q_OS_WIN
    return nullptr;
#else
    Layer &l = layer();
    if (!l.watcher && QCoreApplication::instance()) {
        l.watcher = std::make_unique<PortWatcher>();
        // Connected first, so that every other receiver finds the map taken.
        QObject::connect(l.watcher.get(), &PortWatcher::PortsChanged, [] { layer().ports.Refresh(); });
        releaseWithApplication();
    }
    return l.watcher.get();
#endif
}

StandardBackend &standardBackend()
{
    Layer &l = layer();
    if (!l.standard) {
        l.standard = std::make_unique<StandardBackend>(l.ports);
        watcher();
        releaseWithApplication();
    }
    return *l.standard;
}

} // namespace

SerialBackend *SetBackend(SerialBackend *backend)
{
    SerialBackend *previous = layer().installed;
    layer().installed = backend;
    return previous;
}

SerialBackend &Backend()
{
    SerialBackend *installed = layer().installed;
    return installed ? *installed : standardBackend();
}

void RefreshPortMap()
{
    layer().ports.Refresh();
}

const PortMap &Ports()
{
    return layer().ports;
}

int AddPort(const QString &path)
{
    // Taken first, so that a later first listing does not move the number.
    if (!layer().ports.Taken())
        layer().ports.Refresh();
    return layer().ports.Add(path);
}

bool RemovePort(const QString &path)
{
    return layer().ports.Remove(path);
}

bool IsNetworkPort(int port)
{
    return NetworkAddress::IsNetworkPath(layer().ports.DevicePath(port));
}

bool IsModbusTcpPort(int port)
{
    return NetworkAddress::IsModbusTcpPath(layer().ports.DevicePath(port));
}

std::chrono::milliseconds NetworkAllowance(int port)
{
    const NetworkAddress address = NetworkAddress::FromPath(layer().ports.DevicePath(port));
    if (!address.IsValid())
        return std::chrono::milliseconds{0};
    return address.Allowance().value_or(NetworkAddress::DefaultAllowance);
}

bool CarriesLineTime(int port)
{
    const QString path = layer().ports.DevicePath(port);
    if (NetworkAddress::IsNetworkPath(path))
        return false;
    return !QFileInfo(path).canonicalFilePath().startsWith(QStringLiteral("/dev/pts/"));
}

int NamedPort(const QString &path)
{
    if (!layer().ports.Taken())
        layer().ports.Refresh({});
    return layer().ports.Add(path);
}

QString PortDescription(int port)
{
    return layer().ports.Description(port);
}

PortWatcher *PortChanges()
{
    return watcher();
}

int sio_open(int port)
{
    return Backend().Open(port);
}

int sio_close(int port)
{
    return Backend().Close(port);
}

int sio_ioctl(int port, int baud, int mode)
{
    return Backend().Ioctl(port, baud, mode);
}

int sio_flowctrl(int port, int mode)
{
    return Backend().FlowCtrl(port, mode);
}

int sio_DTR(int port, int mode)
{
    return Backend().SetDtr(port, mode);
}

int sio_RTS(int port, int mode)
{
    return Backend().SetRts(port, mode);
}

long sio_getbaud(int port)
{
    return Backend().GetBaud(port);
}

int sio_GetWriteTimeouts(int port, long &TotalTimeouts)
{
    return Backend().GetWriteTimeouts(port, TotalTimeouts);
}

int sio_SetWriteTimeouts(int port, long TotalTimeouts)
{
    return Backend().SetWriteTimeouts(port, TotalTimeouts);
}

int sio_write(int port, const std::uint8_t *buf, int len)
{
    return Backend().Write(port, buf, len);
}

int sio_read(int port, std::uint8_t *buf, int len)
{
    return Backend().Read(port, buf, len);
}

long TakeDiscarded(int port)
{
    return Backend().TakeDiscarded(port);
}

std::vector<DroppedFrame> TakeDropped(int port)
{
    return Backend().TakeDropped(port);
}

ByteArray WireForm(int port, const ByteArray &bytes, bool sent)
{
    return Backend().WireForm(port, bytes, sent);
}

OpenFailure LastOpenFailure()
{
    return Backend().LastOpenFailure();
}

} // namespace PComm
