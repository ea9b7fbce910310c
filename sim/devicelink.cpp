/*
 * Keeps a symbolic link at one path, which PointTo may aim at a new target again and again.
 * m_target remembers the last target set: Remove, also run by the destructor, deletes the link
 * only while it still reads as that target, so a link since aimed elsewhere stays.
 */
#include "devicelink.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString reason(const QString &path)
{
    return QStringLiteral("cannot create link %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

QString linkTarget(const QByteArray &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
    // readlink writes no closing zero; the length has to come from n.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(n)));
}

} // namespace

DeviceLink::DeviceLink(QString path)
    : m_path(std::move(path))
{
}

DeviceLink::~DeviceLink()
{
    Remove();
}

// The new link is made beside the old one and renamed over it, so that a
// program opening the path never finds it missing.
bool DeviceLink::PointTo(const QString &target, QString &error)
{
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info = {};
    // lstat looks at the link itself, so a dangling one may be replaced too.
    if (::lstat(path.constData(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = QStringLiteral("refusing to replace %1: it is not a symbolic link").arg(m_path);
        return false;
    }
    // The process number keeps two running programs off the same temporary name; a leftover is
    // removed first, because symlink fails on an existing name.
    const QByteArray temporary = path + ".new" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0) {
        error = reason(m_path);
        return false;
    }
    if (::rename(temporary.constData(), path.constData()) != 0) {
        // The text is made before unlink can change errno.
        error = reason(m_path);
        ::unlink(temporary.constData());
        return false;
    }
    m_target = target;
    return true;
}

void DeviceLink::Remove()
{
    if (m_target.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_path);
    if (linkTarget(path) == m_target)
        ::unlink(path.constData());
    m_target.clear();
}
