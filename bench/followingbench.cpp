// The whole tool while the continuous readings follow: htx7520 itself,
// started from its command line with a log at one sample a second against
// htx7520-sim, its readings window shown (offscreen) with the chart following
// the newest sample. Processor time of the tool's process, all its threads,
// over the measured span: for one station, and for three modules on one line
// read as a list, whose samples logged are set against those the interval
// allows.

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
constexpr double RatioGoal = 0.95;
constexpr std::chrono::duration<double> Interval = 1s;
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

// One run of the tool against the simulator playing these modules.
struct Run
{
    QStringList SimulatorOptions;
    QString Stations;
    int StationCount = 1;
    QString Label;
};

struct Outcome
{
    double Percent = 0;
    int Samples = 0;
};

std::optional<Outcome> measure(const Run &run, std::chrono::seconds measured)
{
    SimulatorInstance simulator(QStringList{QStringLiteral("--baud"), QStringLiteral("9600")} + run.SimulatorOptions);
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(QStringLiteral("followingbench: %1").arg(error));
        return std::nullopt;
    }
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("readings.csv"));
    ChildProcess tool;
    const QStringList command{ToolPath, QStringLiteral("--log"), log, QStringLiteral("--port"), QStringLiteral("1"),
                              QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--station"),
                              run.Stations, QStringLiteral("--interval"), QStringLiteral("1")};
    if (!tool.Start(command, toolEnvironment(home.path(), simulator.Device()), error)
        || !waitForRows(log, tool, RowsBeforeSpan * run.StationCount)) {
        ResultRow::Note(QStringLiteral("followingbench: the tool did not start its readings: %1").arg(error));
        return std::nullopt;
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
        return std::nullopt;
    }
    const double percent = Percent * std::chrono::duration<double>(*lastRun - *firstRun).count()
        / std::chrono::duration<double>(wall).count();
    ResultRow::Note(QStringLiteral("followingbench: %1: %2 samples logged in %3 s")
                        .arg(run.Label)
                        .arg(samples)
                        .arg(measured.count()));
    return Outcome{percent, samples};
}

void printUsage(const Run &run, const Outcome &outcome, std::chrono::seconds measured)
{
    ResultRow{QStringLiteral("Tool with readings following, %1, 1 s interval @ 9600, log on, %2 s (processor time)")
                  .arg(run.Label)
                  .arg(measured.count()),
              ResultRow::Number(outcome.Percent, 2) + QStringLiteral(" % of one core"),
              QStringLiteral("<= %1 %").arg(CpuGoalPercent), outcome.Percent <= CpuGoalPercent}
        .Print();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::chrono::seconds measured = span(app.arguments());
    const Run one{{}, QStringLiteral("1"), 1, QStringLiteral("one station")};
    const auto single = measure(one, measured);
    if (!single)
        return 1;
    printUsage(one, *single, measured);
    // Three modules on one line, read as a list: every station's sample in
    // every interval, as far as the line allows.
    const Run three{{QStringLiteral("--module"), QStringLiteral("1:13579"), QStringLiteral("--module"),
                     QStringLiteral("2:24680"), QStringLiteral("--module"), QStringLiteral("3:11111")},
                    QStringLiteral("1,2,3"), 3, QStringLiteral("three stations")};
    const auto line = measure(three, measured);
    if (!line)
        return 1;
    printUsage(three, *line, measured);
    const double allowed = static_cast<double>(three.StationCount) * measured.count() / Interval.count();
    const double ratio = line->Samples / allowed;
    ResultRow{QStringLiteral("Three stations @ 9600 baud, 1 s interval, %1 s: achieved / allowed samples")
                  .arg(measured.count()),
              QStringLiteral("%1 / %2 (%3)")
                  .arg(line->Samples)
                  .arg(ResultRow::Number(allowed, 0), ResultRow::Number(ratio, 3)),
              QStringLiteral(">= %1").arg(ResultRow::Number(RatioGoal, 2)), ratio >= RatioGoal}
        .Print();
    return 0;
}
