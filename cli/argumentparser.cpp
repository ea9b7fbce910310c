/*
 * Turns the words of a command line into an Invocation, a help text or an error. Parse finds the
 * command in the Definitions table, whose option bits decide which options the parser knows, which
 * values are read and what the help lists. The words are put in a new order for Qt's parser, then
 * the number of arguments is checked, and then the Reader takes the option values group by group.
 * Errors travel as strings: an empty one means success, and the first that is not empty stops the
 * reading.
 */
#include "argumentparser.h"

#include "busscanner.h"
#include "calibratecommand.h"
#include "logcommand.h"
#include "modulelists.h"
#include "readingssampler.h"
#include "requestengine.h"
#include "secondstext.h"
#include "valuepolicy.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace std::chrono;

// Both bounds are inclusive. The refusal in Reader::Channel and the help texts spell out 1 and 10
// themselves, so a change here has to be made there too.
constexpr int FirstChannel = 1;
constexpr int LastChannel = 10;
constexpr qsizetype HelpColumn = 24;
constexpr qsizetype HelpWidth = 79;
const QString ProgramName = QStringLiteral("htx7520-cli");
const QString EndOfOptions = QStringLiteral("--");
const QString ComPrefix = QStringLiteral("COM");

// Option groups a command may take.
enum OptionSet : unsigned {
    // Also brings in --timeout, and makes --port compulsory, because Reader::Line refuses a
    // command line without it.
    LineOptions = 0x01,   // --port --baud --parity --stop --station --verbose
    FormatOptions = 0x02, // --json --csv
    ChannelOption = 0x04,
    ConfirmOption = 0x08,
    GroupsOption = 0x10,
    RangeOptions = 0x20,
    // Must not be combined with FormatOptions in one command: both groups define --csv, here with
    // a file name and there as a plain flag.
    LogOptions = 0x40,
    RestartOption = 0x80,
    CalibrateOptions = 0x100,
};

// One row of the command table. Parsing and help both read it, so a new command needs its row here
// before either knows it.
struct CommandDefinition
{
    const char *Name;
    // The words after the first space are quoted when arguments are missing, so they have to name
    // the arguments and nothing else.
    const char *Synopsis;
    // The program help shows only the text before the first full stop, so the first sentence must
    // make sense alone and hold no decimal number: "1.5" would cut it after the 1. The command's
    // own help shows it all.
    const char *Summary;
    unsigned Options;
    // Both limits are inclusive; equal values ask for exactly that many arguments.
    int LeastArguments;
    int MostArguments;
};

// The order of the rows is the order in the program help and in Commands(). The table is constant,
// so the pointers that definitionOf returns into it stay valid.
const std::vector<CommandDefinition> Definitions{
    {"ports", "ports", "List the serial ports, numbered as the window numbers them.", FormatOptions, 0, 0},
    {"read", "read", "Read the ten channel temperatures and the cold junction.", LineOptions | FormatOptions, 0, 0},
    {"get", "get FIELD",
     "Read a setting. FIELD: station, baud, stop, parity, offset, input-type; offset and input-type read one "
     "channel with --channel, all ten without.",
     LineOptions | FormatOptions | ChannelOption, 1, 1},
    {"set", "set FIELD VALUE",
     "Write a setting and read it back. station 1-247; baud one of the module's rates; stop 1, 1.5 or 2; parity "
     "none, odd or even; offset in degrees (-1.5) and input-type by name (PT100, K) or code, both with --channel. "
     "The module takes a new station, baud, stop or parity only at its next restart; writing them needs --confirm "
     "(--all-modules at station 0).",
     LineOptions | FormatOptions | ChannelOption | ConfirmOption, 2, 2},
    {"id", "id", "Read the module's hardware number.", LineOptions | FormatOptions, 0, 0},
    {"restart", "restart", "Restart the module: it takes up a new station address and line settings.",
     LineOptions | FormatOptions, 0, 0},
    {"profile", "profile save|apply|verify FILE",
     "Keep a module's configuration as a profile file. save: read the whole configuration into FILE (- for standard "
     "output; a FILE that exists only with --force). apply: write the file's offsets and input "
     "types (--groups chooses; station and line need --confirm, station also --new-station unless the file's is the "
     "module's, and with --restart the module is restarted and reached again at them) and read each back. verify: "
     "compare the module with the file's values of the same groups; a difference exits 1.",
     LineOptions | FormatOptions | ConfirmOption | GroupsOption | RestartOption, 2, 2},
    {"scan", "scan", "Ask each station of a range for its hardware number and list the modules found.",
     LineOptions | FormatOptions | RangeOptions, 0, 0},
    {"search", "search", "Find a module's port and rate: every port, every rate, one stop bit, no parity.",
     FormatOptions, 0, 0},
    {"log", "log", "Log the readings to a CSV file until the duration ends or SIGINT/SIGTERM.",
     LineOptions | LogOptions, 0, 0},
    {"calibrate", "calibrate",
     "Calibrate channels against references: read each until stable, print the as-found table and the offsets "
     "that would correct it; with --confirm write them at the module's own station, check again and judge each "
     "channel against the tolerance. A channel that fails exits 1.",
     LineOptions | FormatOptions | CalibrateOptions, 0, 0},
};

