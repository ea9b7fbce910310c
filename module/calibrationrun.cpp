/*
 * Calibrates a module's temperature channels: reads the present offsets, waits for steady
 * readings, computes new offsets, writes them once confirmed, then measures again and judges the
 * remaining error. Signals from the reader, sampler, workflow and a timer drive it, with m_Stage
 * telling which step is under way and a channel's Status whether it still takes part. m_Outcome
 * gathers the results until Finish() hands it out. A signal's handler can call Cancel() or
 * Confirm() at once, so the stage has to be looked at again after raising one.
 */
#include "calibrationrun.h"

#include "configurationreader.h"
#include "readingssampler.h"
#include "rounding.h"
#include "valuepolicy.h"


#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace {

using State = CalibrationChannel::State;
using Ending = CalibrationRun::Outcome::Ending;
using Kind = ConfigurationField::Kind;
using Status = FieldWriteResult::Status;

// A degree typed as 100.05 is 1000.4999… tenths in binary: differences are
// taken to a millionth of a tenth before rounding, so that a half is a half.
constexpr double Snap = 1e6;
// Beyond any offset the module could hold: no rounding or conversion of a
// wild reference is attempted.
constexpr double FarBeyondAnyOffset = 1e6;
// A band or tolerance compared with a difference of tenths: the same
// millionth.
constexpr double Slack = 1e-6;
constexpr std::chrono::milliseconds LongestStabilityTimeout = std::chrono::hours(1);

QString degrees(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}

// Tells how far a channel has come, from 0 to 3, for EmitProgress(). Failed counts 3 like Passed,
// so a channel that fails early does not keep the total from being reached.
int stepsOf(State state)
{
    switch (state) {
    case State::Waiting:
    case State::SettlingAsFound: return 0;
    case State::AsFound: return 1;
    case State::Written:
    case State::SettlingAsLeft: return 2;
    case State::Passed:
    case State::Failed:
    case State::NotWritten: return 3;
    }
    return 0;
}

} // namespace

// ---- Outcome ----

bool CalibrationRun::Outcome::AllPassed() const
{
    // std::all_of is true for an empty list, so emptiness is ruled out first. Completed alone does
    // not mean success: a run whose line failed ends that way too.
    return End == Ending::Completed && !Channels.empty()
           && std::all_of(Channels.begin(), Channels.end(), [](const auto &c) { return c.Status == State::Passed; });
}

// Goes by OffsetWritten, not by Status: a channel that missed its tolerance or was cancelled after
// the write is listed too, because the module took an offset.
std::vector<int> CalibrationRun::Outcome::WrittenChannels() const
{
    std::vector<int> written;
    for (const CalibrationChannel &channel : Channels) {
        if (channel.OffsetWritten)
            written.push_back(channel.Channel);
    }
    return written;
}

// ---- The arithmetic ----

CalibrationRun::Correction CalibrationRun::NewOffset(std::int32_t currentTenths, double reference, double mean)
{
    // The correction adds to the offset already at work in the mean: 5 tenths held, reference
    // 100.00 and mean 99.72 give an error of 2.8 tenths, rounded to 3, so the new offset is 8
    // tenths.
    const double error = (reference - mean) * ValuePolicy::TenthsPerDegree;
    // A NaN compares false with the limit, so it needs its own test; the limit also keeps the cast
    // to int32 in range.
    if (!std::isfinite(error) || std::abs(error) > FarBeyondAnyOffset)
        return {currentTenths, false};
    const auto tenths = currentTenths + static_cast<std::int32_t>(RoundHalfEven(std::round(error * Snap) / Snap));
    return {tenths, ValuePolicy::IsValid(ConfigurationField(Kind::Offset, 1), tenths)};
}

// Compares the highest and lowest of the newest readings. With 1001, 1003, 1002 tenths, three
// samples and a band of 0.2, the difference of 2 tenths is 0.2 °C and counts as settled.
bool CalibrationRun::Settled(const std::deque<std::int16_t> &tenths, int samples, double band)
{
    // A zero count would leave an empty range, whose end iterator would be dereferenced below; a
    // negative one would turn huge in the cast.
    if (samples <= 0 || tenths.size() < static_cast<std::size_t>(samples))
        return false;
    const auto first = tenths.end() - samples;
    const auto [low, high] = std::minmax_element(first, tenths.end());
    return static_cast<double>(*high - *low) / ValuePolicy::TenthsPerDegree <= band + Slack;
}

