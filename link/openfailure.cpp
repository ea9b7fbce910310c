#include "openfailure.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

OpenFailure::Reason OpenFailure::ReasonOfError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Reason::PermissionDenied;
    // A device opened exclusively (TIOCEXCL) by another program refuses
    // further opens with EBUSY; some drivers answer EAGAIN instead.
    case EBUSY:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return Reason::Busy;
    // ENODEV and ENXIO: the node is left but its adapter is unplugged.
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return Reason::Missing;
    default:
        return Reason::Other;
    }
}

OpenFailure OpenFailure::FromError(const QString &device, int error)
{
    OpenFailure failure;
    failure.reason = ReasonOfError(error);
    failure.device = device;
    failure.systemText = QString::fromLocal8Bit(std::strerror(error));
    if (failure.reason == Reason::PermissionDenied)
        failure.group = OwningGroup(device);
    return failure;
}

QString OpenFailure::OwningGroup(const QString &path)
{
#ifdef Q_OS_UNIX
    // Root's own group, or a group without read and write on the device,
    // gives nobody access by joining it.
    constexpr mode_t GroupReadWrite = S_IRGRP | S_IWGRP;
    struct stat st{};
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    if (st.st_gid == 0 || (st.st_mode & GroupReadWrite) != GroupReadWrite)
        return {};
    const struct group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
#else
    Q_UNUSED(path);
    return {};
#endif
}
