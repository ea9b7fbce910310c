// Start-up: from starting the program a user starts, the Release build's
// htx7520 (the file that is installed), to its splash mapped on an X server.
// The clock is read just before the spawn; an X client of this program
// watches the root window and takes the clock again when the splash's
// MapNotify reaches it. On a server without a window manager the map is the
// moment the splash is on the screen: loading the program and its libraries,
// the application object and its X connection, fonts, building the splash and
// showing it. Its first paint follows the map and is not in the figure.
//
// Each start gets a scratch home and its own settings, and names a port that
// does not exist; the program is killed once the splash is mapped, long before
// its main window would open.

#include "benchclock.h"
#include "childprocess.h"
#include "resultrow.h"
#include "samplestats.h"
#include "splashwatcher.h"
#include "xvfbserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int DefaultRuns = 20;
constexpr double GoalMs = 200.0;
// A start takes a fraction of a second; this only ends a run whose splash
// never comes.
constexpr auto SplashLimit = 10s;
const QString ToolPath = QStringLiteral(HTX_TOOL_PATH);
// Where the port list would look, if the main window ever opened.
const QString MissingPort = QStringLiteral("no-port");

struct Options
{
    int Runs = DefaultRuns;
    QString Display;
};

struct StartTimes
{
    SampleStats FirstWindow;
    SampleStats SplashCreated;
    SampleStats SplashMapped;
};

std::optional<Options> parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the start of htx7520 to its splash mapped on an X server: a private Xvfb, or the given "
        "display, which must run no window manager (a window manager maps the window itself, later)."));
    parser.addHelpOption();
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("measured starts (default %1)").arg(DefaultRuns),
                                  QStringLiteral("N"), QString::number(DefaultRuns));
    const QCommandLineOption display(QStringLiteral("display"),
                                     QStringLiteral("use this X server instead of starting Xvfb"), QStringLiteral(":N"));
    parser.addOptions({runs, display});
    parser.process(app);
    Options options;
    bool number = false;
    options.Runs = parser.value(runs).toInt(&number);
    if (!number || options.Runs < 1) {
        ResultRow::Note(QStringLiteral("startupbench: --runs wants a positive number"));
        return std::nullopt;
    }
    options.Display = parser.value(display);
    return options;
}

// The caller's environment, with the X server, settings in a scratch home
// instead of the user's, and a port list that finds nothing of the caller's.
QStringList toolEnvironment(const QString &display, const QString &home, const QString &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // Qt wants a private runtime directory; a session without one gets its own.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HTX7520_PORTS"), home + u'/' + MissingPort);
    return environment.toStringList();
}

double msSince(BenchClock::Instant start, BenchClock::Instant at)
{
    return BenchClock::Ms(at - start);
}

// One start of the program, up to its splash mapped; the program is stopped
// before this returns.
std::optional<SplashSighting> startOnce(SplashWatcher &watcher, const QStringList &environment,
                                        BenchClock::Instant &start, QString &error)
{
    ChildProcess tool;
    start = BenchClock::Now();
    if (!tool.Start({ToolPath}, environment, error, STDERR_FILENO))
        return std::nullopt;
    return watcher.WaitForSplash(tool.Pid(), tool.EndDescriptor(), SplashLimit, error);
}

void noteWindow(const SplashSighting &seen)
{
    ResultRow::Note(QStringLiteral("splash window 0x%1: type splash, override-redirect %2")
                        .arg(seen.Window, 0, 16)
                        .arg(seen.OverrideRedirect ? QStringLiteral("yes") : QStringLiteral("no")));
}

void measure(SplashWatcher &watcher, const QStringList &environment, int runs, StartTimes &times)
{
    for (int i = 0; i < runs; ++i) {
        BenchClock::Instant start;
        QString error;
        const std::optional<SplashSighting> seen = startOnce(watcher, environment, start, error);
        if (!seen) {
            ResultRow::Note(QStringLiteral("start-up run %1: %2").arg(i).arg(error));
            continue;
        }
        times.FirstWindow.Add(msSince(start, seen->FirstWindow));
        times.SplashCreated.Add(msSince(start, seen->SplashCreated));
        times.SplashMapped.Add(msSince(start, seen->SplashMapped));
        ResultRow::Note(QStringLiteral("start-up run %1: first window %2 ms, splash created %3 ms, mapped %4 ms")
                            .arg(i)
                            .arg(times.FirstWindow.Values().back(), 0, 'f', 1)
                            .arg(times.SplashCreated.Values().back(), 0, 'f', 1)
                            .arg(times.SplashMapped.Values().back(), 0, 'f', 1));
    }
}

void report(const StartTimes &times)
{
    const SampleStats &mapped = times.SplashMapped;
    ResultRow{QStringLiteral("Start-up to splash mapped, htx7520 on Xvfb (median / max of %1)").arg(mapped.Count()),
              QStringLiteral("%1 / %2 ms").arg(ResultRow::Number(mapped.Median()), ResultRow::Number(mapped.Max())),
              QStringLiteral("<= %1 ms").arg(GoalMs, 0, 'f', 0), !mapped.Empty() && mapped.Median() <= GoalMs}
        .Print();
    ResultRow::Note(QStringLiteral("  medians from the spawn: first window (X connection up) %1 ms, splash window "
                                   "created %2 ms, splash mapped %3 ms; min %4 ms")
                        .arg(ResultRow::Number(times.FirstWindow.Median()), ResultRow::Number(times.SplashCreated.Median()),
                             ResultRow::Number(mapped.Median()), ResultRow::Number(mapped.Min())));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return 1;

    QString error;
    QString display = options->Display;
    std::unique_ptr<XvfbServer> server;
    if (display.isEmpty()) {
        server = std::make_unique<XvfbServer>();
        if (!server->Start(error)) {
            ResultRow::Note(QStringLiteral("startupbench: %1").arg(error));
            return 1;
        }
        display = server->Display();
    }
    SplashWatcher watcher(display);
    if (!watcher.Connect(error)) {
        ResultRow::Note(QStringLiteral("startupbench: %1").arg(error));
        return 1;
    }
    const QTemporaryDir home;
    const QTemporaryDir runtime;
    if (!home.isValid() || !runtime.isValid()) {
        ResultRow::Note(QStringLiteral("startupbench: no scratch directory"));
        return 1;
    }
    const QStringList environment = toolEnvironment(display, home.path(), runtime.path());
    ResultRow::Note(QStringLiteral("start-up: %1 on display %2").arg(ToolPath, display));

    // One start first, so that every measured start finds the files in the
    // cache as a second start of the day would.
    BenchClock::Instant start;
    const std::optional<SplashSighting> first = startOnce(watcher, environment, start, error);
    if (!first) {
        ResultRow::Note(QStringLiteral("startupbench: first start: %1").arg(error));
        return 1;
    }
    noteWindow(*first);

    StartTimes times;
    measure(watcher, environment, options->Runs, times);
    report(times);
    return times.SplashMapped.Empty() ? 1 : 0;
}
