#pragma once

#include "bytearray.h"
#include "droppedframe.h"
#include "openfailure.h"

#include <QString>

#include <chrono>

#include <cstdint>
#include <vector>

class PortMap;
class PortWatcher;
class SerialBackend;

// The serial library's routines that the channel calls. Each forwards to the
// installed backend; by default that is the QSerialPort backend.
namespace PComm {

// Return codes of the library.
constexpr int SIO_OK = 0;
constexpr int SIO_BADPORT = -1;
constexpr int SIO_OUTCONTROL = -2;
constexpr int SIO_OPENFAIL = -5;
constexpr int SIO_BADPARM = -7;
constexpr int SIO_FAIL = -10;
constexpr int SIO_WRITETIMEOUT = -12;
// Not one of the library's codes: the layer's own, for a port whose device
// went away while it was open. The device is already let go; the number stays
// taken until sio_close.
constexpr int SIO_NODEVICE = -100;

// Flow-control mode bits of sio_flowctrl.
constexpr int FlowCtsRts = 0x03;
constexpr int FlowXonXoff = 0x0C;

int sio_open(int port);
int sio_close(int port);
int sio_ioctl(int port, int baud, int mode);
int sio_flowctrl(int port, int mode);
int sio_DTR(int port, int mode);
int sio_RTS(int port, int mode);
long sio_getbaud(int port);
int sio_GetWriteTimeouts(int port, long &TotalTimeouts);
int sio_SetWriteTimeouts(int port, long TotalTimeouts);
int sio_write(int port, const std::uint8_t *buf, int len);
int sio_read(int port, std::uint8_t *buf, int len);
// Not one of the library's routines: received bytes the port threw away
// since the last call, because it held as many as it may.
long TakeDiscarded(int port);
// Not one of the library's routines: bytes the port took off its line and
// did not hand on (a Modbus TCP gateway's answers to other requests), since
// the last call.
std::vector<DroppedFrame> TakeDropped(int port);
// Not one of the library's routines: how a frame written to the port (sent)
// or bytes read from it looked on the wire; the same bytes but on a Modbus
// TCP gateway's port.
ByteArray WireForm(int port, const ByteArray &bytes, bool sent);
// Why the most recent sio_open failed; Reason::None after one that succeeded.
OpenFailure LastOpenFailure();

// The numbering of ports: taken anew by RefreshPortMap when the port list is
// taken, at the first open if never taken, and when serial devices come or
// go. A known adapter keeps its number across these (see PortMap).
void RefreshPortMap();
const PortMap &Ports();
// The number of the port at a device path, mapped after the others if no
// listing holds it (see PortMap::Add); 0 for an empty path.
int AddPort(const QString &path);
// Forgets a port added by AddPort; false when none was added at the path.
bool RemovePort(const QString &path);
// The number of a port that a program is handed by its path and opens at
// once: no listing of the system's ports is taken first, which costs tens of
// milliseconds and gives the path no other number (the port watcher's later
// listings place the system's ports after it).
int NamedPort(const QString &path);
// True when the port is reached over the network: a serial device server's
// TCP port (tcp://HOST:PORT) or a Modbus TCP gateway (modbus-tcp://HOST:PORT).
bool IsNetworkPort(int port);
// True when the port is a Modbus TCP gateway's.
bool IsModbusTcpPort(int port);
// The time a serial device server's network adds to its answers: what its
// path names (tcp://HOST:PORT?timeout=MS) or the default; none for a port on
// this machine.
std::chrono::milliseconds NetworkAllowance(int port);
// False for a device server and a pseudo-terminal: the far end has the
// request at once, not after the line's time for its bytes.
bool CarriesLineTime(int port);
// Device path and system description of a port number, for the port list.
QString PortDescription(int port);
// Raises PortsChanged when serial devices came or went, after the port map
// has been taken anew. Created at the first call or the first use of the
// default backend; nullptr without an application object.
PortWatcher *PortChanges();

// Installs a backend (tests install a fake) and returns the one it replaces,
// nullptr when that was the default. nullptr restores the default backend,
// which is created at its first use. The caller keeps ownership.
SerialBackend *SetBackend(SerialBackend *backend);
SerialBackend &Backend();

} // namespace PComm