const QStringList ProfileActions{QStringLiteral("save"), QStringLiteral("apply"), QStringLiteral("verify")};
// Compared exactly, upper and lower case included, after blanks around each name are removed.
const QStringList GroupNames{QStringLiteral("offsets"), QStringLiteral("input-types"), QStringLiteral("station"),
                             QStringLiteral("line")};

// The value name does more than fill the help: without it the option is a flag, and
// orderedForParser uses it to decide whether the next word belongs to the option.
QCommandLineOption option(const char *name, const char *description, const char *valueName = nullptr)
{
    return valueName ? QCommandLineOption(QLatin1String(name), QLatin1String(description), QLatin1String(valueName))
                     : QCommandLineOption(QLatin1String(name), QLatin1String(description));
}

// An ordinary option, so Parse sees it like the others and hands the help text back in its Result
// instead of printing it.
const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("This help."));
const QCommandLineOption PortOption = option(
    "port", "COM number as `ports` lists it (3, COM3), device path, tcp://HOST:PORT of a serial device server, or modbus-tcp://HOST[:PORT] of a Modbus TCP gateway.",
    "PORT");
const QCommandLineOption BaudOption = option("baud", "Line rate (default 9600).", "RATE");
const QCommandLineOption ParityOption = option("parity", "none, odd or even (default none).", "P");
const QCommandLineOption StopOption = option("stop", "Stop bits, 1 or 2 (default 1).", "N");
const QCommandLineOption StationOption = option("station", "Station address 0-247 (default 1); 0 reaches every module.", "S");
const QCommandLineOption TimeoutOption = option(
    "timeout", "Time in ms added to every answer's wait for the network (default 300 for tcp:// and modbus-tcp://, else 0).", "MS");
const QCommandLineOption VerboseOption = option("verbose", "Every frame on standard error, as the monitor shows it.");
const QCommandLineOption JsonOption = option("json", "JSON on standard output.");
const QCommandLineOption CsvFormatOption = option("csv", "CSV on standard output.");
const QCommandLineOption ChannelOptionDef = option("channel", "Channel 1-10 of an offset or input type.", "N");
const QCommandLineOption ConfirmOptionDef = option(
    "confirm", "Write the station address and line settings: the module answers only at the new ones after a "
               "restart.");
const QCommandLineOption AllModulesOptionDef = option(
    "all-modules", "With --station 0: write the station address or line settings to every module on the line.");
const QCommandLineOption ForceOptionDef = option(
    "force", "set, profile apply: write a rate the PC cannot open (43000, 56000): the module is then out of the PC's "
             "reach. profile save: replace an existing file.");
const QCommandLineOption NewStationOptionDef = option(
    "new-station", "With --groups station: the station address the module is given.", "N");
const QCommandLineOption RestartOptionDef = option(
    "restart", "profile apply: restart the module after its station address or line settings, reopen the port at "
               "them and confirm the module by its hardware number.");
