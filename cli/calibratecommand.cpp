/*
 * Turns the calibrate options into CalibrationSettings, carries out one CalibrationRun over an
 * opened line and reports the outcome. ReadOptions must come first: it fills the invocation and
 * returns the first refusal as a sentence, empty when the arguments hold. Run works from that
 * invocation alone, and prints the table, writes the records and settles the exit status in that
 * order. Application stands before both, when there is no parser yet, so it looks through the raw
 * arguments itself.
 */
#include "calibratecommand.h"

#include "calibrationrecord.h"
#include "calibrationrun.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "interruption.h"
#include "moduleline.h"
#include "pdfmodule.h"
#include "secondstext.h"
#include "valuepolicy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace std::chrono;
using State = CalibrationChannel::State;
using Ending = CalibrationRun::Outcome::Ending;

// Channels are numbered from 1. The help of --channels and the refusal in readPoints spell out 10
// as text, so they have to follow if the count changes.
constexpr int FirstChannel = 1;
constexpr int LastChannel = ModuleRegisters::ChannelCount;
// The bounds of --wait, 1 to 3600 seconds. The help text repeats them in words and does not follow
// these constants.
constexpr milliseconds ShortestWait = seconds(1);
constexpr milliseconds LongestWait = hours(1);
// Application searches the raw arguments for this name. It must stay the same as the name given to
// PdfOption below, or a PDF would be asked for under an application object without fonts.
const QString PdfOptionName = QStringLiteral("pdf");

// Without a value name the option is a plain flag, read with isSet; with one it consumes a value.
// The texts are read as Latin-1, so they must stay within it.
QCommandLineOption option(const char *name, const char *description, const char *valueName = nullptr)
{
    return valueName ? QCommandLineOption(QLatin1String(name), QLatin1String(description), QLatin1String(valueName))
                     : QCommandLineOption(QLatin1String(name), QLatin1String(description));
}

// Required although it is written as an option: there is no default, and readPoints refuses the
// command without it.
const QCommandLineOption ReferenceOption = option(
    "reference", "Reference temperature in degrees: one for every channel, or one per channel of --channels in "
                 "its order.", "T[,T...]");
const QCommandLineOption ChannelsOption = option("channels", "Channels to calibrate: 1,3,5 or 1-4 (default 1-10).", "LIST");
const QCommandLineOption SamplesOption = option("samples", "Samples whose spread proves a reading stable and whose "
                                                           "mean is taken (default 10, 2 to 1000).", "N");
const QCommandLineOption BandOption = option("band", "Stability band: the largest spread of those samples, in "
                                                     "degrees (default 0.2).", "B");
const QCommandLineOption ToleranceOption = option("tolerance", "Largest as-left error that passes, in degrees "
                                                               "(default 0.2).", "T");
const QCommandLineOption WaitOption = option("wait", "Seconds to wait for a stable reading, 1 to 3600 (default 300).", "S");
const QCommandLineOption RecordOption = option("record", "Append the calibration record (CSV) to FILE.", "FILE.csv");
const QCommandLineOption PdfOption = option("pdf", "Write the printable record to FILE.", "FILE.pdf");
const QCommandLineOption TechnicianOption = option("technician", "The technician's name, for the record.", "NAME");
const QCommandLineOption InstrumentOption = option("instrument", "The reference instrument, for the record.", "TEXT");
const QCommandLineOption ConfirmCalibrationOption = option(
    "confirm", "Write the computed offsets (at the module's own station, each read back) and check again; without "
               "it nothing is written.");

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// "1,3,5", "1-4", "2,5-7": each channel once, in the order given.
std::optional<std::vector<int>> channelList(const QString &text)
{
    std::vector<int> channels;
    // Splitting keeps empty parts, so an empty list, "1,,3" and a trailing comma each yield a part
    // that is no number and refuse the whole list.
    for (const QString &part : text.split(u',')) {
        const QStringList ends = part.trimmed().split(u'-');
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends.value(0).toInt(&firstOk);
        // A single number is a range of one: "3" gives first = last = 3, and lastOk takes over
        // firstOk. "1-2-3" also lands in the second branch, which is why the size is checked again
        // below.
        const int last = ends.size() == 2 ? ends[1].toInt(&lastOk) : (lastOk = firstOk, first);
        // Checked before the loop, so only real channel numbers are expanded. A backward range
        // such as "4-1" is refused instead of quietly giving no channel.
        if (!firstOk || !lastOk || ends.size() > 2 || first < FirstChannel || last > LastChannel || first > last)
            return std::nullopt;
        for (int channel = first; channel <= last; ++channel) {
            // A repeat refuses the list rather than being dropped: "1-3,2" fails at the second 2.
            // Dropping it would shift the pairing with the temperatures of --reference.
            if (std::find(channels.begin(), channels.end(), channel) != channels.end())
                return std::nullopt;
            channels.push_back(channel);
        }
    }
    return channels;
}

