/*
 * Drives QTimers from a millisecond counter instead of the event loop. An event filter swallows
 * their real timer events, while property notifiers keep a due time for each watched timer.
 * Advance and AdvanceUntil repeatedly ask NextDue for the earliest timer or action, and FireAt
 * moves the counter there and runs what is due. Timers must be watched before the clock moves,
 * since only watched ones are fired.
 */
#include "virtualclock.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace {

// Timer events of the real clock never reach the watched timers.
class RealTimeBlocker : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }
};

} // namespace

VirtualClock::VirtualClock(Ties ties)
    : m_ties(ties)
    , m_blocker(std::make_unique<RealTimeBlocker>())
{
}

VirtualClock::~VirtualClock()
{
    for (auto &[timer, watched] : m_timers) {
        Q_UNUSED(watched)
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
    }
}

std::function<std::uint32_t()> VirtualClock::TickSource() const
{
    return [this] { return m_now; };
}

void VirtualClock::Watch(QTimer *timer)
{
    if (!timer || m_timers.count(timer))
        return;
    // The notifiers capture this raw pointer; the heap allocation keeps it valid once the map
    // takes ownership.
    auto watched = std::make_unique<Watched>();
    Watched *w = watched.get();
    w->timer = timer;
    w->order = m_watchCount++;
    timer->installEventFilter(m_blocker.get());
    const auto restart = [this, w] { w->due = m_now + static_cast<std::uint32_t>(w->timer->interval()); };
    w->activeNotifier = timer->bindableActive().addNotifier([w, restart] {
        if (w->timer->isActive())
            restart();
    });
    // A running timer given a new interval starts again with it.
    w->intervalNotifier = timer->bindableInterval().addNotifier([w, restart] {
        if (w->timer->isActive())
            restart();
    });
    // A timer already running counts its full interval from now, not from its real start.
    if (timer->isActive())
        restart();
    QObject::connect(timer, &QObject::destroyed, timer, [this, timer] { m_timers.erase(timer); });
    m_timers.emplace(timer, std::move(watched));
}

void VirtualClock::WatchAll(QObject *root)
{
    if (auto *timer = qobject_cast<QTimer *>(root))
        Watch(timer);
    for (QTimer *timer : root->findChildren<QTimer *>())
        Watch(timer);
}

void VirtualClock::At(std::uint32_t at, std::function<void()> action)
{
    // A past time is raised to now, but the action still waits for the clock to be driven.
    m_actions.push_back({std::max(at, m_now), std::move(action)});
}

bool VirtualClock::NextDue(std::uint32_t &at) const
{
    bool any = false;
    for (const auto &[timer, watched] : m_timers) {
        if (timer->isActive() && (!any || watched->due < at)) {
            at = watched->due;
            any = true;
        }
    }
    for (const Action &action : m_actions) {
        if (!any || action.at < at) {
            at = action.at;
            any = true;
        }
    }
    return any;
}

void VirtualClock::FireAt(std::uint32_t at)
{
    m_now = std::max(m_now, at);
    if (m_ties == Ties::TimersFirst) {
        FireDueTimers();
        RunDueActions();
    } else {
        RunDueActions();
        FireDueTimers();
    }
}

void VirtualClock::RunDueActions()
{
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        if (it->at <= m_now) {
            // Taken out of the list before it runs, because the action may call At and invalidate
            // the iterator; the scan then starts over.
            auto run = std::move(it->run);
            it = m_actions.erase(it);
            run();
            LetPostedEventsRun();
            it = m_actions.begin();
        } else {
            ++it;
        }
    }
}

// A timer that an earlier one stopped or restarted at this instant is no
// longer due.
void VirtualClock::FireDueTimers()
{
    // Work from a snapshot, since slots may watch or destroy timers. Sorting by watch order
    // replaces the map's pointer order.
    std::vector<std::pair<std::uint64_t, QTimer *>> due;
    for (const auto &[timer, watched] : m_timers) {
        if (timer->isActive() && watched->due <= m_now)
            due.emplace_back(watched->order, timer);
    }
    std::sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : due) {
        QTimer *timer = entry.second;
        // Look the pointer up before using it: a timer destroyed by an earlier slot has left the
        // map.
        const auto found = m_timers.find(timer);
        if (found != m_timers.end() && timer->isActive() && found->second->due <= m_now)
            Fire(*found->second);
    }
}

void VirtualClock::Fire(Watched &watched)
{
    QTimer *timer = watched.timer;
    // State is updated before the signal so that a restart in a slot wins. The minimum of 1 makes
    // a repeating zero-interval timer fired at 1000 due at 1001; otherwise Advance would never get
    // past 1000.
    if (timer->isSingleShot())
        timer->stop();
    else
        watched.due = m_now + static_cast<std::uint32_t>(std::max(timer->interval(), 1));
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    LetPostedEventsRun();
}

void VirtualClock::LetPostedEventsRun()
{
    QCoreApplication::sendPostedEvents();
}

void VirtualClock::Advance(std::chrono::milliseconds span)
{
    const std::uint32_t until = m_now + static_cast<std::uint32_t>(span.count());
    std::uint32_t at = 0;
    // The end is included: from 1000, a span of 100 fires a 50 ms repeating timer at 1050 and
    // 1100.
    while (NextDue(at) && at <= until)
        FireAt(at);
    m_now = until;
}

bool VirtualClock::AdvanceUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const std::uint32_t until = m_now + static_cast<std::uint32_t>(limit.count());
    LetPostedEventsRun();
    std::uint32_t at = 0;
    while (!condition()) {
        // On failure the clock stays at the last event fired, not at the limit.
        if (!NextDue(at) || at > until)
            return false;
        FireAt(at);
    }
    return true;
}