const QCommandLineOption GroupsOptionDef = option(
    "groups", "Comma-separated: offsets, input-types, station, line (default offsets,input-types).", "LIST");
const QCommandLineOption FromOption = option("from", "First station (default 1).", "N");
const QCommandLineOption ToOption = option("to", "Last station (default 247).", "N");
const QCommandLineOption IntervalOption = option("interval", "Seconds between samples, 0.1 to 3600.", "S");
const QCommandLineOption DurationOption = option("duration", "Seconds to log, up to 31622400 (366 days); without it, until a signal.", "S");
// Has the same name as CsvFormatOption. The parser looks options up by name, so which of the two
// is meant depends on the command's option groups.
const QCommandLineOption CsvFileOption = option("csv", "The CSV file; a log of ours is continued.", "FILE");

// Gives both the options the parser accepts and the lines of the command's help, so the order of
// the steps is the order a user sees. That is why --timeout and --verbose are added apart from the
// other line options, near the end.
QList<QCommandLineOption> optionsOf(const CommandDefinition &definition)
{
    QList<QCommandLineOption> options;
    if (definition.Options & LineOptions)
        options << PortOption << BaudOption << ParityOption << StopOption << StationOption;
    if (definition.Options & ChannelOption)
        options << ChannelOptionDef;
    if (definition.Options & ConfirmOption)
        options << ConfirmOptionDef << AllModulesOptionDef << ForceOptionDef;
    if (definition.Options & RestartOption)
        options << RestartOptionDef;
    if (definition.Options & GroupsOption)
        options << GroupsOptionDef << NewStationOptionDef;
    if (definition.Options & RangeOptions)
        options << FromOption << ToOption;
    if (definition.Options & LogOptions)
        options << IntervalOption << DurationOption << CsvFileOption;
    // The command defines these options itself and reads them back in
    // CalibrateCommand::ReadOptions.
    if (definition.Options & CalibrateOptions)
        options << CalibrateCommand::Options();
    if (definition.Options & FormatOptions)
        options << JsonOption << CsvFormatOption;
    if (definition.Options & LineOptions)
        options << TimeoutOption << VerboseOption;
    options << HelpOption;
    return options;
}

// Gives null for an unknown name. The match is exact, so "Read" does not find "read".
const CommandDefinition *definitionOf(const QString &name)
{
    const auto found = std::find_if(Definitions.begin(), Definitions.end(),
                                    [&](const CommandDefinition &definition) { return name == QLatin1String(definition.Name); });
    return found == Definitions.end() ? nullptr : &*found;
}

// Words filled into lines of the help's width, each line after the first
// indented by indent.
QString wrapped(const QString &text, qsizetype indent)
{
    QString result;
    // Starts at indent because the caller has already filled the first line up to there.
    qsizetype column = indent;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. From column 70 a word of 8 letters ends at 79 and
        // still fits, while one of 9 would reach 80 and goes to the next line. The first word of a
        // line is never moved, so a word wider than the line runs over instead of leaving an empty
        // line.
        if (column > indent && column + 1 + word.size() > HelpWidth) {
            result += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (column > indent) {
            result += u' ';
            ++column;
        }
        result += word;
        column += word.size();
    }
    return result;
}

// "  left    text", the text in its column, on the next line when left is
// wider.
QString helpLine(const QString &left, const QString &text)
{
    // "  --baud RATE" has 13 characters and is padded with 11 spaces to 24. A left part of 24 or
    // more would touch the text, so the text starts on a line of its own.
    const QString start = left.size() < HelpColumn ? left.leftJustified(HelpColumn) : left + u'\n' + QString(HelpColumn, u' ');
    return start + wrapped(text, HelpColumn) + u'\n';
}

QString optionsHelp(const QList<QCommandLineOption> &options)
{
    QString text;
    for (const QCommandLineOption &o : options) {
        QStringList names;
        // Names of one letter get one dash and longer ones two, as in "-h, --help".
        for (const QString &name : o.names())
            names << (name.size() == 1 ? u'-' + name : QStringLiteral("--") + name);
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += u' ' + o.valueName();
        text += helpLine(left, o.description());
    }
    return text;
}

