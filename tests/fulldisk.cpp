#include "fulldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

const QString FillerName = QStringLiteral("filler");
// Room left past what the folder holds when the size limit stands in for a
// full disk: about the page a tmpfs file may still fill.
constexpr rlim_t LimitSlack = 4096;
constexpr qint64 FillerChunk = 4096;

qint64 bytesIn(const QString &folder)
{
    qint64 total = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();)
        total = std::max(total, QFileInfo(it.next()).size());
    return total;
}

} // namespace

FullDisk::FullDisk()
{
    if (!m_dir.isValid() || ::geteuid() != 0)
        return;
    m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                            QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_dir.path()})
        == 0;
}

FullDisk::~FullDisk()
{
    Free();
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
}

bool FullDisk::Fill()
{
    if (m_mounted) {
        QFile filler(FilePath(FillerName));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(FillerChunk, 'x');
        while (filler.write(chunk) > 0) {
        }
        return true;
    }
    // The largest file in the folder is the one under test.
    m_limit = static_cast<rlim_t>(bytesIn(m_dir.path())) + LimitSlack;
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // The default of SIGXFSZ ends the process; ignored, the write fails.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{m_limit, m_saved.rlim_max};
    m_limited = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    return m_limited;
}

void FullDisk::Free()
{
    if (m_mounted)
        QFile::remove(FilePath(FillerName));
    if (m_limited)
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
    m_limited = false;
}

QString FullDisk::Reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

void FullDisk::Limit(QProcess &process) const
{
    if (m_mounted)
        return;
    const rlim_t limit = m_limit;
    process.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited{};
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    });
}
