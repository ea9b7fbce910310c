#include "rtuline.h"

#include "modulebus.h"
#include "timerwait.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr qint64 MicrosecondsPerMillisecond = 1000;
constexpr qint64 NanosecondsPerMicrosecond = 1000;
// Nothing longer than an RTU frame can be one; a babbling master must not
// make the module hoard its bytes.
constexpr std::size_t MaxGatheredBytes = 4096;

QString lineText(long rate, char parity)
{
    return QStringLiteral("%1 baud parity %2").arg(rate).arg(QLatin1Char(parity));
}

} // namespace

RtuLine::RtuLine(ModuleBus &bus, std::unique_ptr<LineEnd> end, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_end(std::move(end))
    , m_pacer(*m_end)
{
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &RtuLine::EndOfFrame);
    m_comeBackTimer.setSingleShot(true);
    connect(&m_comeBackTimer, &QTimer::timeout, this, &RtuLine::ComeBack);
    connect(m_end.get(), &LineEnd::Received, this, &RtuLine::Receive);
    connect(m_end.get(), &LineEnd::Gone, this, &RtuLine::Forget);
    connect(m_end.get(), &LineEnd::Event, this, &RtuLine::Note);
    connect(&m_pacer, &LinePacer::BytesLost, this, [this](std::size_t count) {
        Note(QStringLiteral("(%1 bytes lost: nobody read them)").arg(count));
    });
    m_clock.start();
}

bool RtuLine::Open(QString &error)
{
    Forget();
    return m_end->Open(error);
}

// Bytes travel at the sender's rate: the frame is complete only when its last
// byte would have arrived on a real line, plus the RTU silence after it. Bytes
// that come through a device server have made that journey already.
void RtuLine::Receive(const ByteArray &bytes)
{
    if (m_frame.size() > MaxGatheredBytes)
        m_frame.clear();
    m_frame.insert(m_frame.end(), bytes.begin(), bytes.end());
    const microseconds character = LineCharacterTime();
    const qint64 now = NowUs();
    const qint64 travel = m_end->ShowsLineTiming() ? character.count() * static_cast<qint64>(bytes.size()) : 0;
    m_receivedUntilUs = std::max(now, m_receivedUntilUs) + travel;
    const auto silence = std::max<qint64>(static_cast<qint64>(character.count() * FrameSilenceCharacters),
                                          microseconds(MinFrameSilence).count());
    m_frameTimer.start(TimerWait(microseconds(m_receivedUntilUs + silence - now)));
}

void RtuLine::EndOfFrame()
{
    ByteArray frame;
    frame.swap(m_frame);
    AdvanceModel();
    const std::vector<ModuleModel *> hearing = m_bus.Hearing(m_end->BaudRate(), m_end->Parity());
    if (hearing.empty()) {
        m_log.Write(QStringLiteral("in "), frame, QStringLiteral("(noise: %1)").arg(Mismatch()));
        return;
    }
    // Every module that hears the line is at its rate and parity.
    const microseconds character = hearing.front()->ActiveSettings().CharacterTime();
    const ModuleAnswer answer = ModuleBus::HandleFrame(hearing, frame);
    m_log.Write(QStringLiteral("in "), frame, answer.IsSilent() ? QStringLiteral("(no answer)") : QString());
    Send(answer, character);
}

// Nothing half received or still to send outlives the tool's side of the line.
void RtuLine::Forget()
{
    m_frameTimer.stop();
    m_frame.clear();
    m_receivedUntilUs = 0;
    m_pacer.Clear();
}

void RtuLine::AdvanceModel()
{
    const qint64 now = NowUs();
    const qint64 elapsedMs = (now - m_modelTimeUs) / MicrosecondsPerMillisecond;
    m_bus.Advance(milliseconds(elapsedMs));
    m_modelTimeUs += elapsedMs * MicrosecondsPerMillisecond;
}

// A module hears a frame sent at another rate or parity as garbage: the line
// settings the tool's side runs at are no module's own.
QString RtuLine::Mismatch() const
{
    QStringList settings;
    for (std::size_t i = 0; i < m_bus.Count(); ++i) {
        const ModuleLineSettings &module = m_bus.Module(i).ActiveSettings();
        const QString text = lineText(module.BaudRate(), module.Parity());
        if (!settings.contains(text))
            settings << text;
    }
    return QStringLiteral("line at %1, module at %2")
        .arg(lineText(m_end->BaudRate(), m_end->Parity()), settings.join(QStringLiteral(" and ")));
}

// Bytes take the time of the line's rate in the framing of the modules.
microseconds RtuLine::LineCharacterTime() const
{
    ModuleLineSettings line = m_bus.Module(0).ActiveSettings();
    const int index = ModuleLineSettings::BaudIndexOf(m_end->BaudRate());
    if (index >= 0)
        line.BaudIndex = static_cast<std::uint16_t>(index);
    return line.CharacterTime();
}

// The answer leaves after the turnaround; a device server hands it on whole,
// a pseudo-terminal byte by byte at the module's rate.
void RtuLine::Send(const ModuleAnswer &answer, microseconds characterTime)
{
    if (answer.HangUp) {
        HangUp(answer.Downtime);
        return;
    }
    const bool paced = m_end->ShowsLineTiming() && !answer.Flood;
    microseconds pause = Turnaround;
    for (const ByteArray &piece : answer.Pieces) {
        if (answer.Flood)
            m_log.Write(QStringLiteral("out"), {}, QStringLiteral("(flood of %1 bytes)").arg(piece.size()));
        else
            m_log.Write(QStringLiteral("out"), piece);
        m_pacer.Queue({piece, paced ? characterTime : microseconds(0), pause});
        pause = answer.Gap;
    }
}

// The end goes as when a cable is pulled or a device server loses power, and
// comes back after the downtime, where Reopened says.
void RtuLine::HangUp(milliseconds downtime)
{
    Note(QStringLiteral("(hang-up for %1 ms)").arg(downtime.count()));
    Forget();
    m_end->Close();
    m_comeBackTimer.start(downtime);
}

void RtuLine::ComeBack()
{
    QString error;
    if (!Open(error)) {
        emit ReopenFailed(error);
        return;
    }
    emit Reopened(m_end->Device());
}

void RtuLine::Note(const QString &note) const
{
    m_log.Write(QStringLiteral("---"), {}, note);
}

qint64 RtuLine::NowUs() const
{
    return m_clock.nsecsElapsed() / NanosecondsPerMicrosecond;
}