// Builds one point per channel, and returns a sentence on refusal or an empty string. Points is
// appended to, not replaced, so it has to be empty on entry; it is touched only after every check
// has passed.
QString readPoints(const QCommandLineParser &parser, CalibrationSettings &settings)
{
    std::vector<int> channels;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        channels.push_back(channel);
    if (parser.isSet(ChannelsOption)) {
        const auto listed = channelList(parser.value(ChannelsOption));
        if (!listed)
            return QCoreApplication::translate("CalibrateCommand", "--channels: '%1' is not a list of channels 1 to 10, each once (1,3,5 or 1-4).")
                .arg(parser.value(ChannelsOption));
        channels = *listed;
    }
    if (!parser.isSet(ReferenceOption))
        return QCoreApplication::translate("CalibrateCommand", "calibrate needs --reference: the temperature the reference applies, in degrees.");
    std::vector<double> references;
    for (const QString &text : parser.value(ReferenceOption).split(u',')) {
        const auto reference = number(text);
        if (!reference)
            return QCoreApplication::translate("CalibrateCommand", "--reference: '%1' is not a temperature in degrees.").arg(text);
        references.push_back(*reference);
    }
    // Either one temperature serves all channels or the counts must agree: four channels with two
    // temperatures are refused, since nothing tells which channel each belongs to.
    if (references.size() != 1 && references.size() != channels.size())
        return QCoreApplication::translate("CalibrateCommand", "--reference: %1 temperatures for %2 channels; give one for all or one per channel.")
            .arg(references.size())
            .arg(channels.size());
    // Pairs by position, not by channel number: --channels 3,1 with --reference 100,50 puts CH3 at
    // 100 and CH1 at 50.
    for (std::size_t k = 0; k < channels.size(); ++k)
        settings.Points.push_back({channels[k], references.size() == 1 ? references[0] : references[k]});
    return {};
}

// An option that is not given leaves its field as CalibrationSettings had it, so the defaults live
// there. A refused --samples value is already stored when the sentence is returned: the settings
// count only if the result is empty.
QString readRules(const QCommandLineParser &parser, CalibrationSettings &settings)
{
    if (parser.isSet(SamplesOption)) {
        bool ok = false;
        settings.Samples = parser.value(SamplesOption).trimmed().toInt(&ok);
        if (!ok || settings.Samples < CalibrationSettings::FewestSamples || settings.Samples > CalibrationSettings::MostSamples)
            return QCoreApplication::translate("CalibrateCommand", "--samples: '%1' is not %2 to %3.")
                .arg(parser.value(SamplesOption))
                .arg(CalibrationSettings::FewestSamples)
                .arg(CalibrationSettings::MostSamples);
    }
    // Band and tolerance share one rule, 0 to LargestBand with both ends allowed, so each option
    // is paired with the address of the field it fills.
    for (const auto &[o, target] : {std::pair{&BandOption, &settings.Band}, std::pair{&ToleranceOption, &settings.Tolerance}}) {
        if (!parser.isSet(*o))
            continue;
        const auto value = number(parser.value(*o));
        if (!value || *value < 0 || *value > CalibrationSettings::LargestBand)
            return QCoreApplication::translate("CalibrateCommand", "--%1: '%2' is not 0 to %3 degrees.")
                .arg(o->names().first(), parser.value(*o))
                .arg(CalibrationSettings::LargestBand);
        *target = *value;
    }
    if (parser.isSet(WaitOption)) {
        const QString wait = parser.value(WaitOption);
        const auto span = SecondsText::Parse(wait, ShortestWait, LongestWait);
        if (!span)
            return SecondsText::Refusal(QStringLiteral("--wait"), wait, ShortestWait, LongestWait);
        settings.StabilityTimeout = *span;
    }
    return {};
}

QString channelNames(const std::vector<int> &channels)
{
    QStringList names;
    for (int channel : channels)
        names << QStringLiteral("CH%1").arg(channel);
    return names.join(QStringLiteral(", "));
}

