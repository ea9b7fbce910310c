/*
 * Gives callers one place for port questions while the serial layer keeps the numbers: most
 * functions pass straight through and hold nothing themselves. Resolve and WhenChanged add steps
 * of their own, a name's parsing and a signal connection.
 */
#include "lineports.h"

#include "pcomm.h"
#include "portmap.h"
#include "portwatcher.h"

#include <QObject>
#include <QRegularExpression>

namespace LinePorts {

QString DevicePath(std::int32_t port)
{
    return PComm::Ports().DevicePath(port);
}

QString SystemDescription(std::int32_t port)
{
    return PComm::Ports().Description(port);
}

QString Description(std::int32_t port)
{
    return PComm::PortDescription(port);
}

bool IsNetwork(std::int32_t port)
{
    return PComm::IsNetworkPort(port);
}

bool IsModbusTcpGateway(std::int32_t port)
{
    return PComm::IsModbusTcpPort(port);
}

std::int32_t Add(const QString &path)
{
    return PComm::AddPort(path);
}

bool Remove(const QString &path)
{
    return PComm::RemovePort(path);
}

std::optional<std::int32_t> Resolve(const QString &name)
{
    static const QRegularExpression comNumber(QStringLiteral("^(?:COM)?([0-9]+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto match = comNumber.match(name);
    if (!match.hasMatch())
        return PComm::NamedPort(name);
    // Numbered as the window numbers them when it lists the ports.
    PComm::RefreshPortMap();
    // toInt gives 0 for digits too large for an int, so the test below turns those away together
    // with COM0.
    const int number = match.captured(1).toInt();
    if (number > 0 && !DevicePath(number).isEmpty())
        return number;
    return std::nullopt;
}

QStringList SplitList(const QString &text)
{
    return PortMap::SplitEnvList(text);
}

QMetaObject::Connection WhenChanged(QObject *context, std::function<void()> handler)
{
    PortWatcher *watcher = PComm::PortChanges();
    // The default Connection returned here tests false, so a caller can tell that nothing was
    // connected.
    if (!watcher)
        return {};
    return QObject::connect(watcher, &PortWatcher::PortsChanged, context, std::move(handler));
}

} // namespace LinePorts
