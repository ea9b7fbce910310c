#pragma once

#include "openfailure.h"

#include <QString>

// One owner per serial device, whatever name opens it: a link in
// /dev/serial/by-id, a symbolic link of one's own and /dev/ttyUSB0 are one
// device, and two programs sharing it garble each other's frames. Two locks
// say who owns it, as other serial programs (minicom, uucp, pppd) expect:
//
// - the UUCP lock file LCK..ttyUSB0 of the real device in /run/lock (or
//   /var/lock), holding the owner's process id as ten ASCII digits; one
//   left by a process that is gone is removed;
// - an advisory flock(2) on the open descriptor, which the kernel lets go
//   when the owner ends however it ends, and which covers programs that
//   cannot write the lock directory.
//
// A device held by another program is refused as busy, naming its process
// when either lock tells it. POSIX only: Windows opens a COM port
// exclusively by itself.
class DeviceLock
{
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Before the device is opened, so that a held line is not touched at
    // all: whether a living process holds the lock file of the device the
    // path leads to (false, with the failure); a stale one is removed.
    bool Claim(const QString &path, OpenFailure *failure);
    // Once the device is open: the advisory lock on its descriptor and the
    // lock file. False, with the failure, when another program holds either.
    bool Hold(int descriptor, OpenFailure *failure);
    // Both locks let go (the lock file removed when it is this one's).
    void Release();

    // Where lock files live; empty when the system has no such directory.
    static QString Directory();
    // "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3: the
    // name in the lock directory of the device a path leads to.
    static QString FileName(const QString &path);
    // The process named in a lock file, 0 when it names none.
    static qint64 HolderOf(const QString &lockFile);

private:
    bool TryCreate(OpenFailure *failure);

    QString m_Device;
    QString m_LockFile;
    bool m_Created = false;
};