// A negative number ("-1.5") is an argument, never an option: the parser
// would take it for the short options 1, . and 5. Options with their values
// go first, the arguments after "--", each in its order. An option that
// takes a value and has none (the last word, or another option after it)
// is refused: it must not take the next option, or the "--" put in here, as
// its value.
QStringList orderedForParser(const QStringList &tokens, const QList<QCommandLineOption> &options, QString *error)
{
    // Matches a dash followed by a digit or a point, so "-1.5" and "-.5" both count as arguments.
    // No option name may therefore start with a digit.
    static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9.]"));
    QStringList optionTokens;
    QStringList argumentTokens;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const QString &token = tokens[k];
        // After the user's own "--" every word is an argument, whatever it looks like. The mark
        // itself is dropped, since the return below puts in its own.
        if (token == EndOfOptions) {
            argumentTokens << tokens.mid(k + 1);
            break;
        }
        // A lone "-" names standard output (profile save -).
        if (!token.startsWith(u'-') || token == QLatin1String("-") || negativeNumber.match(token).hasMatch()) {
            argumentTokens << token;
            continue;
        }
        optionTokens << token;
        // Strips two dashes or one, so "-port" is recognised like "--port", which agrees with the
        // single-dash mode set in Parse.
        const QString name = token.mid(token.startsWith(EndOfOptions) ? 2 : 1);
        // For "--port=3" the name is "port=3", which matches no option. The word then counts as
        // taking no value, which is right here, because it carries its value itself and the next
        // word must stay free.
        const bool takesValue = std::any_of(options.begin(), options.end(), [&](const QCommandLineOption &o) {
            return o.names().contains(name) && !o.valueName().isEmpty();
        });
        if (!takesValue)
            continue;
        // Only two dashes are refused. A value such as -5 goes through and meets the option's own
        // check, which gives a more exact message.
        if (k + 1 == tokens.size() || tokens[k + 1].startsWith(EndOfOptions)) {
            *error = QCoreApplication::translate("ArgumentParser", "%1 needs a value.").arg(token);
            return {};
        }
        // The step of k passes over the value, so the loop does not sort it a second time as an
        // argument.
        optionTokens << tokens[++k];
    }
    // "offset -1.5 --channel 3" becomes "--channel 3 -- offset -1.5". The "--" is put in even when
    // there are no arguments.
    return optionTokens + QStringList{EndOfOptions} + argumentTokens;
}

qint64 MaxTimeoutMs()
{
    return RequestEngine::MaxNetworkAllowance.count();
}

// Blanks around the number are allowed. Empty text, "1.5", trailing letters and numbers too large
// for an int all give an empty result, so callers need one test for all of them.
std::optional<std::int32_t> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

// Reads option values into the invocation. The reading methods return the error text, or an empty
// string when all is well, and an option that is not given leaves its field as it was. After an
// error the invocation may be partly filled and must not be used. The parser and the invocation
// are held by reference and have to outlive the reader.
class Reader
{
public:
    Reader(const QCommandLineParser &parser, Invocation &invocation)
        : m_Parser(parser)
        , m(invocation)
    {
    }