// One row per channel, including channels that never got a reading. The cells of AddRow are
// matched to the headings by position, so a new column has to be added at the same place in both
// lists.
OutputTable resultTable(const CalibrationRun::Outcome &outcome)
{
    OutputTable table({QStringLiteral("channel"), QStringLiteral("reference"), QStringLiteral("as_found"),
                       QStringLiteral("spread"), QStringLiteral("error"), QStringLiteral("offset_before"),
                       QStringLiteral("offset_after"), QStringLiteral("written"), QStringLiteral("as_left"),
                       QStringLiteral("as_left_error"), QStringLiteral("result"), QStringLiteral("reason")});
    // A value that was not obtained becomes an invalid QVariant and not 0, which would read as a
    // measured zero.
    const auto value = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
    // Offsets are whole tenths of a degree. The cast comes before the division to keep the
    // fraction: 15 tenths give 1.5, where integer division would give 1.
    const auto offset = [](std::optional<std::int32_t> tenths) {
        return tenths ? QVariant(static_cast<double>(*tenths) / ValuePolicy::TenthsPerDegree) : QVariant();
    };
    for (const CalibrationChannel &c : outcome.Channels) {
        table.AddRow({QStringLiteral("CH%1").arg(c.Channel), c.Reference,
                      value(c.AsFound ? std::optional<double>(c.AsFound->Mean) : std::nullopt),
                      value(c.AsFound ? std::optional<double>(c.AsFound->Spread) : std::nullopt),
                      value(c.AsFoundError()), offset(c.OffsetBefore), offset(c.OffsetAfter),
                      c.OffsetWritten ? QStringLiteral("yes") : QStringLiteral("no"),
                      value(c.AsLeft ? std::optional<double>(c.AsLeft->Mean) : std::nullopt), value(c.AsLeftError()),
                      CalibrationRecord::ResultName(c), c.Reason});
    }
    return table;
}

// The two records are independent: a CSV that fails is reported and the PDF is still tried. The
// result is true when no requested record failed, thus also when none was requested.
bool writeRecords(const Invocation &invocation, const CalibrationRun::Outcome &outcome,
                  const std::optional<PdfModule> &pdf)
{
    QString error;
    bool written = true;
    if (!invocation.RecordPath.isEmpty()) {
        CalibrationRecord record;
        if (!record.Write(invocation.RecordPath, outcome, invocation.Calibration, invocation.Witness, &error)) {
            Console::Tell(error);
            written = false;
        }
    }
    // A loaded module doubles as the sign that a PDF was asked for, as Run loads it only for a
    // path that is not empty.
    if (pdf && !pdf->Write(invocation.PdfPath, outcome, invocation.Calibration, invocation.Witness, &error)) {
        Console::Tell(error);
        written = false;
    }
    return written;
}

// After a cancel the user must know what the module holds now.
QString cancelledText(const CalibrationRun::Outcome &outcome)
{
    const std::vector<int> written = outcome.WrittenChannels();
    if (written.empty())
        return QCoreApplication::translate("CalibrateCommand", "Calibration cancelled; no offset was written.");
    return QCoreApplication::translate("CalibrateCommand", "Calibration cancelled; offsets written: %1.")
        .arg(channelNames(written));
}

// The order of the checks decides which cause is reported: the line first, then a run that never
// started, then the channels.
int exitStatusOf(const CalibrationRun::Outcome &outcome)
{
    // A port that closed under the run is the port's fault, as for every
    // command.
    if (outcome.LineError != RequestError::None)
        return EnglishText::ExitStatusOf(outcome.LineError);
    // Must precede all_of, which is true for an empty list and would let a run without channels
    // count as done.
    if (outcome.End == Ending::NotStarted)
        return ExitStatus::ModuleFailed;
    // NotWritten counts as good beside Passed, so offsets that were only computed do not make the
    // command fail. Any other state of a single channel does.
    const bool allGood = std::all_of(outcome.Channels.begin(), outcome.Channels.end(), [](const CalibrationChannel &c) {
        return c.Status == State::Passed || c.Status == State::NotWritten;
    });
    return allGood && outcome.End != Ending::Cancelled ? ExitStatus::Done : ExitStatus::ModuleFailed;
}

void showProgress(const CalibrationChannel &channel)
{
    Console::Progress(QStringLiteral("CH%1: %2").arg(channel.Channel).arg(CalibrationChannel::StateText(channel.Status)));
}

} // namespace

// The parser finds values only for options it was given, so each option read in ReadOptions has to
// be in this list.
QList<QCommandLineOption> CalibrateCommand::Options()
{
    return {ReferenceOption,  ChannelsOption, SamplesOption,    BandOption,       ToleranceOption,
            WaitOption,       RecordOption,   PdfOption,        TechnicianOption, InstrumentOption,
            ConfirmCalibrationOption};
}

