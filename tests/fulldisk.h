#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/resource.h>
#endif

// A folder whose files stop growing part-way through a write, as on a full
// disk. Where this process may mount one (root), it is a 64 kB tmpfs that
// Fill() fills up: a file then grows only into the page it already has, and
// a write across that page's end is cut short. Elsewhere, Fill() sets the
// file-size limit (RLIMIT_FSIZE) a little above what the folder holds, and
// writes beyond it fail with EFBIG; a program started through Limit() gets
// the same limit. Either way the kernel cuts the write, no fake does.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    bool Mounted() const { return m_mounted; }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }
    // From now on, files in the folder grow by at most about a page; a
    // write beyond fails with Reason().
    // False when neither way works here.
    bool Fill();
    // Room again, for what comes after the failure.
    void Free();
    // The system's text for the failure ("No space left on device").
    QString Reason() const;
    // A program started by `process` after this meets the same limit.
    void Limit(QProcess &process) const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
#ifndef _WIN32
    rlimit m_saved{};
    rlim_t m_limit = RLIM_INFINITY;
#endif
};
