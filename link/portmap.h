#pragma once

#include "systemport.h"

#include <QString>
#include <QStringList>

#include <vector>

// The numbering of serial ports. On Windows port n is "COMn". Elsewhere port n
// is the n-th entry of the map: first the device paths named in HTX7520_PORTS
// (comma-separated; pseudo-terminals, the module simulator, other virtual
// ports), then the system's serial ports, then the serial device servers
// (tcp://HOST:PORT) named there, then the ports added (Add). The first Refresh numbers those in
// natural order; later ones keep every known adapter at its number, even when
// it comes back under another device name (identified by its serial/by-id
// link or its USB serial number), leave the number of an adapter that is away
// empty for its return, and give new adapters the numbers after the last.
// Between refreshes the map stays as it is, so a number keeps naming the
// device the user saw listed.
class PortMap
{
public:
    static constexpr const char *EnvVar = "HTX7520_PORTS";

    // Takes the map anew from the environment and the system's ports.
    void Refresh();
    // The same with the system's ports given, as Refresh asks the system for
    // them.
    void Refresh(std::vector<SystemPort> present);
    // Gives a device path that no listing shows (a port the user names, a
    // serial device server) a number after those taken, kept across
    // refreshes; a path already mapped keeps its number. Returns the number,
    // 0 for an empty path.
    int Add(const QString &path);
    // Forgets a port added before (a mistyped device server). Its number
    // stays empty, so that the ports after it keep theirs; the last one's
    // number is free again. False when no added port has the path.
    bool Remove(const QString &path);
    // True once Refresh has run.
    bool Taken() const { return m_taken; }

    // Entries taken, numbers of adapters that are away included. Numbers
    // start at 1; on Windows every number maps to its COM name whether or not
    // it was listed.
    int Count() const { return static_cast<int>(m_entries.size()); }
    // The device to open for a port number; empty when the number maps to
    // none, or to an adapter that is away.
    QString DevicePath(int port) const;
    // Device path and what the system says of the device, for a tooltip;
    // empty when the number maps to none.
    QString Description(int port) const;
    // The numbers of the serial device servers and Modbus TCP gateways, in
    // increasing order.
    std::vector<int> NetworkPorts() const;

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
        // What the adapter is known by; kept while it is away.
        QString serialNumber;
        QString byIdLink;
        bool present = true;
        // Named by the user, not found by a listing: always there.
        bool added = false;
    };
    using Match = bool (*)(const Entry &known, const SystemPort &port);

    void AddEnvPorts(const std::vector<SystemPort> &present);
    void AddEnvServers();
    void PlaceSystemPorts(std::vector<SystemPort> present, std::vector<Entry> known);
    static void Reclaim(std::vector<Entry> &known, const std::vector<SystemPort> &present, std::vector<bool> &placed,
                        Match match);
    bool Contains(const QString &path) const;
    int NumberOf(const QString &path) const;
    std::vector<Entry>::const_iterator FindPath(const QString &path) const;
    const Entry *Find(int port) const;

    std::vector<Entry> m_entries;
    std::size_t m_envCount = 0;
    bool m_taken = false;
};