// ---- The run ----

CalibrationRun::CalibrationRun(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
    , m_Reader(new ConfigurationReader(engine, this))
    , m_Sampler(new ReadingsSampler(engine, this))
    , m_Workflow(new CommissioningWorkflow(engine, this))
{
    m_SettlingTimeout.setObjectName(QStringLiteral("calibrationSettlingTimeout"));
    // The timer is a member with a parent: it is destroyed before the QObject base and so leaves
    // the child list before the base deletes its children.
    m_SettlingTimeout.setParent(this);
    m_SettlingTimeout.setSingleShot(true);
    // Samples are not the monitor's business while settling; a failed
    // request is logged with its frames all the same.
    m_Sampler->SetFramesLogged(false);
    m_Sampler->SetInterval(ReadingsSampler::ShortestInterval);
    connect(m_Reader, &ConfigurationReader::Finished, this, &CalibrationRun::Reader_Finished);
    connect(m_Sampler, &ReadingsSampler::SampleTaken, this, &CalibrationRun::Sampler_SampleTaken);
    connect(m_Sampler, &ReadingsSampler::Stopped, this, &CalibrationRun::Sampler_Stopped);
    connect(m_Workflow, &CommissioningWorkflow::FieldWritten, this, &CalibrationRun::Workflow_FieldWritten);
    connect(m_Workflow, &CommissioningWorkflow::Finished, this, &CalibrationRun::Workflow_Finished);
    connect(&m_SettlingTimeout, &QTimer::timeout, this, &CalibrationRun::SettlingTimedOut);
}

CalibrationRun::~CalibrationRun() = default;

void CalibrationRun::SetTickSource(std::function<std::uint32_t()> source)
{
    m_Sampler->SetTickSource(std::move(source));
}

// Returns the first problem found, or an empty string when the run may start. Later code leans on
// these limits: channel numbers index the sample's arrays, and Samples divides the mean.
QString CalibrationRun::SettingsProblem(const CalibrationSettings &settings) const
{
    if (ValuePolicy::ReachesEveryModule(settings.Station) || !ValuePolicy::IsAddressable(settings.Station))
        return tr("校准只在模块自己的站地址 (%1 到 %2) 进行: 站地址 0 会把偏移值写入线上的每个模块。")
            .arg(ValuePolicy::LowestStation)
            .arg(ValuePolicy::HighestStation);
    if (settings.Points.empty())
        return tr("没有选择通道。");
    std::set<int> channels;
    for (const CalibrationSettings::Point &point : settings.Points) {
        if (point.Channel < 1 || point.Channel > ReadingsSample::ChannelCount || !channels.insert(point.Channel).second)
            return tr("通道 %1 无效或重复。").arg(point.Channel);
        if (!std::isfinite(point.Reference))
            return tr("CH%1 的参考温度无效。").arg(point.Channel);
    }
    if (settings.Samples < CalibrationSettings::FewestSamples || settings.Samples > CalibrationSettings::MostSamples)
        return tr("采样数须为 %1 到 %2。").arg(CalibrationSettings::FewestSamples).arg(CalibrationSettings::MostSamples);
    // The conditions are negated because a NaN makes the comparisons false and is so turned down
    // here.
    if (!(settings.Band >= 0 && settings.Band <= CalibrationSettings::LargestBand) || !(settings.Tolerance >= 0))
        return tr("稳定带和容差须为正数。");
    if (settings.StabilityTimeout <= std::chrono::milliseconds::zero()
        || settings.StabilityTimeout > LongestStabilityTimeout)
        return tr("稳定等待时间须为 1 到 %1 s。")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(LongestStabilityTimeout).count());
    return {};
}

