#pragma once

#include <QObject>
#include <QProperty>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Virtual time for the timers of the code under test: a watched timer never
// fires on the real clock; Advance moves a millisecond counter and fires each
// watched timer when its interval has passed on that counter, in time order,
// with scheduled actions (bytes landing on a fake line) in between. A timer's
// (re)start and a change of its interval while it runs are seen as they happen,
// so "the third poll tick after the last bytes" is exact.
class VirtualClock
{
public:
    // What comes first when timers and actions are due at the same time.
    // Timers fire among themselves in the order they were watched.
    enum class Ties {
        // Bytes landing on a tick are found by that tick.
        ActionsFirst,
        // Bytes landing on a tick wait for the next one, and a wait that
        // ends as bytes land has ended before them: the later of the two
        // moments a real line can give.
        TimersFirst,
    };

    explicit VirtualClock(Ties ties = Ties::ActionsFirst);
    ~VirtualClock();
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    std::uint32_t Now() const { return m_now; }
    // For cComm::SetTickSource.
    std::function<std::uint32_t()> TickSource() const;

    void Watch(QTimer *timer);
    // Every timer in the object tree below root (root included when it is one).
    void WatchAll(QObject *root);

    // Runs action when the clock reaches at (at once when it is past).
    void At(std::uint32_t at, std::function<void()> action);

    // Moves the clock by span, firing everything due on the way.
    void Advance(std::chrono::milliseconds span);
    // Fires everything due, one event at a time, until condition holds or
    // the clock has moved by limit; true when the condition holds.
    bool AdvanceUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit);

private:
    struct Watched
    {
        QTimer *timer;
        std::uint64_t order = 0;
        std::uint32_t due = 0;
        QPropertyNotifier activeNotifier;
        QPropertyNotifier intervalNotifier;
    };
    struct Action
    {
        std::uint32_t at;
        std::function<void()> run;
    };

    // The next time anything is due, and whether there is anything at all.
    bool NextDue(std::uint32_t &at) const;
    void FireAt(std::uint32_t at);
    void RunDueActions();
    void FireDueTimers();
    void Fire(Watched &watched);
    static void LetPostedEventsRun();

    Ties m_ties;
    std::uint32_t m_now = 1000;
    std::uint64_t m_watchCount = 0;
    std::map<QTimer *, std::unique_ptr<Watched>> m_timers;
    std::vector<Action> m_actions;
    std::unique_ptr<QObject> m_blocker;
};