    QString Line()
    {
        LineTarget &line = m.Line;
        if (!m_Parser.isSet(PortOption))
            return QCoreApplication::translate("ArgumentParser", "--port is needed: a COM number (3 or COM3), a device path, tcp://HOST:PORT or modbus-tcp://HOST[:PORT].");
        line.Port = m_Parser.value(PortOption).trimmed();
        if (line.Port.isEmpty())
            return QCoreApplication::translate("ArgumentParser", "--port: the port is empty.");
        if (m_Parser.isSet(BaudOption)) {
            // Checked against the module's list of rates only. Whether the PC can open the rate is
            // not decided here.
            const auto baud = wholeNumber(m_Parser.value(BaudOption));
            if (!baud || !ModuleLists::BaudIndexOf(*baud))
                return QCoreApplication::translate("ArgumentParser", "--baud: '%1' is not one of the module's rates (%2).")
                    .arg(m_Parser.value(BaudOption), ratesText());
            line.Baud = *baud;
        }
        if (m_Parser.isSet(ParityOption)) {
            const auto parity = ParityIndex(m_Parser.value(ParityOption));
            if (!parity)
                return QCoreApplication::translate("ArgumentParser", "--parity: '%1' is not none, odd or even.").arg(m_Parser.value(ParityOption));
            line.Parity = *parity;
        }
        if (m_Parser.isSet(StopOption)) {
            const QString stop = m_Parser.value(StopOption).trimmed();
            // Has its own message because 1.5 is a setting the module knows (set stop accepts it),
            // so a plain "not 1 or 2" would puzzle the user.
            if (stop == QLatin1String("1.5"))
                return QCoreApplication::translate("ArgumentParser", "--stop: a PC port cannot use 1.5 stop bits; use 1 or 2.");
            const auto bits = wholeNumber(stop);
            // An empty result differs from both numbers, so text that is no number is refused here
            // too and bits holds a value below.
            if (bits != 1 && bits != 2)
                return QCoreApplication::translate("ArgumentParser", "--stop: '%1' is not 1 or 2.").arg(stop);
            // LineTarget gets a position, not the number of bits: 1 becomes 0 and 2 becomes 1.
            line.StopBits = *bits - 1;
        }
        if (m_Parser.isSet(StationOption)) {
            const auto station = wholeNumber(m_Parser.value(StationOption));
            if (!station || !ValuePolicy::IsAddressable(*station))
                return QCoreApplication::translate("ArgumentParser", "--station: '%1' is not 0 to %2.")
                    .arg(m_Parser.value(StationOption))
                    .arg(ValuePolicy::HighestStation);
            line.Station = *station;
        }
        m.Verbose = m_Parser.isSet(VerboseOption);
        // Comes last, so an error in --timeout is reported only when the other line options are in
        // order.
        return Timeout();
    }

    QString Timeout()
    {
        // Nothing is written without the option, because the default in the help depends on the
        // kind of port. An explicit 0 is accepted and stored.
        if (!m_Parser.isSet(TimeoutOption))
            return {};
        const auto ms = wholeNumber(m_Parser.value(TimeoutOption));
        if (!ms || *ms < 0 || *ms > MaxTimeoutMs())
            return QCoreApplication::translate("ArgumentParser", "--timeout: '%1' is not 0 to %2 ms.")
                .arg(m_Parser.value(TimeoutOption))
                .arg(MaxTimeoutMs());
        m.Line.NetworkAllowance = std::chrono::milliseconds{*ms};
        return {};
    }

    QString Format()
    {
        if (m_Parser.isSet(JsonOption) && m_Parser.isSet(CsvFormatOption))
            return QCoreApplication::translate("ArgumentParser", "--json and --csv do not go together.");
        if (m_Parser.isSet(JsonOption))
            m.Format = OutputTable::Format::Json;
        else if (m_Parser.isSet(CsvFormatOption))
            m.Format = OutputTable::Format::Csv;
        return {};
    }

    // A missing channel is no error here: get then reads all ten. Whether a field needs a channel
    // is not checked at this point.
    QString Channel()
    {
        if (!m_Parser.isSet(ChannelOptionDef))
            return {};
        const auto channel = wholeNumber(m_Parser.value(ChannelOptionDef));
        if (!channel || *channel < FirstChannel || *channel > LastChannel)
            return QCoreApplication::translate("ArgumentParser", "--channel: '%1' is not 1 to 10.").arg(m_Parser.value(ChannelOptionDef));
        m.Channel = *channel;
        return {};
    }