// A call during a run is ignored. Refused settings raise Finished before Start() returns, without
// a StageChanged, since the stage is still Idle.
void CalibrationRun::Start(const CalibrationSettings &settings)
{
    if (Running())
        return;
    m_Settings = settings;
    m_Outcome = Outcome{};
    m_Outcome.Station = settings.Station;
    m_Outcome.Started = QDateTime::currentDateTime();
    m_StepsDone = 0;
    m_Cancelled = false;
    // Filled before the settings are checked, so that Finish() has channels to mark with the
    // reason.
    for (const CalibrationSettings::Point &point : settings.Points) {
        CalibrationChannel channel;
        channel.Channel = point.Channel;
        channel.Reference = point.Reference;
        m_Outcome.Channels.push_back(channel);
    }
    if (const QString problem = SettingsProblem(settings); !problem.isEmpty()) {
        Finish(Ending::NotStarted, problem);
        return;
    }
    SetStage(Stage::Identifying);
    // A StageChanged handler may have called Cancel(). The reader was not started yet, so the flag
    // is the one trace of it, and the read must not begin.
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    m_Reader->Start(settings.Station);
}

// The offsets in the module now are what the corrections add to: a profile's
// or the form's would be guesses.
void CalibrationRun::Reader_Finished()
{
    if (m_Stage != Stage::Identifying)
        return;
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    const ModuleConfiguration &configuration = m_Reader->Configuration();
    const ConfigurationValue &hardware = configuration.HardwareNumber();
    if (!hardware.Present()) {
        if (hardware.Error == RequestError::Cancelled) {
            Finish(Ending::Cancelled);
            return;
        }
        m_Outcome.LineError = hardware.Error;
        Finish(Ending::NotStarted, tr("模块没有给出硬件编号: %1").arg(hardware.MissingText()));
        return;
    }
    m_Outcome.HardwareNumber = hardware.Value;
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        channel.InputType = configuration.InputType(channel.Channel).Value;
        const ConfigurationValue &offset = configuration.Offset(channel.Channel);
        channel.OffsetBefore = offset.Value;
        if (!offset.Present()) {
            // The port closed or the search took the line: no channel can go on.
            if (offset.Error == RequestError::PortClosed || offset.Error == RequestError::SearchRunning)
                m_Outcome.LineError = offset.Error;
            Fail(channel, tr("无法读取当前偏移值: %1").arg(offset.MissingText()));
        } else {
            emit ChannelChanged(channel);
        }
    }
    if (m_Outcome.LineError != RequestError::None) {
        FailUnended(RequestErrorText(m_Outcome.LineError));
        Finish(Ending::Completed, RequestErrorText(m_Outcome.LineError));
        return;
    }
    StartSettling(Stage::SettlingAsFound);
}

// A handler of the signals raised here may cancel the run: each step looks
// whether the run is still at its stage before it goes on.
void CalibrationRun::StartSettling(Stage stage)
{
    SetStage(stage);
    if (m_Stage != stage)
        return;
    // Each round starts with empty windows: readings taken under the old offset must not count
    // towards the as-left mean.
    m_Recent.assign(m_Outcome.Channels.size(), {});
    const State from = stage == Stage::SettlingAsFound ? State::Waiting : State::Written;
    const State to = stage == Stage::SettlingAsFound ? State::SettlingAsFound : State::SettlingAsLeft;
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (channel.Status == from)
            Change(channel, to);
    }
    // Change() raised ChannelChanged, whose handler may have cancelled; starting the timer and
    // sampler now would revive an ended run.
    if (m_Stage != stage)
        return;
    if (!AnySettling()) {
        SettlingDone();
        return;
    }
    m_SettlingTimeout.start(m_Settings.StabilityTimeout);
    m_Sampler->SetStation(m_Settings.Station);
    m_Sampler->Start();
}

void CalibrationRun::Sampler_SampleTaken(const ReadingsSample &sample)
{
    emit SampleTaken(sample);
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (Settling(channel))
            TakeReading(channel, sample);
    }
    // After a cancel from a handler no channel is settling either, so AnySettling() alone would
    // take an ended run for a round that is complete.
    if (SettlingNow() && !AnySettling())
        SettlingDone();
}

