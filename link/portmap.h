#pragma once

#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

#include <vector>

// The numbering of serial ports. On Windows port n is "COMn". Elsewhere port n
// is the n-th entry of the map: first the device paths named in HTX7520_PORTS
// (comma-separated; pseudo-terminals, the module simulator, other virtual
// ports), then the system's serial ports in natural order. The map is taken
// by Refresh, when the port list is taken, and stays as it is until the next
// Refresh, so a number keeps naming the device the user saw listed.
class PortMap
{
public:
    static constexpr const char *EnvVar = "HTX7520_PORTS";

    // Takes the map anew from the environment and the system's ports.
    void Refresh();
    // True once Refresh has run.
    bool Taken() const { return m_taken; }

    // Entries taken. Numbers start at 1; on Windows every number maps to its
    // COM name whether or not it was listed.
    int Count() const { return static_cast<int>(m_entries.size()); }
    // The device to open for a port number; empty when the number maps to none.
    QString DevicePath(int port) const;
    // Device path and what the system says of the device, for a tooltip;
    // empty when the number maps to none.
    QString Description(int port) const;

    // System port names ("ttyS10", "ttyUSB0") in the listing order: serial
    // ports of the board, then USB adapters, then modem-class devices, then
    // anything else; numbers within a name compare by value.
    static bool NaturalLess(const QString &a, const QString &b);
    static QStringList NaturalOrder(QStringList names);
    // The non-empty, trimmed entries of an HTX7520_PORTS value.
    static QStringList SplitEnvList(const QString &value);

private:
    struct Entry
    {
        QString path;
        QString description;
    };

    void AddEnvPorts(const QList<QSerialPortInfo> &infos);
    void AddSystemPorts(QList<QSerialPortInfo> infos);
    bool Contains(const QString &path) const;
    const Entry *Find(int port) const;

    std::vector<Entry> m_entries;
    bool m_taken = false;
};
