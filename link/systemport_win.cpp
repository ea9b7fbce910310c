#include "systemport.h"

#include <windows.h>

#include <array>

namespace {

// Where Windows lists the serial ports present: one value per port, named
// after the driver's device ("\Device\Serial0", "\Device\VCP0" of an FTDI
// adapter), holding the port's name ("COM3"). The numbers are the ones the
// user sees in the Device Manager and the form.
constexpr wchar_t SerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr DWORD LongestName = 256;

// ERROR_NO_MORE_ITEMS past the last value; a value that is no port name
// leaves port.name empty.
LONG readValue(HKEY key, DWORD index, SystemPort &port)
{
    std::array<wchar_t, LongestName> device{};
    std::array<wchar_t, LongestName> name{};
    DWORD deviceChars = LongestName;
    DWORD nameBytes = LongestName * sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, device.data(), &deviceChars, nullptr, &type,
                                      reinterpret_cast<BYTE *>(name.data()), &nameBytes);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return status;
    port.name = QString::fromWCharArray(name.data(), static_cast<qsizetype>(nameBytes / sizeof(wchar_t))).trimmed();
    // A REG_SZ value may or may not carry its terminating NUL.
    port.name.remove(QChar::Null);
    port.path = port.name;
    port.description = QString::fromWCharArray(device.data(), static_cast<qsizetype>(deviceChars));
    return ERROR_SUCCESS;
}

} // namespace

// Windows has no serial/by-id directory: a COM number stays with its
// adapter by itself.
QHash<QString, QString> SystemPort::ByIdLinks(const QString &directory)
{
    Q_UNUSED(directory);
    return {};
}

std::vector<SystemPort> SystemPort::Present(const QString &devRoot)
{
    Q_UNUSED(devRoot);
    std::vector<SystemPort> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SerialCommKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return ports;
    SystemPort port;
    for (DWORD index = 0; readValue(key, index, port) != ERROR_NO_MORE_ITEMS; ++index) {
        if (!port.name.isEmpty())
            ports.push_back(port);
        port = {};
    }
    RegCloseKey(key);
    return ports;
}
