/*
 * Lists the serial ports Qt reports and gives each a description, an identity built from its USB
 * data and its by-id link. Present reads the link directory once through ByIdLinks, then looks up
 * each port in that table. Both the table's keys and the looked-up paths are canonical, which is
 * what lets them match. Nothing is kept between calls.
 */
#include "systemport.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

constexpr int HexBase = 16;
constexpr int UsbIdDigits = 4;

QString usbId(quint16 id)
{
    // Zero-padded to four hex digits: 0x403 gives "0403".
    return QStringLiteral("%1").arg(id, UsbIdDigits, HexBase, QLatin1Char('0'));
}

QString describe(const QSerialPortInfo &info)
{
    QString text = info.description();
    const QString maker = info.manufacturer();
    if (!maker.isEmpty())
        text = text.isEmpty() ? maker : QStringLiteral("%1 (%2)").arg(text, maker);
    return text;
}

// Cheap adapters repeat one serial number across a product line; with the
// vendor and product it is at least no longer shared with other makes.
QString serialIdentity(const QSerialPortInfo &info)
{
    if (info.serialNumber().isEmpty())
        return {};
    const QString vendor = info.hasVendorIdentifier() ? usbId(info.vendorIdentifier()) : QString();
    const QString product = info.hasProductIdentifier() ? usbId(info.productIdentifier()) : QString();
    // The colons stay when an id is absent: serial number "A1" alone gives "::A1".
    return QStringLiteral("%1:%2:%3").arg(vendor, product, info.serialNumber());
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // Qt returns an empty canonical path for a file that does not exist.
    return c.isEmpty() ? path : c;
}

} // namespace

QHash<QString, QString> SystemPort::ByIdLinks(const QString &directory)
{
    QHash<QString, QString> links;
    // Without QDir::System, links to device nodes would not be listed.
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                                QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = entry.canonicalFilePath();
        // When two links lead to one device, insert replaces the earlier, so the last in name
        // order wins.
        if (entry.isSymLink() && !target.isEmpty())
            links.insert(target, entry.absoluteFilePath());
    }
    return links;
}

std::vector<SystemPort> SystemPort::Present(const QString &devRoot)
{
    const QHash<QString, QString> links = ByIdLinks(devRoot + QStringLiteral("/serial/by-id"));
    std::vector<SystemPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SystemPort port;
#ifdef Q_OS_WIN
        port.path = info.portName();
#else
        port.path = info.systemLocation();
#endif
        port.name = info.portName();
        port.description = describe(info);
        port.serialNumber = serialIdentity(info);
        port.byIdLink = links.value(canonical(port.path));
        ports.push_back(port);
    }
    return ports;
}
