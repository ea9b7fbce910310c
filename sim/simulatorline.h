#pragma once

#include "bytearray.h"
#include "framelog.h"
#include "linepacer.h"
#include "ptymaster.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

class ModuleBus;
struct ModuleAnswer;

// The modules' end of the serial line, played on a pseudo-terminal: it
// gathers the bytes the tool sends into frames the way an RTU slave does,
// gives them to the modules whose rate and parity are the tool's, and sends
// what they answer with a real line's turnaround and pace.
class SimulatorLine : public QObject
{
    Q_OBJECT

public:
    // Time the module takes between the end of a request and its answer.
    static constexpr std::chrono::milliseconds Turnaround{5};
    // RTU ends a frame after 3.5 characters of silence. A pseudo-terminal
    // hands bytes over in bursts, so the silence is never taken as shorter
    // than MinFrameSilence.
    static constexpr double FrameSilenceCharacters = 3.5;
    static constexpr std::chrono::milliseconds MinFrameSilence{5};

    explicit SimulatorLine(ModuleBus &bus, QObject *parent = nullptr);

    // Opens the pseudo-terminal pair; false with a reason when it cannot.
    bool Open(QString &error);
    QString DevicePath() const { return m_pty.SlavePath(); }
    // One hex line per frame in and out, on standard error.
    void SetVerbose(bool verbose) { m_log.SetVerbose(verbose); }

signals:
    // After a hang-up, the line is back on a new pseudo-terminal.
    void Reopened(const QString &devicePath);
    void ReopenFailed(const QString &error);

private slots:
    void ReadBytes();
    void EndOfFrame();
    void ComeBack();

private:
    void Listen();
    void AdvanceModel();
    QString Mismatch() const;
    std::chrono::microseconds IncomingCharacterTime() const;
    void Send(const ModuleAnswer &answer, std::chrono::microseconds characterTime);
    void HangUp(std::chrono::milliseconds downtime);
    void Log(const QString &direction, const ByteArray &bytes, const QString &note = QString()) const;
    qint64 NowUs() const;

    ModuleBus &m_bus;
    PtyMaster m_pty;
    std::unique_ptr<QSocketNotifier> m_notifier;
    LinePacer m_pacer;
    QTimer m_frameTimer;
    QTimer m_comeBackTimer;
    QElapsedTimer m_clock;
    ByteArray m_frame;
    // When the last byte received would have finished arriving on a real line.
    qint64 m_receivedUntilUs = 0;
    qint64 m_modelTimeUs = 0;
    FrameLog m_log;
};