// An open sensor reads nothing that a correction could mend; a missing
// reading (a lost answer) is only a gap, and the time-out catches a channel
// that never gets any.
void CalibrationRun::TakeReading(CalibrationChannel &channel, const ReadingsSample &sample)
{
    const int value = channel.Channel - 1;
    const auto index = static_cast<std::size_t>(value);
    // A missing reading returns before the window is touched, so the readings on both sides of a
    // gap count together.
    switch (sample.States[index]) {
    case ReadingsSample::ValueState::OpenSensor: Fail(channel, tr("传感器开路")); return;
    case ReadingsSample::ValueState::Missing: return;
    case ReadingsSample::ValueState::Measured: break;
    }
    // The window goes by position in Channels, not by channel number: with CH3 and CH7 selected,
    // CH7 has window 1. The parameter must therefore refer to an element of that vector, not to a
    // copy.
    std::deque<std::int16_t> &recent = m_Recent[static_cast<std::size_t>(&channel - m_Outcome.Channels.data())];
    recent.push_back(sample.Tenths[index]);
    if (recent.size() > static_cast<std::size_t>(m_Settings.Samples))
        recent.pop_front();
    if (!Settled(recent, m_Settings.Samples, m_Settings.Band))
        return;
    const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
    StableReading reading;
    reading.Samples = m_Settings.Samples;
    // The 0.0 makes the sum a double, so the mean keeps its fraction: 1001, 1003 and 1004 tenths
    // sum to 3008 and print as 100.27 °C.
    reading.Mean = std::accumulate(recent.begin(), recent.end(), 0.0) / reading.Samples / ValuePolicy::TenthsPerDegree;
    reading.Spread = static_cast<double>(*high - *low) / ValuePolicy::TenthsPerDegree;
    reading.Time = sample.Time;
    if (channel.Status == State::SettlingAsFound) {
        channel.AsFound = reading;
        Change(channel, State::AsFound);
    } else {
        channel.AsLeft = reading;
        Judge(channel);
    }
}

// The port closed or the search took the line: no channel can go on.
void CalibrationRun::Sampler_Stopped(RequestError reason)
{
    // Stopped first: SettlingTimedOut() has no stage check of its own and would act on the ended
    // run.
    m_SettlingTimeout.stop();
    m_Outcome.LineError = reason;
    FailUnended(RequestErrorText(reason));
    Finish(Ending::Completed, RequestErrorText(reason));
}

// Fails the channels that are still unsteady and goes on with those that settled, so that one
// drifting channel does not cost the others their calibration.
void CalibrationRun::SettlingTimedOut()
{
    const auto seconds = std::chrono::duration<double>(m_Settings.StabilityTimeout).count();
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (!Settling(channel))
            continue;
        const auto &recent = m_Recent[static_cast<std::size_t>(&channel - m_Outcome.Channels.data())];
        // An empty window has no highest or lowest reading to dereference below, so it gets its
        // own sentence.
        if (recent.empty()) {
            Fail(channel, tr("%1 s 内没有读数").arg(seconds));
            continue;
        }
        const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
        Fail(channel, tr("读数在 %1 s 内未稳定: 最近 %2 个读数相差 %3 °C, 稳定带 %4 °C")
                          .arg(seconds)
                          .arg(recent.size())
                          .arg(degrees(static_cast<double>(*high - *low) / ValuePolicy::TenthsPerDegree, 1))
                          .arg(degrees(m_Settings.Band)));
    }
    SettlingDone();
}

// Ends a settling round, whether by steady readings or by the time-out. The as-left round finishes
// the run; the as-found round goes on to the offsets and the question to the user.
void CalibrationRun::SettlingDone()
{
    m_SettlingTimeout.stop();
    m_Sampler->Stop();
    if (m_Stage == Stage::SettlingAsLeft) {
        Finish(Ending::Completed);
        return;
    }
    ComputeOffsets();
    // ComputeOffsets() raises signals; a cancel from one of their handlers has set the stage to
    // Idle.
    if (!SettlingNow())
        return;
    std::vector<CalibrationChannel> computed;
    std::copy_if(m_Outcome.Channels.begin(), m_Outcome.Channels.end(), std::back_inserter(computed),
                 [](const CalibrationChannel &channel) { return channel.Status == State::AsFound; });
    if (computed.empty()) {
        Finish(Ending::Completed);
        return;
    }
    // The stage has to be set before the question goes out, because Confirm() ignores an answer in
    // another stage.
    SetStage(Stage::AskingToWrite);
    if (m_Stage != Stage::AskingToWrite)
        return;
    // The answer may come from within: nothing follows the signal.
    emit ConfirmationRequested(m_Outcome.Channels);
}

