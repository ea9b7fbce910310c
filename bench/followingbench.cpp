// The whole tool while the continuous readings follow: htx7520 itself,
// started from its command line with a log at one sample a second against
// htx7520-sim, its readings window shown (offscreen) with the chart following
// the newest sample. Processor time of the tool's process, all its threads,
// over the measured span.

#include "childprocess.h"
#include "resultrow.h"
#include "simulatorinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString ToolPath = QStringLiteral(HTX_TOOL_PATH);
constexpr auto DefaultSpan = 60s;
// The splash, the port and the first samples before the span begins.
constexpr int RowsBeforeSpan = 5;
constexpr auto StartLimit = 60s;
constexpr auto LogCheck = 100ms;
constexpr double CpuGoalPercent = 2.0;
constexpr double Percent = 100.0;

std::chrono::seconds span(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--seconds"));
    return at >= 0 ? std::chrono::seconds(arguments.value(at + 1).toInt()) : DefaultSpan;
}

int logRows(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) - 1 : 0;
}

// Time on a processor of every thread of the process, as the scheduler
// accounts it (the first field of each thread's schedstat, in nanoseconds).
std::optional<std::chrono::nanoseconds> runTime(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    std::chrono::nanoseconds total{0};
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return std::nullopt;
    for (const QString &thread : threads) {
        QFile stat(tasks + u'/' + thread + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += std::chrono::nanoseconds(stat.readAll().split(' ').value(0).toLongLong());
    }
    return total;
}

QStringList toolEnvironment(const QString &home, const QString &device)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("HTX7520_PORTS"), device);
    return environment.toStringList();
}

bool waitForRows(const QString &log, const ChildProcess &tool, int rows)
{
    const auto limit = Clock::now() + StartLimit;
    while (logRows(log) < rows) {
        if (tool.HasEnded() || Clock::now() > limit)
            return false;
        QThread::msleep(LogCheck.count());
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::chrono::seconds measured = span(app.arguments());
    SimulatorInstance simulator({QStringLiteral("--baud"), QStringLiteral("9600")});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(QStringLiteral("followingbench: %1").arg(error));
        return 1;
    }
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("readings.csv"));
    ChildProcess tool;
    const QStringList command{ToolPath, QStringLiteral("--log"), log, QStringLiteral("--port"), QStringLiteral("1"),
                              QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--station"),
                              QStringLiteral("1"), QStringLiteral("--interval"), QStringLiteral("1")};
    if (!tool.Start(command, toolEnvironment(home.path(), simulator.Device()), error)
        || !waitForRows(log, tool, RowsBeforeSpan)) {
        ResultRow::Note(QStringLiteral("followingbench: the tool did not start its readings: %1").arg(error));
        return 1;
    }
    const auto firstRun = runTime(tool.Pid());
    const int firstRows = logRows(log);
    const auto start = Clock::now();
    QThread::sleep(static_cast<unsigned long>(measured.count()));
    const auto lastRun = runTime(tool.Pid());
    const auto wall = Clock::now() - start;
    const int samples = logRows(log) - firstRows;
    tool.Stop();
    if (!firstRun || !lastRun) {
        ResultRow::Note(QStringLiteral("followingbench: the tool's threads could not be read"));
        return 1;
    }
    const double percent = Percent * std::chrono::duration<double>(*lastRun - *firstRun).count()
        / std::chrono::duration<double>(wall).count();
    ResultRow::Note(QStringLiteral("followingbench: %1 samples logged in %2 s").arg(samples).arg(measured.count()));
    ResultRow{QStringLiteral("Tool with readings following, 1 sample/s @ 9600, log on, %1 s (processor time)")
                  .arg(measured.count()),
              ResultRow::Number(percent, 2) + QStringLiteral(" % of one core"),
              QStringLiteral("<= %1 %").arg(CpuGoalPercent), percent <= CpuGoalPercent}
        .Print();
    return 0;
}