    QString Groups()
    {
        if (!m_Parser.isSet(GroupsOptionDef))
            return {};
        // Empty parts are skipped, so "offsets,,line" names two groups. A part made of blanks only
        // is not skipped; it is refused as an unknown name.
        for (const QString &group : m_Parser.value(GroupsOptionDef).split(u',', Qt::SkipEmptyParts)) {
            if (!GroupNames.contains(group.trimmed()))
                return QCoreApplication::translate("ArgumentParser", "--groups: '%1' is not one of %2.").arg(group, GroupNames.join(QStringLiteral(", ")));
            m.Groups << group.trimmed();
        }
        // Reached with nothing named when the value is empty or only commas. An empty list must
        // not pass, as it would look the same as --groups not being given.
        if (m.Groups.isEmpty())
            return QCoreApplication::translate("ArgumentParser", "--groups: no group named.");
        return {};
    }

    QString NewStation()
    {
        if (!m_Parser.isSet(NewStationOptionDef))
            return {};
        // Only the form is checked here, not the range of station addresses.
        m.NewStation = wholeNumber(m_Parser.value(NewStationOptionDef));
        if (!m.NewStation)
            return QCoreApplication::translate("ArgumentParser", "--new-station: '%1' is not a whole number.").arg(m_Parser.value(NewStationOptionDef));
        return {};
    }

    QString Range()
    {
        // Both ends get their defaults first, so that the comparison at the end also works when
        // only one option is given: --from 20 alone runs from 20 to the last station.
        m.FirstStation = BusScanner::FirstStation;
        m.LastStation = BusScanner::LastStation;
        // Pairs each option with the field it fills, so one check and one message serve both; the
        // name in the message comes from the option.
        for (const auto &[o, target] : {std::pair{&FromOption, &m.FirstStation}, std::pair{&ToOption, &m.LastStation}}) {
            if (!m_Parser.isSet(*o))
                continue;
            const auto station = wholeNumber(m_Parser.value(*o));
            if (!station || *station < BusScanner::FirstStation || *station > BusScanner::LastStation)
                return QCoreApplication::translate("ArgumentParser", "--%1: '%2' is not %3 to %4.")
                    .arg(o->names().first(), m_Parser.value(*o))
                    .arg(BusScanner::FirstStation)
                    .arg(BusScanner::LastStation);
            *target = *station;
        }
        // Equal ends are allowed: --from 5 --to 5 asks one station.
        if (m.FirstStation > m.LastStation)
            return QCoreApplication::translate("ArgumentParser", "--from %1 is after --to %2.").arg(m.FirstStation).arg(m.LastStation);
        return {};
    }

    QString Log()
    {
        // These two are compulsory for a log. --duration may be missing, and Duration then stays
        // empty, which means logging until a signal.
        if (!m_Parser.isSet(IntervalOption) || !m_Parser.isSet(CsvFileOption))
            return QCoreApplication::translate("ArgumentParser", "log needs --interval and --csv.");
        const QString interval = m_Parser.value(IntervalOption);
        const auto shortest = ReadingsSampler::ShortestInterval;
        const auto longest = ReadingsSampler::LongestInterval;
        // An empty result covers every reason for refusing, and Refusal words the message from the
        // same text and limits.
        if (const auto span = SecondsText::Parse(interval, shortest, longest))
            m.Interval = *span;
        else
            return SecondsText::Refusal(QStringLiteral("--interval"), interval, shortest, longest);
        if (m_Parser.isSet(DurationOption)) {
            const QString duration = m_Parser.value(DurationOption);
            m.Duration = SecondsText::Parse(duration, LogCommand::ShortestDuration, LogCommand::LongestDuration);
            // Has to end in an error: the empty Duration left by a failed Parse would otherwise
            // read as a log without an end.
            if (!m.Duration)
                return SecondsText::Refusal(QStringLiteral("--duration"), duration, LogCommand::ShortestDuration,
                                            LogCommand::LongestDuration);
        }
        m.CsvPath = m_Parser.value(CsvFileOption);
        if (m.CsvPath.isEmpty())
            return QCoreApplication::translate("ArgumentParser", "--csv: the file name is empty.");
        return {};
    }

