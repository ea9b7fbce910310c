#pragma once

#include "benchclock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include <sys/types.h>

struct xcb_connection_t;

// What the X server saw of one start of the tool, each instant taken when
// its event reached this process.
struct SplashSighting
{
    // The first top-level window created after the start: the program has
    // its X connection (Qt creates its own helper windows first).
    BenchClock::Instant FirstWindow;
    // The splash's own window created (it is created when shown).
    BenchClock::Instant SplashCreated;
    // The splash mapped: on a server without a window manager, on the
    // screen from this instant.
    BenchClock::Instant SplashMapped;
    std::uint32_t Window = 0;
    bool OverrideRedirect = false;
};

// An X client that watches the root window of one display for the windows
// other programs create and map (SubstructureNotify), and recognises the
// tool's splash among them: a window of type _NET_WM_WINDOW_TYPE_SPLASH whose
// _NET_WM_PID is the started program's.
class SplashWatcher
{
public:
    explicit SplashWatcher(QString display);
    ~SplashWatcher();
    SplashWatcher(const SplashWatcher &) = delete;
    SplashWatcher &operator=(const SplashWatcher &) = delete;

    bool Connect(QString &error);

    // Waits until program pid maps its splash. Ends early, with an error, when
    // the program ends (its end descriptor becomes readable) or limit passes.
    std::optional<SplashSighting> WaitForSplash(pid_t pid, int endDescriptor, std::chrono::milliseconds limit,
                                                QString &error);

private:
    enum class Wake { Events, ProgramEnded, TimeUp, Failed };

    std::uint32_t Intern(const char *name);
    bool IsSplashOf(std::uint32_t window, pid_t pid);
    Wake WaitForEvents(int endDescriptor, std::chrono::milliseconds limit);

    QString m_display;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint32_t m_typeAtom = 0;
    std::uint32_t m_splashTypeAtom = 0;
};
