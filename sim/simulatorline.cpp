#include "simulatorline.h"

#include "modulebus.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr qint64 MicrosecondsPerMillisecond = 1000;
constexpr qint64 NanosecondsPerMicrosecond = 1000;
constexpr std::size_t MaxGatheredBytes = 4096;

int roundUpToMs(qint64 micros)
{
    return static_cast<int>(std::max<qint64>(0, (micros + MicrosecondsPerMillisecond - 1) / MicrosecondsPerMillisecond));
}

QString lineText(long rate, char parity)
{
    return QStringLiteral("%1 baud parity %2").arg(rate).arg(QLatin1Char(parity));
}

} // namespace

SimulatorLine::SimulatorLine(ModuleBus &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &SimulatorLine::EndOfFrame);
    m_comeBackTimer.setSingleShot(true);
    connect(&m_comeBackTimer, &QTimer::timeout, this, &SimulatorLine::ComeBack);
    connect(&m_pacer, &LinePacer::BytesLost, this, [this](std::size_t count) {
        Log(QStringLiteral("---"), {}, QStringLiteral("(%1 bytes lost: nobody read them)").arg(count));
    });
    m_clock.start();
}

bool SimulatorLine::Open(QString &error)
{
    if (!m_pty.Open()) {
        error = m_pty.ErrorString();
        return false;
    }
    Listen();
    return true;
}

void SimulatorLine::Listen()
{
    m_frame.clear();
    m_receivedUntilUs = 0;
    m_pacer.SetFd(m_pty.Fd());
    m_notifier = std::make_unique<QSocketNotifier>(m_pty.Fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SimulatorLine::ReadBytes);
}

// Bytes travel at the sender's rate: the frame is complete only when its last
// byte would have arrived on a real line, plus the RTU silence after it.
void SimulatorLine::ReadBytes()
{
    const ByteArray bytes = m_pty.ReadAvailable();
    if (bytes.empty())
        return;
    // Nothing longer than an RTU frame can be one; a babbling master must not
    // make the module hoard its bytes.
    if (m_frame.size() > MaxGatheredBytes)
        m_frame.clear();
    m_frame.insert(m_frame.end(), bytes.begin(), bytes.end());
    const microseconds character = IncomingCharacterTime();
    const qint64 now = NowUs();
    m_receivedUntilUs = std::max(now, m_receivedUntilUs) + character.count() * static_cast<qint64>(bytes.size());
    const auto silence = std::max<qint64>(static_cast<qint64>(character.count() * FrameSilenceCharacters),
                                          microseconds(MinFrameSilence).count());
    m_frameTimer.start(roundUpToMs(m_receivedUntilUs + silence - now));
}

void SimulatorLine::EndOfFrame()
{
    ByteArray frame;
    frame.swap(m_frame);
    AdvanceModel();
    const std::vector<ModuleModel *> hearing = m_bus.Hearing(m_pty.BaudRate(), m_pty.Parity());
    if (hearing.empty()) {
        Log(QStringLiteral("in "), frame, QStringLiteral("(noise: %1)").arg(Mismatch()));
        return;
    }
    // Every module that hears the line is at its rate and parity.
    const microseconds character = hearing.front()->ActiveSettings().CharacterTime();
    const ModuleAnswer answer = ModuleBus::HandleFrame(hearing, frame);
    Log(QStringLiteral("in "), frame, answer.IsSilent() ? QStringLiteral("(no answer)") : QString());
    Send(answer, character);
}

void SimulatorLine::AdvanceModel()
{
    const qint64 now = NowUs();
    const qint64 elapsedMs = (now - m_modelTimeUs) / MicrosecondsPerMillisecond;
    m_bus.Advance(milliseconds(elapsedMs));
    m_modelTimeUs += elapsedMs * MicrosecondsPerMillisecond;
}

// A module hears a frame sent at another rate or parity as garbage: the line
// settings the tool applied to the pseudo-terminal are no module's own.
QString SimulatorLine::Mismatch() const
{
    QStringList settings;
    for (std::size_t i = 0; i < m_bus.Count(); ++i) {
        const ModuleLineSettings &module = m_bus.Module(i).ActiveSettings();
        const QString text = lineText(module.BaudRate(), module.Parity());
        if (!settings.contains(text))
            settings << text;
    }
    return QStringLiteral("line at %1, module at %2")
        .arg(lineText(m_pty.BaudRate(), m_pty.Parity()), settings.join(QStringLiteral(" and ")));
}

microseconds SimulatorLine::IncomingCharacterTime() const
{
    // Bytes take the time of the line's rate in the framing of the modules.
    ModuleLineSettings line = m_bus.Module(0).ActiveSettings();
    const int index = ModuleLineSettings::BaudIndexOf(m_pty.BaudRate());
    if (index >= 0)
        line.BaudIndex = static_cast<std::uint16_t>(index);
    return line.CharacterTime();
}

void SimulatorLine::Send(const ModuleAnswer &answer, microseconds characterTime)
{
    if (answer.HangUp) {
        HangUp(answer.Downtime);
        return;
    }
    microseconds pause = Turnaround;
    for (const ByteArray &piece : answer.Pieces) {
        if (answer.Flood)
            Log(QStringLiteral("out"), {}, QStringLiteral("(flood of %1 bytes)").arg(piece.size()));
        else
            Log(QStringLiteral("out"), piece);
        m_pacer.Queue({piece, answer.Flood ? microseconds(0) : characterTime, pause});
        pause = answer.Gap;
    }
}

// The master side closes as when a cable is pulled; the module comes back on
// a fresh pseudo-terminal, whose path Reopened reports.
void SimulatorLine::HangUp(milliseconds downtime)
{
    Log(QStringLiteral("---"), {}, QStringLiteral("(hang-up for %1 ms)").arg(downtime.count()));
    m_frameTimer.stop();
    m_notifier.reset();
    m_pacer.SetFd(-1);
    m_pty.Close();
    m_comeBackTimer.start(downtime);
}

void SimulatorLine::ComeBack()
{
    QString error;
    if (!Open(error)) {
        emit ReopenFailed(error);
        return;
    }
    emit Reopened(m_pty.SlavePath());
}

void SimulatorLine::Log(const QString &direction, const ByteArray &bytes, const QString &note) const
{
    m_log.Write(direction, bytes, note);
}

qint64 SimulatorLine::NowUs() const
{
    return m_clock.nsecsElapsed() / NanosecondsPerMicrosecond;
}