    // The result is the position in ModuleLists::ParityNames, which is what LineTarget stores, so
    // the order of that list matters. Case and surrounding blanks do not.
    static std::optional<int> ParityIndex(const QString &text)
    {
        const auto &names = ModuleLists::ParityNames;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (text.trimmed().compare(QLatin1String(names[k]), Qt::CaseInsensitive) == 0)
                return static_cast<int>(k);
        }
        return std::nullopt;
    }

private:
    // Built from the module's own list, so the message stays right when a rate is added.
    static QString ratesText()
    {
        QStringList rates;
        for (const std::int32_t rate : ModuleLists::BaudRates)
            rates << QString::number(rate);
        return rates.join(QStringLiteral(", "));
    }

    const QCommandLineParser &m_Parser;
    Invocation &m;
};

QString checkArguments(const CommandDefinition &definition, Invocation &invocation)
{
    const auto count = invocation.Arguments.size();
    // section drops the command name from the synopsis: "set FIELD VALUE" gives "set needs FIELD
    // VALUE."
    if (count < definition.LeastArguments)
        return QCoreApplication::translate("ArgumentParser", "%1 needs %2.").arg(QLatin1String(definition.Name), QString::fromLatin1(definition.Synopsis).section(u' ', 1));
    // Arguments count from 0, so the index MostArguments is the first one too many: for "id x" the
    // limit is 0 and the message names x.
    if (count > definition.MostArguments)
        return QCoreApplication::translate("ArgumentParser", "Unexpected argument '%1'.").arg(invocation.Arguments.at(definition.MostArguments));
    // first() needs a list that is not empty; the count check above ensures that, as the profile
    // row asks for two arguments.
    if (invocation.Command == QLatin1String("profile") && !ProfileActions.contains(invocation.Arguments.first()))
        return QCoreApplication::translate("ArgumentParser", "profile: '%1' is not save, apply or verify.").arg(invocation.Arguments.first());
    return {};
}

// Runs the reading steps that the command's option bits call for. Each step after the first looks
// at error before it starts, so the user gets the first problem found and later steps cannot
// overwrite it. A new option group needs its bit tested here and in optionsOf.
QString readOptions(const CommandDefinition &definition, const QCommandLineParser &parser, Invocation &invocation)
{
    Reader reader(parser, invocation);
    QString error;
    if (definition.Options & LineOptions)
        error = reader.Line();
    if (error.isEmpty() && (definition.Options & FormatOptions))
        error = reader.Format();
    if (error.isEmpty() && (definition.Options & ChannelOption))
        error = reader.Channel();
    if (error.isEmpty() && (definition.Options & ConfirmOption)) {
        // These flags are only recorded; whether they suit the field or the station is not judged
        // here.
        invocation.Confirmed = parser.isSet(ConfirmOptionDef);
        invocation.AllModules = parser.isSet(AllModulesOptionDef);
        invocation.Forced = parser.isSet(ForceOptionDef);
    }
    if (error.isEmpty() && (definition.Options & RestartOption))
        invocation.Restart = parser.isSet(RestartOptionDef);
    if (error.isEmpty() && (definition.Options & GroupsOption))
        error = reader.Groups();
    // Apart from the step above so that it runs only if the groups were read without error.
    if (error.isEmpty() && (definition.Options & GroupsOption))
        error = reader.NewStation();
    if (error.isEmpty() && (definition.Options & RangeOptions))
        error = reader.Range();
    if (error.isEmpty() && (definition.Options & LogOptions))
        error = reader.Log();
    if (error.isEmpty() && (definition.Options & CalibrateOptions))
        error = CalibrateCommand::ReadOptions(parser, invocation);
    return error;
}

} // namespace

