#include "portfailure.h"

#include "networkaddress.h"

#include <QCoreApplication>

namespace PortFailure {

namespace {

// A device server's or a gateway's failures name its host: the user checks
// that first, on the kind of server the port names.
QString networkSentence(const QString &device, const OpenFailure &failure)
{
    const NetworkAddress address = NetworkAddress::FromPath(failure.device);
    const QString host = address.Host();
    const bool gateway = address.Type() == NetworkAddress::Kind::ModbusTcp;
    switch (failure.reason) {
    case OpenFailure::Reason::BadAddress:
        return QCoreApplication::translate("PortFailure", "%1 无法打开: 网络地址无效，应为 tcp://主机:端口 或 modbus-tcp://主机[:端口] (端口 %2-%3)。")
            .arg(device)
            .arg(NetworkAddress::MinPort)
            .arg(NetworkAddress::MaxPort);
    case OpenFailure::Reason::HostNotFound:
        return QCoreApplication::translate("PortFailure", "%1 无法打开: 找不到主机 %2。请检查主机名或 IP 地址。").arg(device, host);
    case OpenFailure::Reason::Refused:
        if (gateway)
            return QCoreApplication::translate("PortFailure", "%1 无法打开: %2 拒绝连接。请检查 TCP 端口号，以及网关是否已被其他程序连接。")
                .arg(device, host);
        return QCoreApplication::translate("PortFailure", "%1 无法打开: %2 拒绝连接。请检查 TCP 端口号，以及设备服务器是否已被其他程序连接。")
            .arg(device, host);
    case OpenFailure::Reason::Closed:
        if (gateway)
            return QCoreApplication::translate("PortFailure", "%1 无法打开: %2 接受连接后立即将其关闭。网关可能已被其他程序连接。")
                .arg(device, host);
        return QCoreApplication::translate("PortFailure", "%1 无法打开: %2 接受连接后立即将其关闭。设备服务器可能已被其他程序连接。")
            .arg(device, host);
    default:
        if (gateway)
            return QCoreApplication::translate("PortFailure", "%1 无法打开: 连接 %2 超时。请检查网络与网关是否在线。").arg(device, host);
        return QCoreApplication::translate("PortFailure", "%1 无法打开: 连接 %2 超时。请检查网络与设备服务器是否在线。").arg(device, host);
    }
}

} // namespace

QString Sentence(const QString &port, const OpenFailure &failure, std::int32_t baud)
{
    // The device behind a COM number or a link is named too: it is what
    // the user finds in /dev and in the group's list.
    const QString device = failure.device.isEmpty() || failure.device == port
        ? port
        : QStringLiteral("%1 (%2)").arg(port, failure.device);
    switch (failure.reason) {
    case OpenFailure::Reason::NoRate:
        return QCoreApplication::translate("PortFailure", "%1 无法以 %2 波特率打开: 串口不支持该波特率").arg(port).arg(baud);
    case OpenFailure::Reason::PermissionDenied:
        // Joining the device's group helps only when the group may open it;
        // a device only root may open needs the administrator.
        if (failure.group.isEmpty())
            return QCoreApplication::translate("PortFailure", "没有权限打开 %1: 只有管理员 (root) 能打开它。请向管理员申请访问权限。")
                .arg(device);
        return QCoreApplication::translate("PortFailure", "没有权限打开 %1。设备属于用户组 %2: 请执行 sudo adduser $USER %2，然后注销并重新登录。")
            .arg(device, failure.group);
    case OpenFailure::Reason::Busy:
        if (failure.holder > 0)
            return QCoreApplication::translate("PortFailure", "%1 正被其他程序 (进程号 %2) 占用，请先关闭该程序。")
                .arg(device)
                .arg(failure.holder);
        return QCoreApplication::translate("PortFailure", "%1 正被其他程序占用，请先关闭该程序。").arg(device);
    case OpenFailure::Reason::Missing:
        return QCoreApplication::translate("PortFailure", "%1 不存在: 适配器可能已拔出。插回后请重新打开。").arg(device);
    case OpenFailure::Reason::BadAddress:
    case OpenFailure::Reason::HostNotFound:
    case OpenFailure::Reason::Refused:
    case OpenFailure::Reason::TimedOut:
    case OpenFailure::Reason::Closed:
        return networkSentence(device, failure);
    case OpenFailure::Reason::None:
    case OpenFailure::Reason::Other:
        break;
    }
    return QCoreApplication::translate("PortFailure", "%1 无法打开: %2")
        .arg(device, failure.systemText.isEmpty() ? QCoreApplication::translate("PortFailure", "串口设置失败") : failure.systemText);
}

} // namespace PortFailure
