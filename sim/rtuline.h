#pragma once

#include "bytearray.h"
#include "framelog.h"
#include "lineend.h"
#include "linepacer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class ModuleBus;
struct ModuleAnswer;

// The modules' RS-485 line, whatever end the tool comes through: it gathers
// the bytes the tool sends into frames the way an RTU slave does, gives them
// to the modules whose rate and parity are the line's, and sends what they
// answer after the module's turnaround, at the pace the end shows, with the
// faults they commit.
class RtuLine : public QObject
{
    Q_OBJECT

public:
    // Time the module takes between the end of a request and its answer.
    static constexpr std::chrono::milliseconds Turnaround{5};
    // RTU ends a frame after 3.5 characters of silence. A pseudo-terminal
    // hands bytes over in bursts and TCP may split a frame, so the silence
    // is never taken as shorter than MinFrameSilence.
    static constexpr double FrameSilenceCharacters = 3.5;
    static constexpr std::chrono::milliseconds MinFrameSilence{5};

    RtuLine(ModuleBus &bus, std::unique_ptr<LineEnd> end, QObject *parent = nullptr);

    // Opens the end; false with a reason when it cannot.
    bool Open(QString &error);
    // What the tool names to reach the line now.
    QString Device() const { return m_end->Device(); }
    // One hex line per frame in and out, on standard error.
    void SetVerbose(bool verbose) { m_log.SetVerbose(verbose); }

signals:
    // After a hang-up, the line is back at the device named.
    void Reopened(const QString &device);
    void ReopenFailed(const QString &error);

private:
    void Receive(const ByteArray &bytes);
    void EndOfFrame();
    void Forget();
    void AdvanceModel();
    QString Mismatch() const;
    std::chrono::microseconds LineCharacterTime() const;
    void Send(const ModuleAnswer &answer, std::chrono::microseconds characterTime);
    void HangUp(std::chrono::milliseconds downtime);
    void ComeBack();
    void Note(const QString &note) const;
    qint64 NowUs() const;

    ModuleBus &m_bus;
    std::unique_ptr<LineEnd> m_end;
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