// invocation.Line must be filled in before this call, because the station is taken from it. Apart
// from the station refusal, the remaining fields are set even when an error is returned, and the
// first error found is the one reported.
QString CalibrateCommand::ReadOptions(const QCommandLineParser &parser, Invocation &invocation)
{
    CalibrationSettings &settings = invocation.Calibration;
    settings.Station = invocation.Line.Station;
    if (ValuePolicy::ReachesEveryModule(settings.Station))
        return QCoreApplication::translate("CalibrateCommand", "calibrate: --station 0 would write every module's offsets; give the module's own station.");
    QString error = readPoints(parser, settings);
    if (error.isEmpty())
        error = readRules(parser, settings);
    invocation.RecordPath = parser.value(RecordOption);
    invocation.PdfPath = parser.value(PdfOption);
    // Run and writeRecords take an empty path to mean that no record was asked for. Without this
    // check an explicit --record= would calibrate and silently leave no record.
    if (error.isEmpty() && parser.isSet(RecordOption) && invocation.RecordPath.isEmpty())
        error = QCoreApplication::translate("CalibrateCommand", "--record: the file name is empty.");
    if (error.isEmpty() && parser.isSet(PdfOption) && invocation.PdfPath.isEmpty())
        error = QCoreApplication::translate("CalibrateCommand", "--pdf: the file name is empty.");
    invocation.Witness = {parser.value(TechnicianOption), parser.value(InstrumentOption)};
    invocation.Confirmed = parser.isSet(ConfirmCalibrationOption);
    return error;
}

// The application object refers to argc and argv for its whole life, so both must outlive what is
// returned.
std::unique_ptr<QCoreApplication> CalibrateCommand::Application(int &argc, char **argv)
{
    // This test also guards the scan below: argv + 2 is formed only when argc is at least 2, and
    // with exactly 2 the range is empty.
    const bool calibrate = argc > 1 && std::strcmp(argv[1], "calibrate") == 0;
    // The parser takes single-dash words as long options: -pdf is --pdf.
    const bool pdfAsked = calibrate && std::any_of(argv + 2, argv + argc, [](const char *a) {
                              // Cuts a value joined with an equals sign: "--pdf=out.pdf" is
                              // compared as "--pdf".
                              const QString word = QString::fromLocal8Bit(a).section(u'=', 0, 0);
                              return word == QStringLiteral("--") + PdfOptionName || word == u'-' + PdfOptionName;
                          });
    // Without the module the plain object serves: Run says what is missing
    // before anything is measured.
    const std::optional<PdfModule> pdf = pdfAsked ? PdfModule::Load() : std::nullopt;
    return pdf ? pdf->MakeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
}

int CalibrateCommand::Run(const Invocation &invocation)
{
    // Caught before anything is sent: Ctrl+C at any moment ends the run at
    // the request on the line and says which offsets were written.
    Interruption interruption;
    // A record that could not be written would be found missing only after
    // the whole calibration: the PDF writer is made sure of first.
    std::optional<PdfModule> pdf;
    // Loaded again although Application may have done so, this time keeping the error for the
    // user. It stands before the port is opened, so a missing module costs no measurement.
    if (!invocation.PdfPath.isEmpty()) {
        QString error;
        pdf = PdfModule::Load(&error);
        if (!pdf) {
            Console::Tell(error);
            return ExitStatus::BadUsage;
        }
    }
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    CalibrationRun run(line.Engine());
    QObject::connect(&run, &CalibrationRun::ChannelChanged, &showProgress);
    // The run asks before it writes, and the answer is given at once from --confirm. The handler
    // has to answer in both cases: false is what leads to a measurement without writing.
    QObject::connect(&run, &CalibrationRun::ConfirmationRequested, &run,
                     [&](const std::vector<CalibrationChannel> &) { run.Confirm(invocation.Confirmed); });
    interruption.SetCancel([&run] { run.Cancel(); });
    // Start is handed over instead of being called here, which lets the wait for Finished be set
    // up before the run can emit it.
    ModuleLine::RunUntil(&run, &CalibrationRun::Finished, [&] { run.Start(invocation.Calibration); });
    const CalibrationRun::Outcome outcome = run.Current();
    // Ends the progress line before the table is printed, or on a terminal the table would begin
    // on that line.
    Console::FinishProgress();

    // Nothing was measured, so there is neither a table nor a record, only the reason.
    if (outcome.End == Ending::NotStarted) {
        Console::Tell(outcome.Reason);
        return exitStatusOf(outcome);
    }
    Console::Print(resultTable(outcome), invocation.Format);
    // After Ctrl+C the cancel sentence is left to interruption.Tell below, so that it is not told
    // twice.
    if (outcome.End == Ending::Cancelled && !interruption.Happened())
        Console::Tell(cancelledText(outcome));
    else if (!outcome.Reason.isEmpty())
        Console::Tell(outcome.Reason);
    if (outcome.End == Ending::MeasuredOnly)
        Console::Tell(QCoreApplication::translate("CalibrateCommand", "Nothing was written; --confirm writes the offsets shown."));
    // Records are written after a cancelled or failed run too, and before the return for an
    // interruption, so they show what was done up to then.
    const bool recorded = writeRecords(invocation, outcome, pdf);
    if (interruption.Happened())
        return interruption.Tell(cancelledText(outcome));
    const int status = exitStatusOf(outcome);
    // A record that failed only turns success into Failed; a status that already tells of the port
    // or the module is kept.
    return status == ExitStatus::Done && !recorded ? ExitStatus::Failed : status;
}
