/*
 * Turns the program's arguments into a CommandLine value that says what to open, log or print, or
 * carries one sentence on why they were refused. Parse stops at the first thing that settles the
 * answer: a syntax error, help, version, a stray argument, then the options themselves. A run with
 * --log but no --station leaves Parse without a station, so TakeRememberedStation must follow
 * before Readings is used. AnsweredWithoutWindows then tells the caller whether it may print and
 * exit at once.
 */
#include "commandline.h"

#include "appinfo.h"
#include "modulelists.h"
#include "readingssampler.h"
#include "secondstext.h"
#include "valuepolicy.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {


const QCommandLineOption LogOption(QStringLiteral("log"), QStringLiteral("Start continuous readings logged to FILE (appended to)."),
                                   QStringLiteral("FILE"));
const QCommandLineOption OpenOption(QStringLiteral("open"),
                                    QStringLiteral("Show the saved readings log FILE, read-only (repeatable)."),
                                    QStringLiteral("FILE"));
const QCommandLineOption PortOption(QStringLiteral("port"), QStringLiteral("Port number as listed (COM number), with --log."),
                                    QStringLiteral("N"));
const QCommandLineOption BaudOption(QStringLiteral("baud"), QStringLiteral("Line rate, with --log."),
                                    QStringLiteral("RATE"));
const QCommandLineOption StationOption(QStringLiteral("station"),
                                       QStringLiteral("Station address 0-247, or several on one line: 1,3,17 (default: the station of the window's last readings)."),
                                       QStringLiteral("S"));
const QCommandLineOption IntervalOption(QStringLiteral("interval"),
                                        QStringLiteral("Seconds between samples, 0.1 to 3600 (default 1)."),
                                        QStringLiteral("SECONDS"));

// Shared by Parse and HelpText, so the help lists the same options that parsing accepts.
void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("HTX7520 configuration and test tool."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({OpenOption, LogOption, PortOption, BaudOption, StationOption, IntervalOption});
}

// Empty text, a fraction such as 12.5 and a number too large for int all give nullopt, so callers
// need only one test.
std::optional<std::int32_t> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

// "3" or "COM3", as the port list names it.
std::optional<std::int32_t> portNumber(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        text.remove(0, 3);
    // The prefix is gone by now: "com3" gives 3, while "COM0" and "COM-1" parse as numbers and
    // fail the test for a positive port.
    const auto port = wholeNumber(text);
    return port && *port > 0 ? port : std::nullopt;
}

// Returns the first complaint, or an empty string on success. After a complaint, readings may be
// half filled and must be dropped.
QString readingsError(const QCommandLineParser &parser, UnattendedReadings &readings)
{
    readings.LogPath = parser.value(LogOption);
    if (!parser.isSet(PortOption) || !parser.isSet(BaudOption))
        return QStringLiteral("--log needs --port and --baud.");
    const auto port = portNumber(parser.value(PortOption));
    if (!port)
        return QStringLiteral("--port: '%1' is no port number.").arg(parser.value(PortOption));
    readings.Port = *port;
    const auto baud = wholeNumber(parser.value(BaudOption));
    const auto &rates = ModuleLists::BaudRates;
    if (!baud || std::find(rates.begin(), rates.end(), *baud) == rates.end())
        return QStringLiteral("--baud: '%1' is not one of the module's rates.").arg(parser.value(BaudOption));
    readings.Baud = *baud;
    // Without the option Station stays as it was, which TakeRememberedStation later looks at.
    if (parser.isSet(StationOption)) {
        QString refusal;
        const auto stations = ReadingsSampler::ParseStations(parser.value(StationOption), &refusal);
        if (!stations)
            return QStringLiteral("--station: '%1' is not 0 to %2, nor a list of %3 at most of 1 to %2.")
                .arg(parser.value(StationOption))
                .arg(ValuePolicy::HighestStation)
                .arg(ReadingsSampler::MostStations);
        // With 1,3,17 Station becomes 1 and Stations holds all three.
        readings.Station = stations->front();
        readings.Stations = *stations;
    }
    if (parser.isSet(IntervalOption)) {
        const QString text = parser.value(IntervalOption);
        const auto shortest = ReadingsSampler::ShortestInterval;
        const auto longest = ReadingsSampler::LongestInterval;
        const auto interval = SecondsText::Parse(text, shortest, longest);
        if (!interval)
            return SecondsText::Refusal(QStringLiteral("--interval"), text, shortest, longest);
        readings.Interval = *interval;
    }
    return {};
}

} // namespace

void CommandLine::TakeRememberedStation(std::optional<std::int32_t> remembered)
{
    // Tests whether a station is present, not its value, so an explicit --station 0 is kept.
    if (!Readings || Readings->Station)
        return;
    if (remembered) {
        Readings->Station = remembered;
        return;
    }
    // Dropping the readings keeps Error and Readings from being set together.
    Readings.reset();
    Error = QStringLiteral("--log needs --station: no station is remembered from the window's readings yet.");
}

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    CommandLine result;
    QCommandLineParser parser;
    addOptions(parser);
    // Unlike process(), parse() neither prints nor exits. An unknown option fails here, so --help
    // beside one yields the error, not the help.
    if (!parser.parse(arguments)) {
        result.Error = parser.errorText();
        return result;
    }
    // Checked before the other options are judged: --help --port 3 shows help although --log is
    // absent.
    if (parser.isSet(QStringLiteral("help"))) {
        result.HelpShown = true;
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.VersionShown = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.Error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return result;
    }
    result.SavedLogs = parser.values(OpenOption);
    const bool lineOptions = parser.isSet(PortOption) || parser.isSet(BaudOption) || parser.isSet(StationOption)
        || parser.isSet(IntervalOption);
    if (!parser.isSet(LogOption)) {
        if (lineOptions)
            result.Error = QStringLiteral("--port, --baud, --station and --interval go with --log.");
        return result;
    }
    // Filled in a local and copied only when no error came back, so a half-read set stays out of
    // the result.
    UnattendedReadings readings;
    result.Error = readingsError(parser, readings);
    if (result.Error.isEmpty())
        result.Readings = readings;
    return result;
}

bool CommandLine::AnsweredWithoutWindows(const QStringList &arguments) const
{
    if (HelpShown || VersionShown)
        return true;
    if (Error.isEmpty())
        return false;
    // True for -platform; false for --log, for short options such as -h and for a lone dash.
    const auto qtStyle = [](const QString &argument) {
        return argument.size() > 2 && argument.startsWith(u'-') && argument.at(1) != u'-';
    };
    // Skips the program's own name.
    const QStringList given = arguments.mid(1);
    return std::none_of(given.begin(), given.end(), qtStyle);
}

QString CommandLine::VersionText()
{
    return AppInfo::ExecutableName + u' ' + AppInfo::Version + u'\n';
}

QString CommandLine::HelpText()
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}
