/*
 * Clicks a button, waits for the field to change and records the poll ticks and ends of answer
 * that pass meanwhile. The event filter notes when a tick starts, and PollTicked completes that
 * tick once the slots connected earlier have run. The lists grow in order of time and are not
 * cleared, and the searches at the end rely on that order.
 */
#include "requestprobe.h"

#include "ccomm.h"
#include "frmmain.h"
#include "toolwindow.h"

#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

const QString Blank = QStringLiteral(" ");

} // namespace

RequestProbe::RequestProbe(frmMain &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    // An event filter sees the timer event before the timer emits timeout, hence before any slot
    // reads the line.
    window.timerPCComm->installEventFilter(this);
    connect(window.timerPCComm, &QTimer::timeout, this, &RequestProbe::PollTicked);
    connect(window.Comm(), &cComm::OnComm, this, [this] { m_endsOfAnswer.push_back(BenchClock::Now()); });
}

bool RequestProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer)
        m_tickStart = BenchClock::Now();
    // The event must pass on, or the poll timer would never fire.
    return QObject::eventFilter(watched, event);
}

// The channel keeps what it found in its buffer until the window takes it:
// a tick found bytes when the buffer grew.
void RequestProbe::PollTicked()
{
    PollTick tick{m_tickStart, BenchClock::Now(), false};
    const int length = m_window.Comm()->DataLen();
    tick.Found = length > m_lastDataLen;
    m_lastDataLen = length;
    if (tick.Found)
        m_findingDurations.push_back(BenchClock::Ms(tick.Done - tick.Start));
    m_ticks.push_back(tick);
}

RequestProbe::Outcome RequestProbe::Request(QAbstractButton *button, QLineEdit *field,
                                            std::chrono::milliseconds limit)
{
    Outcome outcome;
    QEventLoop loop;
    // Connected before the click, so that a value shown during the click itself is caught too.
    const QMetaObject::Connection shown = connect(field, &QLineEdit::textChanged, this, [&](const QString &text) {
        if (text == Blank)
            return;
        outcome.Value = BenchClock::Now();
        outcome.Shown = true;
        loop.quit();
    });
    // The loop is the context object, so the timer's call dies with it when the value comes first.
    QTimer::singleShot(limit, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    outcome.Click = BenchClock::Now();
    ToolWindow::Click(button);
    outcome.Clicked = BenchClock::Now();
    // A quit before exec has no effect, so entering the loop after an early value would wait out
    // the whole limit.
    if (!outcome.Shown)
        loop.exec();
    // The handler refers to locals of this call and must not outlive it.
    disconnect(shown);
    // The window takes the answer out of the channel's buffer.
    m_lastDataLen = m_window.Comm()->DataLen();
    return outcome;
}

std::optional<BenchClock::Instant> RequestProbe::LastFindingTick(BenchClock::Instant from,
                                                                 BenchClock::Instant until) const
{
    std::optional<BenchClock::Instant> last;
    for (const PollTick &tick : m_ticks) {
        if (tick.Start >= until)
            break;
        if (tick.Found && tick.Start >= from)
            last = tick.Start;
    }
    return last;
}

std::optional<BenchClock::Instant> RequestProbe::EndOfAnswer(BenchClock::Instant from) const
{
    const auto it = std::lower_bound(m_endsOfAnswer.begin(), m_endsOfAnswer.end(), from);
    if (it == m_endsOfAnswer.end())
        return std::nullopt;
    return *it;
}
