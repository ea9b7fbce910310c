#include "fulldisk.h"

#include <cerrno>
#include <cstring>

// Windows has neither a tmpfs a test may mount nor a file-size limit the
// kernel holds a process to: the folder never fills, and the tests that
// need a full disk skip.
FullDisk::FullDisk() = default;

FullDisk::~FullDisk() = default;

bool FullDisk::Fill()
{
    return false;
}

void FullDisk::Free() {}

QString FullDisk::Reason() const
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

void FullDisk::Limit(QProcess &) const {}
