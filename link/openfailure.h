#pragma once

#include <QString>

#include <utility>

// Why the last open of a port failed, for the window to tell the user what to
// do about it. The texts are the system's own; the window words the message.
struct OpenFailure
{
    enum class Reason {
        None,             // the open succeeded, or none was tried yet
        NoRate,           // the rate has no code in the library's table
        PermissionDenied, // the user may not open the device (not in its group)
        Busy,             // another program holds the device
        Missing,          // no such device: unplugged, or the number maps to none
        // A serial device server's TCP port (tcp://HOST:PORT):
        BadAddress,       // the path is no usable address
        HostNotFound,     // the host name does not resolve
        Refused,          // nothing listens at the port, or the server turned the client away
        TimedOut,         // no connection within the bounded wait
        Closed,           // the server took the connection and closed it at once
        Other,
    };

    OpenFailure(Reason why = Reason::None, QString path = {}, QString text = {}, QString owner = {})
        : reason(why), device(std::move(path)), systemText(std::move(text)), group(std::move(owner))
    {
    }

    Reason reason;
    // The device tried; empty when the number maps to no device.
    QString device;
    // What the system said of the failure.
    QString systemText;
    // For PermissionDenied: the group that owns the device ("dialout");
    // empty when joining it would not help (only root may open the device).
    QString group;
    // For Busy: the process that holds the device, 0 when it is not known.
    qint64 holder = 0;

    bool Failed() const { return reason != Reason::None; }
    friend bool operator==(const OpenFailure &, const OpenFailure &) = default;

    // The reason an error number of open(2) on a serial device stands for.
    static Reason ReasonOfError(int error);
    // The failure of opening `device` with that error number, worded by the
    // system, with the device's group when permission was refused.
    static OpenFailure FromError(const QString &device, int error);
    // The name of the group owning the file whose members may read and write
    // it; empty when it cannot be told, or when only root may open it.
    static QString OwningGroup(const QString &path);
};
