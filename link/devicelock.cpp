#include "devicelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

const QString LockPrefix = QStringLiteral("LCK..");
const QString DevicePrefix = QStringLiteral("/dev/");
// The HDB UUCP format: the process id as ten ASCII characters and a newline.
constexpr int PidWidth = 10;
constexpr int HexBase = 16;
constexpr int DeviceNumberWidth = 2;
// A lock file is a few bytes; more is not a lock file of this kind.
constexpr qint64 MostLockFileBytes = 128;
// An opener that finds a stale lock removes it and tries once more; a
// second stale lock in a row means another program is racing for the line.
constexpr int CreateAttempts = 2;
constexpr int LockFileMode = 0644;

QString realPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

#ifdef Q_OS_UNIX
bool processLives(qint64 pid)
{
    // EPERM: it lives, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

OpenFailure busy(const QString &device, qint64 holder)
{
    OpenFailure failure = OpenFailure::FromError(device, EBUSY);
    failure.holder = holder;
    return failure;
}

// The process holding a flock on the file, from /proc/locks: lines such as
// "3: FLOCK  ADVISORY  WRITE 4242 00:19:6 0 EOF", the file named by its
// file system's device numbers (hexadecimal) and its inode. 0 when none is
// found (no /proc, or the lock went meanwhile).
qint64 flockHolder(int descriptor)
{
    struct stat st{};
    if (::fstat(descriptor, &st) != 0)
        return 0;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(st.st_dev), DeviceNumberWidth, HexBase, QLatin1Char('0'))
                             .arg(minor(st.st_dev), DeviceNumberWidth, HexBase, QLatin1Char('0'))
                             .arg(st.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QString ownPid = QString::number(::getpid());
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        // Waiters are listed with "->" after the holder; they hold nothing.
        constexpr int Kind = 1, Pid = 4, File = 5;
        if (fields.size() > File && fields[Kind] == QLatin1String("FLOCK") && fields[File] == file
            && fields[Pid] != ownPid)
            return fields[Pid].toLongLong();
    }
    return 0;
}
#endif

} // namespace

DeviceLock::~DeviceLock()
{
    Release();
}

QString DeviceLock::Directory()
{
    for (const QString &directory : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")}) {
        if (QFileInfo(directory).isDir())
            return directory;
    }
    return {};
}

QString DeviceLock::FileName(const QString &path)
{
    QString device = realPath(path);
    device = device.startsWith(DevicePrefix) ? device.mid(DevicePrefix.size()) : device.mid(1);
    return LockPrefix + device.replace(u'/', u'_');
}

qint64 DeviceLock::HolderOf(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The first line, ASCII digits with or without padding (Qt's QLockFile
    // writes its id there too).
    const QByteArray first = file.read(MostLockFileBytes).split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool DeviceLock::Claim(const QString &path, OpenFailure *failure)
{
    Release();
    m_Device = realPath(path);
#ifdef Q_OS_UNIX
    const QString directory = Directory();
    // A system without a lock directory leaves the flock alone to guard.
    if (directory.isEmpty())
        return true;
    m_LockFile = directory + u'/' + FileName(path);
    const qint64 holder = HolderOf(m_LockFile);
    if (holder != ::getpid() && processLives(holder)) {
        *failure = busy(m_Device, holder);
        return false;
    }
    // A lock whose process is gone is stale: nobody holds the line.
    if (holder > 0 && !processLives(holder))
        ::unlink(QFile::encodeName(m_LockFile).constData());
#else
    Q_UNUSED(failure);
#endif
    return true;
}

bool DeviceLock::Hold(int descriptor, OpenFailure *failure)
{
#ifdef Q_OS_UNIX
    // The flock goes with the descriptor when it is closed, however the
    // program ends.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        *failure = busy(m_Device, flockHolder(descriptor));
        return false;
    }
    // Another error: a file system without flock, where the lock file
    // guards alone.
    if (m_LockFile.isEmpty())
        return true;
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        if (TryCreate(failure))
            return true;
        if (failure->Failed())
            return false;
    }
    *failure = busy(m_Device, HolderOf(m_LockFile));
    return false;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(failure);
    return true;
#endif
}

// True once the lock file is this process's: created now, or made by
// QSerialPort already when the device was opened by its own name (Qt names
// its lock file as this one does). False with no failure set when a stale
// lock was removed and the caller may try again.
bool DeviceLock::TryCreate(OpenFailure *failure)
{
#ifdef Q_OS_UNIX
    const qint64 holder = HolderOf(m_LockFile);
    if (holder == ::getpid())
        return true;
    if (processLives(holder)) {
        *failure = busy(m_Device, holder);
        return false;
    }
    // The file is written whole under a name of its own and then linked to
    // the lock's name, so that no one ever reads a half-written lock and
    // takes it for a stale one; link(2) fails when the name exists.
    const QByteArray temporary = QFile::encodeName(QFileInfo(m_LockFile).path() + QStringLiteral("/LTMP.")
                                                   + QString::number(::getpid()));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, LockFileMode);
    if (fd < 0)
        return true; // The directory is not ours to write: the flock guards alone.
    char text[PidWidth + 2];
    const int length = std::snprintf(text, sizeof text, "%*d\n", PidWidth, static_cast<int>(::getpid()));
    const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::close(fd);
    const QByteArray lock = QFile::encodeName(m_LockFile);
    const bool linked = written && ::link(temporary.constData(), lock.constData()) == 0;
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked || !written || linkError != EEXIST) {
        m_Created = linked;
        return true;
    }
    // The name was taken meanwhile: by a living process, or stale.
    const qint64 other = HolderOf(m_LockFile);
    if (other == ::getpid())
        return true;
    if (processLives(other)) {
        *failure = busy(m_Device, other);
        return false;
    }
    ::unlink(lock.constData());
    return false;
#else
    Q_UNUSED(failure);
    return true;
#endif
}

void DeviceLock::Release()
{
#ifdef Q_OS_UNIX
    // The lock file goes only when this process created it (QSerialPort
    // removes its own).
    if (m_Created && HolderOf(m_LockFile) == ::getpid())
        ::unlink(QFile::encodeName(m_LockFile).constData());
#endif
    m_Created = false;
    m_LockFile.clear();
    m_Device.clear();
}
