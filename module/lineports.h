#pragma once

#include "linevalues.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QObject;

// The ports a line can be opened on, numbered as the port list shows them
// (COM1, COM2, ...): a serial device's number or a serial device server's.
// The numbering is taken anew when the list is taken (ModuleLink::ListPorts)
// and stays until the next listing, so a number means the same port to the
// window, the command line and the search.
namespace LinePorts {

// The device path behind a number, empty for a number that maps to none.
QString DevicePath(std::int32_t port);
// The system's description of the device ("FT232R USB UART", ...).
QString SystemDescription(std::int32_t port);
// Device path and description in one, for a list entry's tooltip.
QString Description(std::int32_t port);
// A port reached over the network: a serial device server's TCP port
// (tcp://HOST:PORT) or a Modbus TCP gateway (modbus-tcp://HOST:PORT).
bool IsNetwork(std::int32_t port);
// A network port of a Modbus TCP gateway, which converts the frames, not
// of a serial device server, which passes them on unchanged.
bool IsModbusTcpGateway(std::int32_t port);
// The number of a device path, mapped after the others when no listing
// holds it; 0 for an empty path.
std::int32_t Add(const QString &path);
// Forgets a port added by Add (a device server no longer wanted); the other
// ports keep their numbers. False when none was added at the path.
bool Remove(const QString &path);
// The number of a port a program is handed by name: a COM number ("3",
// "COM3") as the window would list it, or a device path (tcp://HOST:PORT
// included) mapped without listing the system's ports. None for a COM
// number that maps to no port.
std::optional<std::int32_t> Resolve(const QString &name);
// Device paths from a comma-separated list, blanks and empty entries dropped.
QStringList SplitList(const QString &text);
// Calls handler (in context's thread, while context lives) whenever serial
// devices came or went and the numbering was taken anew. No connection
// without an application object.
QMetaObject::Connection WhenChanged(QObject *context, std::function<void()> handler);

} // namespace LinePorts
