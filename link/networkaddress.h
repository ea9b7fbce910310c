#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// A port reached over the network, as its device path names it: the raw TCP
// port of a serial device server, "tcp://HOST:PORT", or a Modbus TCP
// gateway, "modbus-tcp://HOST[:PORT]" (PORT 502 when left out, the port
// Modbus TCP has registered). HOST is a name, an IPv4 address or an IPv6
// address in brackets ("tcp://[fe80::1]:4001"), PORT 1 to 65535, optionally
// followed by "?timeout=MS", the time the network adds to every answer (0 to
// MaxAllowance ms; DefaultAllowance without it). Every reader and writer
// of such paths goes through here, so that one server has one path (a name
// in lower case, an IPv6 address in its short form, the port written out)
// and one COM number.
class NetworkAddress
{
public:
    // What is wrong with an address; None for a usable one.
    // What the far end speaks: the RTU frames unchanged (a device server),
    // or Modbus TCP's MBAP header without the CRC (a gateway).
    enum class Kind { RawTcp, ModbusTcp };

    enum class Problem {
        None,
        NotNetwork, // the path starts with neither tcp:// nor modbus-tcp://
        NoHost,
        BadHost,    // neither a host name nor an IP address
        NoPort,
        BadPort,    // not a number from 1 to 65535
        BadTimeout, // ?timeout= that is not a number from 0 to MaxAllowance
    };

    static constexpr std::uint16_t MinPort = 1;
    static constexpr std::uint16_t MaxPort = 65535;
    static constexpr std::uint16_t ModbusTcpPort = 502;
    // What a network adds to an answer when the path does not say: a link
    // with a 200 ms round trip, and room for its jitter.
    static constexpr std::chrono::milliseconds DefaultAllowance{300};
    static constexpr std::chrono::milliseconds MaxAllowance{60000};

    // True for a path of either network form, usable or not.
    static bool IsNetworkPath(const QString &path);
    // True for a path of the modbus-tcp:// form, usable or not.
    static bool IsModbusTcpPath(const QString &path);
    static NetworkAddress FromPath(const QString &path);
    // As a user types them: the host with or without brackets, the port as
    // text (blank: 502 for a Modbus TCP gateway). Blanks around either are
    // ignored.
    static NetworkAddress FromParts(const QString &host, const QString &port, Kind kind = Kind::RawTcp);
    // The same address with a time-out allowance given as text (blank: the
    // default); BadTimeout when the text is no allowance.
    NetworkAddress WithAllowance(const QString &milliseconds) const;

    bool IsValid() const { return m_problem == Problem::None; }
    Kind Type() const { return m_kind; }
    Problem Fault() const { return m_problem; }
    // Without brackets; empty unless valid.
    QString Host() const { return m_host; }
    std::uint16_t Port() const { return m_port; }
    bool HostIsLiteral() const { return m_literal; }
    // The allowance the path names; none when it names none.
    std::optional<std::chrono::milliseconds> Allowance() const { return m_allowance; }
    // The device path; empty unless valid.
    QString Path() const;

private:
    explicit NetworkAddress(Problem problem) : m_problem(problem) {}
    NetworkAddress(QString host, std::uint16_t port, bool literal, Kind kind);

    Problem m_problem = Problem::None;
    Kind m_kind = Kind::RawTcp;
    QString m_host;
    std::uint16_t m_port = 0;
    bool m_literal = false;
    std::optional<std::chrono::milliseconds> m_allowance;
};