void CalibrationRun::ComputeOffsets()
{
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (channel.Status != State::AsFound)
            continue;
        // Both optionals hold values here: a channel whose offset could not be read failed in
        // Reader_Finished(), and AsFound is filled before the status changes to it.
        const Correction correction = NewOffset(*channel.OffsetBefore, channel.Reference, channel.AsFound->Mean);
        if (!correction.Fits) {
            Fail(channel, tr("所需偏移值 %1 °C 超出模块的范围 %2, 未写入")
                              .arg(degrees(static_cast<double>(correction.Tenths) / ValuePolicy::TenthsPerDegree, 1),
                                   ValuePolicy::ValidText(Kind::Offset)));
            continue;
        }
        channel.OffsetAfter = correction.Tenths;
        emit ChannelChanged(channel);
    }
}

// A second answer, or one after a cancel, finds another stage and does nothing. When the user
// declines, the computed OffsetAfter stays in the channel, so the record shows what would have
// been written.
void CalibrationRun::Confirm(bool agreed)
{
    if (m_Stage != Stage::AskingToWrite)
        return;
    if (agreed) {
        StartWriting();
        return;
    }
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (channel.Status == State::AsFound)
            Change(channel, State::NotWritten);
    }
    Finish(Ending::MeasuredOnly);
}

// Written at the module's own station with read-back, through the same
// workflow as every configuration write; an unchanged offset is not written.
void CalibrationRun::StartWriting()
{
    SetStage(Stage::Writing);
    // A Cancel() from a StageChanged handler came before the workflow was started, so the flag has
    // to stop the run before a write goes out.
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    ModuleConfiguration offsets;
    bool anyToWrite = false;
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (channel.Status != State::AsFound)
            continue;
        // An offset that is already right skips the write but still takes Written, so that the
        // channel joins the as-left round; OffsetWritten is left alone.
        if (channel.OffsetAfter == channel.OffsetBefore) {
            Change(channel, State::Written);
            continue;
        }
        offsets.Set(ConfigurationField(Kind::Offset, channel.Channel), *channel.OffsetAfter);
        anyToWrite = true;
    }
    if (!anyToWrite) {
        StartSettling(Stage::SettlingAsLeft);
        return;
    }
    m_Workflow->Start(m_Settings.Station, offsets, ConfigurationWriter::Group::Offsets);
}

// Each offset's result as it comes, so that a window shows it at once and a
// cancel in between knows what was written.
void CalibrationRun::Workflow_FieldWritten(const FieldWriteResult &result)
{
    if (result.Outcome == Status::NotInConfiguration)
        return;
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        // The status test keeps a result from counting twice: Workflow_Finished() passes the
        // results again, and a channel that was written or failed is no longer AsFound.
        if (channel.Channel == result.Field.Channel() && channel.Status == State::AsFound)
            TakeWriteResult(channel, result);
    }
}

