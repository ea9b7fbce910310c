#pragma once

#include <QHash>
#include <QString>

#include <vector>

// A serial device the system offers, with what tells the adapter behind it
// apart from others when it comes back under another device name.
struct SystemPort
{
    // The device to open: "/dev/ttyUSB0" (on Windows the port name, "COM3").
    QString path;
    // The system's name of the device, "ttyUSB0", by which ports are ordered.
    QString name;
    // What the system says of the device ("FT232R USB UART (FTDI)"); may be empty.
    QString description;
    // Vendor, product and serial number of a USB adapter; empty when it has
    // no serial number. The ports of a multi-port adapter share it.
    QString serialNumber;
    // The link in serial/by-id that names the device, which udev derives from
    // the adapter and its interface; empty when there is none.
    QString byIdLink;

    // The serial devices present now. devRoot is where their links live.
    static std::vector<SystemPort> Present(const QString &devRoot = QStringLiteral("/dev"));
    // The links of a serial/by-id directory by the device they lead to
    // (canonical path), dangling ones left out.
    static QHash<QString, QString> ByIdLinks(const QString &directory);
};
