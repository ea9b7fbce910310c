/*
 * Gathers the process's own resource figures from getrusage and from files under /proc/self.
 * Processor times come from one call for the whole process, while context switches and scheduler
 * run time are added up thread by thread. Resident memory is read from the process's status file
 * or summed by mapping name from smaps. A file that cannot be opened reads as empty, which leaves
 * sums unchanged and makes a single status field -1.
 */
#include "processusage.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr long long NsPerSecond = 1000000000LL;
constexpr long long NsPerMicrosecond = 1000LL;

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    // Files under /proc report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long long statusField(const QByteArray &status, const QByteArray &field)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon keeps a name from matching a longer one that starts with it. "VmRSS:  1234 kB"
        // is cut after the colon, trimmed to "1234 kB" and gives 1234.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

std::chrono::nanoseconds sinceZero(const timeval &t)
{
    return std::chrono::nanoseconds(t.tv_sec * NsPerSecond + t.tv_usec * NsPerMicrosecond);
}

} // namespace

ProcessUsage ProcessUsage::Take()
{
    ProcessUsage usage;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    usage.UserTime = sinceZero(self.ru_utime);
    usage.SystemTime = sinceZero(self.ru_stime);
    usage.CpuTime = usage.UserTime + usage.SystemTime;
    const QString tasks = QStringLiteral("/proc/self/task");
    // Only threads alive now have a directory here, whereas getrusage also counts those that have
    // ended.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = tasks + u'/' + task;
        const QByteArray status = readProcFile(dir + QStringLiteral("/status"));
        // A thread may end between the listing and this read; its field is then -1, which must not
        // lower the sum.
        usage.VoluntarySwitches += std::max(0LL, statusField(status, "voluntary_ctxt_switches"));
        usage.InvoluntarySwitches += std::max(0LL, statusField(status, "nonvoluntary_ctxt_switches"));
        const QByteArray schedstat = readProcFile(dir + QStringLiteral("/schedstat"));
        usage.RunTime += std::chrono::nanoseconds(schedstat.split(' ').value(0).toLongLong());
        ++usage.Threads;
    }
    return usage;
}

QStringList ProcessUsage::LargestMappings(int count)
{
    // In smaps a mapping's header line names it; its Rss line follows.
    std::map<QString, long long> residentKb;
    QString current;
    for (const QByteArray &line : readProcFile(QStringLiteral("/proc/self/smaps")).split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A header starts with an address range and has five words before the optional name; a
        // sixth word is the name.
        if (words.size() >= 5 && words.at(0).contains('-') && !line.endsWith(':')) {
            current = words.size() >= 6 ? QString::fromLocal8Bit(words.at(5)) : QStringLiteral("[anonymous]");
        } else if (line.startsWith("Rss:")) {
            // Mappings with the same name, such as the segments of one library, add up to one
            // entry.
            residentKb[current] += words.value(1).toLongLong();
        }
    }
    std::vector<std::pair<long long, QString>> sorted;
    for (const auto &[name, kb] : residentKb)
        sorted.emplace_back(kb, name);
    std::sort(sorted.rbegin(), sorted.rend());
    QStringList largest;
    for (const auto &[kb, name] : sorted) {
        if (largest.size() >= count)
            break;
        largest << QStringLiteral("%1 kB  %2").arg(kb).arg(name);
    }
    return largest;
}

long ProcessUsage::StatusKb(const char *field)
{
    return static_cast<long>(statusField(readProcFile(QStringLiteral("/proc/self/status")), field));
}