void CalibrationRun::Workflow_Finished(const CommissioningWorkflow::Outcome &outcome)
{
    for (const FieldWriteResult &result : outcome.Results)
        Workflow_FieldWritten(result);
    if (m_Cancelled || outcome.End == CommissioningWorkflow::Outcome::Ending::Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    StartSettling(Stage::SettlingAsLeft);
}

// The write's echo is the module's word that it took the offset, even when
// its read-back is lost; a read-back of another value is what it holds.
void CalibrationRun::TakeWriteResult(CalibrationChannel &channel, const FieldWriteResult &result)
{
    const QString sentence = result.Field.Label() + QStringLiteral(": ") + result.Text();
    switch (result.Outcome) {
    case Status::Confirmed:
    case Status::NotConfirmed:
        channel.OffsetWritten = true;
        Change(channel, State::Written);
        return;
    case Status::ReadBackDiffers:
        // With 5 tenths before, 8 computed and 6 read back, OffsetAfter becomes 6: the record
        // shows what the module holds, not what was sent.
        channel.OffsetWritten = true;
        channel.OffsetAfter = result.ReadBack;
        Fail(channel, sentence);
        return;
    case Status::Refused:
        // Back to the old value, so that the record shows no change and the printed table adds no
        // star.
        channel.OffsetAfter = channel.OffsetBefore;
        Fail(channel, sentence);
        return;
    case Status::NotSent:
        channel.OffsetAfter = channel.OffsetBefore;
        return;
    default:
        // No answer to the write: whether the module took it is not known.
        channel.OffsetAfter.reset();
        Fail(channel, sentence);
        return;
    }
}

void CalibrationRun::Judge(CalibrationChannel &channel)
{
    // TakeReading() fills AsLeft just before the call, so the error has a value. Slack lets a
    // value on the limit pass: with a tolerance of 0.2, 100.0 minus 99.8 is 0.2000000000000028 in
    // binary.
    const double error = *channel.AsLeftError();
    if (std::abs(error) <= m_Settings.Tolerance + Slack) {
        Change(channel, State::Passed);
        return;
    }
    Fail(channel, tr("校准后误差 %1 °C 超出容差 ±%2 °C").arg(degrees(error), degrees(m_Settings.Tolerance)));
}

// Ends the run at once while settling or asking. While identifying or writing it sets the flag and
// passes the cancel on; the run then ends when the reader or workflow reports, so that writes
// already made are still recorded.
void CalibrationRun::Cancel()
{
    switch (m_Stage) {
    case Stage::Idle: return;
    case Stage::Identifying:
        m_Cancelled = true;
        if (m_Reader->Running())
            m_Reader->Cancel();
        return;
    case Stage::Writing:
        m_Cancelled = true;
        m_Workflow->Cancel();
        return;
    case Stage::SettlingAsFound:
    case Stage::SettlingAsLeft:
        m_SettlingTimeout.stop();
        // The sample on the line ends unseen; nothing is written meanwhile.
        m_Sampler->Stop();
        Finish(Ending::Cancelled);
        return;
    case Stage::AskingToWrite: Finish(Ending::Cancelled); return;
    }
}

// ---- Helpers ----

void CalibrationRun::Fail(CalibrationChannel &channel, const QString &reason)
{
    // Set before Change(), whose signal carries the channel with its reason to the listeners.
    channel.Reason = reason;
    Change(channel, State::Failed);
}

// The one place that sets Status, so that the signal and the progress follow each change. A
// listener may cancel from within, so a caller that goes on has to look at the stage afterwards.
void CalibrationRun::Change(CalibrationChannel &channel, State state)
{
    channel.Status = state;
    emit ChannelChanged(channel);
    EmitProgress();
}

void CalibrationRun::FailUnended(const QString &reason)
{
    for (CalibrationChannel &channel : m_Outcome.Channels) {
        if (!channel.Ended())
            Fail(channel, reason);
    }
}

bool CalibrationRun::Settling(const CalibrationChannel &channel) const
{
    return channel.Status == State::SettlingAsFound || channel.Status == State::SettlingAsLeft;
}

bool CalibrationRun::SettlingNow() const
{
    return m_Stage == Stage::SettlingAsFound || m_Stage == Stage::SettlingAsLeft;
}

bool CalibrationRun::AnySettling() const
{
    return std::any_of(m_Outcome.Channels.begin(), m_Outcome.Channels.end(),
                       [this](const CalibrationChannel &channel) { return Settling(channel); });
}

// Counts anew from the statuses: one channel passed and one at AsFound give 3 + 1 = 4. A change
// that earns no step, such as Waiting to SettlingAsFound, raises no signal.
void CalibrationRun::EmitProgress()
{
    int done = 0;
    for (const CalibrationChannel &channel : m_Outcome.Channels)
        done += stepsOf(channel.Status);
    if (done == m_StepsDone)
        return;
    m_StepsDone = done;
    emit Progress(done, StepsPerChannel * static_cast<int>(m_Outcome.Channels.size()));
}

void CalibrationRun::SetStage(Stage stage)
{
    if (m_Stage == stage)
        return;
    m_Stage = stage;
    emit StageChanged(stage);
}

// Cancelled and NotStarted fail the open channels here; Completed and MeasuredOnly rely on the
// caller to have ended them. The timer and sampler are not stopped here, so a caller in a settling
// stage has to do that first.
void CalibrationRun::Finish(Ending ending, const QString &reason)
{
    if (ending == Ending::Cancelled) {
        // Taken before SetStage() resets the stage to Idle, or the place of the cancel would be
        // lost.
        m_Outcome.CancelledAt = m_Stage;
        FailUnended(tr("已取消"));
    } else if (ending == Ending::NotStarted) {
        FailUnended(reason);
    }
    m_Outcome.End = ending;
    m_Outcome.Reason = reason;
    m_Outcome.Ended = QDateTime::currentDateTime();
    // The outcome is filled in and the stage is Idle before Finished goes out, so a handler finds
    // the run over and its result whole.
    SetStage(Stage::Idle);
    emit Finished(m_Outcome);
}
