#pragma once

#include "calibrationchannel.h"
#include "commissioningworkflow.h"
#include "readingssample.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class ConfigurationReader;
class ReadingsSampler;
class RequestEngine;

// What a calibration is asked to do: the channels with the reference applied
// to each, and the rules for a stable reading and a pass.
struct CalibrationSettings
{
    static constexpr int DefaultSamples = 10;
    static constexpr int FewestSamples = 2;
    static constexpr int MostSamples = 1000;
    // Degrees: the module reads in tenths, so a band of two tenths lets a
    // settled reading flicker by one either way.
    static constexpr double DefaultBand = 0.2;
    static constexpr double DefaultTolerance = 0.2;
    static constexpr double LargestBand = 100.0;
    static constexpr std::chrono::milliseconds DefaultStabilityTimeout = std::chrono::minutes(5);

    struct Point
    {
        int Channel = 1;
        double Reference = 0;
    };

    std::int32_t Station = 1;
    std::vector<Point> Points;
    int Samples = DefaultSamples;
    double Band = DefaultBand;
    double Tolerance = DefaultTolerance;
    std::chrono::milliseconds StabilityTimeout = DefaultStabilityTimeout;
};

// A single-point calibration of a module's channels against references, the
// same whichever front end drives it: read the module's identity and
// offsets; read the channels until each is stable and take its as-found
// mean; compute each new offset and ask for the user's word; write the
// offsets at the module's own station with read-back; read again until stable
// (as left) and judge each channel against the tolerance. A channel that
// cannot go on (an open sensor, a reading that never settles, a correction
// the module cannot hold, a refused write) fails with its reason and the
// others go on. Nothing but offsets is written, and only once confirmed.
class CalibrationRun : public QObject
{
    Q_OBJECT

public:
    enum class Stage {
        Idle,
        Identifying,   // hardware number, input types, offsets
        SettlingAsFound,
        AskingToWrite, // the computed offsets wait for Confirm
        Writing,
        SettlingAsLeft,
    };

    struct Outcome
    {
        enum class Ending {
            Completed,    // every channel ended as passed or failed
            MeasuredOnly, // the offsets were not confirmed: nothing written
            Cancelled,    // at CancelledAt; see the channels' OffsetWritten
            NotStarted,   // Reason says why (station 0, no channel, no answer)
        };
        Ending End = Ending::Completed;
        Stage CancelledAt = Stage::Idle;
        QString Reason;
        // The request error that ended the run early: the port closed or was
        // lost, the search took the line, the module did not answer.
        RequestError LineError = RequestError::None;
        std::int32_t Station = 0;
        std::optional<std::int32_t> HardwareNumber;
        QDateTime Started;
        QDateTime Ended;
        std::vector<CalibrationChannel> Channels;

        bool AllPassed() const;
        // The channels whose offset the module now holds anew.
        std::vector<int> WrittenChannels() const;
    };

    // The offset the module should hold so that it reads the reference:
    // the current one plus the error, in tenths, rounded half to even as the
    // tool rounds every offset; none when the module cannot hold it.
    struct Correction
    {
        std::int32_t Tenths = 0;
        bool Fits = false;
    };
    static Correction NewOffset(std::int32_t currentTenths, double reference, double mean);
    // The samples' spread within the band: the reading has settled.
    static bool Settled(const std::deque<std::int16_t> &tenths, int samples, double band);

    explicit CalibrationRun(RequestEngine *engine, QObject *parent = nullptr);
    ~CalibrationRun() override;

    // The millisecond clock of the readings' schedule (tests set their own).
    void SetTickSource(std::function<std::uint32_t()> source);

    // Starts a run; nothing while one is under way. Settings that make no
    // calibration end it at once (NotStarted).
    void Start(const CalibrationSettings &settings);
    // The answer to ConfirmationRequested: write the computed offsets, or
    // end having measured only.
    void Confirm(bool agreed);
    // Ends the run at its stage: a request on the line is answered first, an
    // offset on the line still gets its read-back; offsets not yet sent are
    // not sent.
    void Cancel();
    bool Running() const { return m_Stage != Stage::Idle; }
    Stage CurrentStage() const { return m_Stage; }
    const CalibrationSettings &Settings() const { return m_Settings; }
    const Outcome &Current() const { return m_Outcome; }

signals:
    void StageChanged(CalibrationRun::Stage stage);
    // Every change of a channel: its state and values so far.
    void ChannelChanged(const CalibrationChannel &channel);
    // Each sample read while settling, for a chart.
    void SampleTaken(const ReadingsSample &sample);
    // Steps done out of all: three a channel (as found, written, as left).
    void Progress(int done, int total);
    // The computed offsets (in the channels, beside the current ones).
    void ConfirmationRequested(const std::vector<CalibrationChannel> &channels);
    void Finished(const CalibrationRun::Outcome &outcome);

private:
    static constexpr int StepsPerChannel = 3;

    QString SettingsProblem(const CalibrationSettings &settings) const;
    void Reader_Finished();
    void StartSettling(Stage stage);
    void Sampler_SampleTaken(const ReadingsSample &sample);
    void Sampler_Stopped(RequestError reason);
    void TakeReading(CalibrationChannel &channel, const ReadingsSample &sample);
    void SettlingTimedOut();
    void SettlingDone();
    void ComputeOffsets();
    void StartWriting();
    void Workflow_FieldWritten(const FieldWriteResult &result);
    void Workflow_Finished(const CommissioningWorkflow::Outcome &outcome);
    void TakeWriteResult(CalibrationChannel &channel, const FieldWriteResult &result);
    void Judge(CalibrationChannel &channel);
    void Fail(CalibrationChannel &channel, const QString &reason);
    void Change(CalibrationChannel &channel, CalibrationChannel::State state);
    void FailUnended(const QString &reason);
    bool Settling(const CalibrationChannel &channel) const;
    bool AnySettling() const;
    bool SettlingNow() const;
    void EmitProgress();
    void SetStage(Stage stage);
    void Finish(Outcome::Ending ending, const QString &reason = {});

    RequestEngine *m_Engine;
    ConfigurationReader *m_Reader;
    ReadingsSampler *m_Sampler;
    CommissioningWorkflow *m_Workflow;
    QTimer m_SettlingTimeout;
    Stage m_Stage = Stage::Idle;
    CalibrationSettings m_Settings;
    Outcome m_Outcome;
    // The latest readings of each channel being settled, newest last.
    std::vector<std::deque<std::int16_t>> m_Recent;
    int m_StepsDone = 0;
    // Cancelled while a request was on the line (reading the offsets,
    // writing them): the run ends when it is answered.
    bool m_Cancelled = false;
};
