// Start-up: from starting the program to the splash on the screen. The
// launcher takes the monotonic clock, starts this same program as a child,
// and the child does what the tool's main() does, then reports the instant
// its splash has been painted for the first time. Both read the same system
// clock, so the difference is the start-up as a user sees it: loading the
// program and its libraries, the application object, fonts, the splash and
// its first paint.

#include "appinfo.h"
#include "benchclock.h"
#include "frmmain.h"
#include "frmsplash.h"
#include "module1.h"
#include "resultrow.h"
#include "samplestats.h"
#include "songfont.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int Runs = 20;
constexpr double GoalMs = 200.0;
const char *const ChildFlag = "--child";
// The child's milestones, in the order they happen.
const char *const Milestones[] = {"main", "application", "fonts", "splash-built", "show-returned", "painted"};

void mark(const char *milestone)
{
    std::printf("%s %lld\n", milestone, BenchClock::Ns(BenchClock::Now()));
}

// Sees the splash's first paint; once the event loop has gone round after
// it (the paint is flushed), the splash is on the screen.
class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                mark("painted");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

// The tool's main(), step by step, with a mark after each step.
int child(int argc, char *argv[])
{
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(AppInfo::ExecutableName);
    SongFont::InstallSubstitutions();
    mark("fonts");
    Module1::SplashActive = true;
    frmSplash splash([]() -> QWidget * {
        auto *window = new frmMain;
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    FirstPaint watcher;
    splash.installEventFilter(&watcher);
    mark("splash-built");
    splash.show();
    mark("show-returned");
    return app.exec();
}

// Starts the child and reads its marks: milestone name to nanoseconds.
std::map<std::string, long long> runChild(const char *self, long long &startNs)
{
    std::map<std::string, long long> marks;
    int out[2];
    if (::pipe(out) != 0)
        return marks;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *const args[] = {const_cast<char *>(self), const_cast<char *>(ChildFlag), nullptr};
    pid_t pid = -1;
    startNs = BenchClock::Ns(BenchClock::Now());
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned != 0)
        return marks;
    int status = 0;
    ::waitpid(pid, &status, 0);
    char name[64];
    long long ns = 0;
    for (const char *line = text.c_str(); std::sscanf(line, "%63s %lld", name, &ns) == 2;) {
        marks[name] = ns;
        line = std::strchr(line, '\n');
        if (!line)
            break;
        ++line;
    }
    return marks;
}

int launcher(const char *self)
{
    std::map<std::string, SampleStats> phases;
    SampleStats total;
    // One run first, so that every measured run finds the files in the cache
    // as a second start of the day would.
    long long startNs = 0;
    runChild(self, startNs);
    for (int i = 0; i < Runs; ++i) {
        const auto marks = runChild(self, startNs);
        if (!marks.count("painted")) {
            ResultRow::Note(QStringLiteral("start-up run %1: the splash was never painted").arg(i));
            continue;
        }
        long long previous = startNs;
        for (const char *milestone : Milestones) {
            const long long at = marks.count(milestone) ? marks.at(milestone) : previous;
            phases[milestone].Add(static_cast<double>(at - previous) / 1e6);
            previous = at;
        }
        total.Add(static_cast<double>(marks.at("painted") - startNs) / 1e6);
    }
    ResultRow{QStringLiteral("Start-up to splash painted (median / max of %1)").arg(total.Count()),
              QStringLiteral("%1 / %2 ms").arg(ResultRow::Number(total.Median()), ResultRow::Number(total.Max())),
              QStringLiteral("<= %1 ms").arg(GoalMs, 0, 'f', 0), total.Count() > 0 && total.Median() <= GoalMs}
        .Print();
    for (const char *milestone : Milestones)
        ResultRow::Note(QStringLiteral("  to %1: median %2 ms after the previous step")
                            .arg(QString::fromLatin1(milestone))
                            .arg(phases[milestone].Median(), 0, 'f', 2));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ChildFlag) == 0)
        return child(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    return launcher(self);
}