// Fills just one of Error, Help and Parsed, so the caller can tell the three outcomes apart.
// Nothing is printed and the program is not ended here.
ArgumentParser::Result ArgumentParser::Parse(const QStringList &arguments)
{
    Result result;
    // Word 0 is the program itself. value() gives an empty string when there is no word 1, so a
    // missing command and an empty one are treated alike.
    const QString command = arguments.value(1);
    if (command.isEmpty()) {
        result.Error = QCoreApplication::translate("ArgumentParser", "No command given.");
        return result;
    }
    // Handled before the table is searched, since these words are no commands and no command's
    // options are loaded yet.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        result.Help = ProgramHelp();
        return result;
    }
    const CommandDefinition *definition = definitionOf(command);
    if (!definition) {
        result.Error = QCoreApplication::translate("ArgumentParser", "'%1' is not a command of %2.").arg(command, ProgramName);
        return result;
    }
    // Only this command's options are made known, so an option of another command is refused by
    // the parser as unknown.
    const QList<QCommandLineOption> options = optionsOf(*definition);
    QCommandLineParser parser;
    // Without this mode Qt would read "-port" as the four short options p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    // The program and command names are left out. The empty list returned on an error looks like
    // no words at all, so the error text is what has to be tested.
    const QStringList ordered = orderedForParser(arguments.mid(2), options, &result.Error);
    if (!result.Error.isEmpty()) {
        result.Error = command + QStringLiteral(": ") + result.Error;
        return result;
    }
    // Qt's parser skips the first word as the program name, so one has to stand in front or the
    // first option would be lost.
    const QStringList tokens = QStringList{ProgramName} + ordered;
    // parse() reports a failure by its result, where process() would print the message and end the
    // program.
    if (!parser.parse(tokens)) {
        result.Error = command + QStringLiteral(": ") + parser.errorText();
        return result;
    }
    // Comes before the arguments are checked, so "set --help" works without FIELD and VALUE.
    if (parser.isSet(HelpOption)) {
        result.Help = CommandHelp(command);
        return result;
    }
    Invocation invocation;
    invocation.Command = command;
    invocation.Arguments = parser.positionalArguments();
    result.Error = checkArguments(*definition, invocation);
    if (result.Error.isEmpty())
        result.Error = readOptions(*definition, parser, invocation);
    // Parsed stays empty after an error, and the partly filled invocation is dropped with this
    // call.
    if (result.Error.isEmpty())
        result.Parsed = invocation;
    return result;
}

QString ArgumentParser::ProgramHelp()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [ARGUMENTS] [OPTIONS]\n\n"
                                  "Scripted access to HTX7520 modules over Modbus RTU. Every command takes its\n"
                                  "options after its name; %1 COMMAND --help tells its own.\n\nCommands:\n")
                       .arg(ProgramName);
    // The two cuts work together. "Read a setting. FIELD: ..." is cut at the first ". ", while a
    // summary of one sentence keeps its full stop until the second cut takes it. One full stop is
    // then put back in both cases.
    for (const CommandDefinition &definition : Definitions)
        text += helpLine(QStringLiteral("  ") + QLatin1String(definition.Synopsis),
                         QString::fromLatin1(definition.Summary).section(QStringLiteral(". "), 0, 0).section(u'.', 0, 0)
                             + u'.');
    text += QStringLiteral("\nExit status: 0 done, 1 the module refused or did not answer (or differs from a\n"
                           "profile, answered oddly in a scan, or failed samples of a log), 2 bad usage,\n"
                           "3 the port could not be used, 130 or 143 interrupted by SIGINT or SIGTERM\n"
                           "(what was done so far is printed).\n");
    return text;
}

// Gives an empty string for an unknown command.
QString ArgumentParser::CommandHelp(const QString &command)
{
    const CommandDefinition *definition = definitionOf(command);
    if (!definition)
        return {};
    // The texts go in with one call of arg, which replaces all the markers in one pass, so a
    // percent sign in a synopsis or description is not taken for another marker.
    return QStringLiteral("Usage: %1 %2 [OPTIONS]\n\n%3\n\nOptions:\n%4")
        .arg(ProgramName, QLatin1String(definition->Synopsis), wrapped(QLatin1String(definition->Summary), 0),
             optionsHelp(optionsOf(*definition)));
}

// The names come from the table, in its order, so the list cannot differ from what Parse accepts;
// the word help is not among them.
QStringList ArgumentParser::Commands()
{
    QStringList names;
    for (const CommandDefinition &definition : Definitions)
        names << QLatin1String(definition.Name);
    return names;
}
