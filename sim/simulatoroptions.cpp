/*
 * Turns the command line into a set of options and writes the help text that explains them. Parse
 * lets Qt split the arguments into names and values, then readValues hands each value to the
 * reader of its option, which checks and stores it; checks on options that exclude each other come
 * last. Failure shows only in the error string, and the options returned with it are filled just
 * as far as reading got, so a caller has to look at the error before using them.
 */
#include "simulatoroptions.h"

#include "modulelists.h"
#include "modulemodel.h"
#include "moduleregisterbank.h"
#include "moduleregisters.h"
#include "registerhelp.h"
#include "rtuline.h"
#include "temperaturedrift.h"
#include "valuepolicy.h"

#include <QCommandLineParser>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Option names without their dashes. The same constant declares an option to the parser and later
// finds its values, so the two cannot differ.
const QString LinkOption = QStringLiteral("link");
const QString TcpOption = QStringLiteral("tcp");
const QString ModbusTcpOption = QStringLiteral("modbus-tcp");
// TCP port numbers have 16 bits. The readers accept 0 as well, which asks for a free port.
constexpr long long MaxTcpPort = 65535;
const QString AddressOption = QStringLiteral("address");
const QString ModuleOption = QStringLiteral("module");
const QString BaudOption = QStringLiteral("baud");
const QString ParityOption = QStringLiteral("parity");
const QString StopOption = QStringLiteral("stop");
const QString OpenSensorOption = QStringLiteral("open-sensor");
const QString FaultOption = QStringLiteral("fault");
const QString SeedOption = QStringLiteral("seed");
const QString SteadyOption = QStringLiteral("steady");
const QString VerboseOption = QStringLiteral("verbose");
const QString HelpOption = QStringLiteral("help");

// Stop bits as typed, in half bits.
const QStringList StopNames{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
// The position of a name is what gets stored as the parity index, "odd" being 1, so the order must
// stay that of the module's indexes. The stop-bit names above follow the same rule.
const QStringList ParityNames{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};

// Naming a value in the third argument is what makes Qt expect one; the options after the loop are
// plain flags. Descriptions stay empty because HelpText writes the help, not Qt. An option that
// takes a value needs an entry both here and in readers().
void addOptions(QCommandLineParser &parser)
{
    for (const QString &name : {LinkOption, TcpOption, ModbusTcpOption, AddressOption, ModuleOption, BaudOption, ParityOption, StopOption,
                                OpenSensorOption, FaultOption, SeedOption})
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    parser.addOption(QCommandLineOption(VerboseOption));
    parser.addOption(QCommandLineOption(SteadyOption));
    // Both spellings belong to one option, so asking for the long name also finds -h. As an
    // ordinary flag it is merely recorded, and showing the help is left to the caller.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), HelpOption}));
}

// Accepts a decimal number from min to max, both included. Empty text, "12x", "0x10" and numbers
// too large for long long all give nullopt, so callers need no other check before they narrow the
// value.
std::optional<long long> number(const QString &text, long long min, long long max)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// "ADDRESS[:HARDWARE_NUMBER]", at a station no other module has.
bool readModule(const QString &text, std::vector<SimulatedModule> &modules)
{
    // "17" gives one part and "17:200" two. "17:" also gives two, the second empty, which number()
    // refuses, so the default hardware number applies only when there is no colon.
    const QStringList parts = text.split(u':');
    if (parts.size() > 2)
        return false;
    const auto address = number(parts[0], ModuleLineSettings::MinAddress, ModuleLineSettings::MaxAddress);
    const auto hardwareNumber = parts.size() == 2 ? number(parts[1], 0, UINT16_MAX)
                                                  : std::optional<long long>(ModuleRegisterBank::DefaultHardwareNumber);
    if (!address || !hardwareNumber)
        return false;
    const auto station = static_cast<std::uint16_t>(*address);
    const auto sameStation = [station](const SimulatedModule &module) { return module.Address == station; };
    // Compares with the modules read so far, so a repeated station is refused even with another
    // hardware number. Nothing is added before this test, and a refused value leaves the list as
    // it was.
    if (std::any_of(modules.begin(), modules.end(), sameStation))
        return false;
    modules.push_back({station, static_cast<std::uint16_t>(*hardwareNumber)});
    return true;
}

// Each reader takes one value of its option and says whether it was good.
using Reader = std::function<bool(const QString &)>;

// The readers hold references to the options and to the settings inside them, so the table must
// not outlive that object. Its order is also the order of reading, whatever the order on the
// command line: of two bad values, the one whose option stands first here is reported.
std::vector<std::pair<QString, Reader>> readers(SimulatorOptions &o)
{
    ModuleLineSettings &s = o.Settings;
    return {
        {LinkOption, [&o](const QString &v) { o.LinkPath = v; return !v.isEmpty(); }},
        {TcpOption, [&o](const QString &v) {
             const auto n = number(v, 0, MaxTcpPort);
             // A bad number writes the old port back, and the result below is what tells
             // readValues to stop.
             o.TcpPort = static_cast<int>(n.value_or(o.TcpPort));
             return n.has_value();
         }},
        {ModbusTcpOption, [&o](const QString &v) {
             const auto n = number(v, 0, MaxTcpPort);
             o.TcpPort = static_cast<int>(n.value_or(o.TcpPort));
             // Both TCP options fill the same port; this flag alone tells the gateway from the
             // device server.
             o.ModbusTcp = true;
             return n.has_value();
         }},
        {AddressOption, [&s](const QString &v) {
             const auto n = number(v, ModuleLineSettings::MinAddress, ModuleLineSettings::MaxAddress);
             s.Address = static_cast<std::uint16_t>(n.value_or(s.Address));
             return n.has_value();
         }},
        {ModuleOption, [&o](const QString &v) { return readModule(v, o.Modules); }},
        {BaudOption, [&s](const QString &v) {
             // The upper bound only makes the cast to long lossless, as long has 32 bits on some
             // platforms. Whether the module knows the rate is decided by BaudIndexOf, where a
             // negative index means it does not.
             const auto n = number(v, 1, LONG_MAX);
             const int index = n ? ModuleLineSettings::BaudIndexOf(static_cast<long>(*n)) : -1;
             // A negative index would turn into a large unsigned one, so the old index is kept for
             // an unknown rate.
             s.BaudIndex = static_cast<std::uint16_t>(index < 0 ? s.BaudIndex : index);
             return index >= 0;
         }},
        {ParityOption, [&s](const QString &v) {
             // An unknown name has position -1, which the cast would turn into 65535. It is stored
             // as 0 instead and still reported as bad by the line below.
             s.ParityIndex = static_cast<std::uint16_t>(std::max<qsizetype>(0, ParityNames.indexOf(v)));
             return ParityNames.contains(v);
         }},
        {StopOption, [&s](const QString &v) {
             // "1.5" is at position 1, so 1 is stored; an unknown name is handled as for the
             // parity.
             s.StopBitsIndex = static_cast<std::uint16_t>(std::max<qsizetype>(0, StopNames.indexOf(v)));
             return StopNames.contains(v);
         }},
        {OpenSensorOption, [&o](const QString &v) {
             // Channels count from 1, as the user types them. Each use of the option adds to the
             // list, and a channel named twice is in it twice.
             const auto n = number(v, 1, ModuleRegisters::ChannelCount);
             if (n)
                 o.OpenSensors.push_back(static_cast<int>(*n));
             return n.has_value();
         }},
        {FaultOption, [&o](const QString &v) {
             // The whole fault setting is replaced, mode and argument together, so nothing of an
             // earlier --fault is left behind.
             const auto fault = ModuleFaultSetting::Parse(v);
             o.Fault = fault.value_or(o.Fault);
             return fault.has_value();
         }},
        {SeedOption, [&o](const QString &v) {
             const auto n = number(v, 0, UINT32_MAX);
             o.Seed = static_cast<std::uint32_t>(n.value_or(o.Seed));
             return n.has_value();
         }},
    };
}

// A value that an option takes once may still be given twice; the last one
// counts, as with most programs.
bool readValues(const QCommandLineParser &parser, SimulatorOptions &options, QString &error)
{
    // The table is a temporary that the loop keeps alive until it ends, and the options it refers
    // to belong to the caller.
    for (const auto &[name, read] : readers(options)) {
        // Values come in the order typed, which is why a later one overrides an earlier one. An
        // option not given has no values, and its default stays.
        for (const QString &value : parser.values(name)) {
            // Reading stops at the first bad value; those stored before it stay in the options.
            if (!read(value)) {
                error = QStringLiteral("bad value for --%1: '%2' (see --help)").arg(name, value);
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Leaves the error untouched when all is well, so the caller must pass in an empty string to tell
// success from failure.
SimulatorOptions SimulatorOptions::Parse(const QStringList &arguments, QString &error)
{
    SimulatorOptions options;
    // Set before any value is read, so that --seed can replace it.
    options.Seed = ModuleModel::DefaultSeed;
    QCommandLineParser parser;
    addOptions(parser);
    // parse() only reports a failure, whereas process() would print its own message and end the
    // program.
    if (!parser.parse(arguments)) {
        // Collapses line breaks and runs of spaces in Qt's message, so the error fits on one line.
        error = parser.errorText().simplified() + QStringLiteral(" (see --help)");
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1' (see --help)").arg(parser.positionalArguments().first());
        return options;
    }
    // The flags are taken before the values, so a caller can see that help was asked for even when
    // some value is bad.
    options.Help = parser.isSet(HelpOption);
    options.Verbose = parser.isSet(VerboseOption);
    options.Steady = parser.isSet(SteadyOption);
    // Returning here keeps the message about the bad value from being replaced by one of the
    // checks below.
    if (!readValues(parser, options, error))
        return options;
    // Each module of the bus has its own address.
    if (parser.isSet(AddressOption) && parser.isSet(ModuleOption))
        error = QStringLiteral("--address and --module do not go together (see --help)");
    // The link names a pseudo-terminal, which a TCP port has none of.
    if (parser.isSet(LinkOption) && parser.isSet(TcpOption))
        error = QStringLiteral("--link and --tcp do not go together (see --help)");
    // These checks do not return, so the last one that applies sets the message: --link, --tcp and
    // --modbus-tcp together report the last two.
    if (parser.isSet(LinkOption) && parser.isSet(ModbusTcpOption))
        error = QStringLiteral("--link and --modbus-tcp do not go together (see --help)");
    // One end a simulator: a device server's or a gateway's.
    if (parser.isSet(TcpOption) && parser.isSet(ModbusTcpOption))
        error = QStringLiteral("--tcp and --modbus-tcp do not go together (see --help)");
    return options;
}

namespace {

// Help lines are kept within this width; option texts start at this column.
constexpr int HelpWidth = 76;
// Counted from 0. The fixed option texts in HelpText are aligned to this column by hand, so a
// change here has to be made there too.
constexpr int HelpTextColumn = 22;

} // namespace

// The module's own rate list, wrapped as the rest of the help is.
QString SimulatorOptions::BaudOptionHelp()
{
    // The ten characters of the option are padded to 22, so the first rate starts in the text
    // column. There is thus a last line to append to from the start.
    QStringList lines{QStringLiteral("  --baud N").leftJustified(HelpTextColumn)};
    for (std::size_t i = 0; i < ModuleLists::BaudRates.size(); ++i) {
        const QString rate = ModuleLists::BaudRateText(static_cast<int>(i));
        QString &line = lines.last();
        // A line exactly as long as the text column holds no rate yet, so the first rate gets no
        // space before it.
        const bool first = line.size() == HelpTextColumn;
        // The 1 is the space between rates. A line of 70 takes a five-digit rate and ends at 76; a
        // six-digit one would reach 77 and starts a new line instead.
        if (!first && line.size() + 1 + rate.size() > HelpWidth)
            lines << QString(HelpTextColumn, u' ') + rate;
        else
            line += (first ? QString() : QStringLiteral(" ")) + rate;
    }
    lines.last() += QStringLiteral(" (default %1)").arg(ModuleLists::BaudRateText(ModuleLists::Baud9600Index));
    return lines.join(u'\n');
}

// Only the five inserted pieces follow the constants. Other figures, such as the station range 1
// to 254 or the default hardware number 13579, are written out in the text and must be changed by
// hand along with the code.
QString SimulatorOptions::HelpText()
{
    // The pieces are the rate list (%1), the turnaround in ms (%2), the register table (%3), the
    // greatest drift in degrees (%4) and the noise limit in tenths (%5). All go into a single
    // arg() call, which fills the places in one pass; chained calls would also search the text
    // already inserted for place markers. The drift is kept in tenths, so it is divided as a
    // double to keep its decimal.
    return QStringLiteral(R"(Usage: htx7520-sim [options]

Plays an HTX7520 ten-channel temperature module (Modbus RTU slave) on a
pseudo-terminal, behind a serial device server on TCP (--tcp) or behind a
Modbus TCP gateway (--modbus-tcp). Prints
"htx7520-sim: ready on DEVICE" when it listens, and ends on SIGINT or
SIGTERM. The tool finds it through HTX7520_PORTS=DEVICE.

Options:
  --link PATH         place a symbolic link PATH to the pseudo-terminal
                      (an existing symbolic link is replaced, any other file
                      is not); removed at exit
  --tcp PORT          listen at 127.0.0.1:PORT instead of a pseudo-terminal
                      (0: a free port); DEVICE is then tcp://127.0.0.1:PORT.
                      RTU frames pass unchanged, one client at a time: a
                      second is refused (closed at once). The server's line
                      runs at --baud and --parity; not with --link
  --modbus-tcp PORT   listen at 127.0.0.1:PORT as a Modbus TCP gateway
                      (0: a free port); DEVICE is then
                      modbus-tcp://127.0.0.1:PORT. Each request's unit
                      identifier is the station on the gateway's line; an
                      answer with a bad CRC, or noise, is dropped by the
                      gateway (no answer). One client at a time, as --tcp;
                      not with --link or --tcp
  --address N         station address, 1 to 254 (default 1)
  --module A[:H]      a module at station A (1 to 254) with hardware number
                      H (0 to 65535, default 13579); repeatable, one module a
                      station, all on the same line; not with --address
%1
  --parity P          none, odd or even (default none)
  --stop N            1, 1.5 or 2 stop bits (default 1)
  --open-sensor N     channel N (1 to 10) reports an open sensor; repeatable
  --fault MODE[:ARG]  commit a line fault on every answer:
                        drop             carry out the request, lose the answer
                        bad-crc          corrupt the answer's CRC
                        split[:MS]       answer in two pieces MS apart (50)
                        exception[:CODE] answer with exception CODE (4),
                                         carry out nothing
                        stray            stray bytes FF 00 A5 before and
                                         5A FF after the answer
                        flood[:BYTES]    BYTES of noise (32768) instead of the
                                         answer, as fast as the line takes them
                        hangup[:MS]      close the line instead of answering and
                                         come back MS later (3000) on a new
                                         pseudo-terminal (the link follows);
                                         happens once
  --seed N            seed of the temperature drift (default 7520)
  --steady            every channel holds its temperature (no drift), as
                      sensors in a calibrator do; see hold below
  --verbose           one hex line per frame in and out, on standard error
  -h, --help          this text

The module answers at its station address and at station 0, only when the
rate and parity set on the pseudo-terminal are its own, after a %2 ms
turnaround, paced at its rate. Linux keeps no parity bit on a pseudo-terminal:
parity shows through input parity checking (INPCK), which libmodbus and the
tool set with it. No pseudo-terminal runs at 43000 or 56000 baud. On TCP
the answer comes after the same turnaround, whole, and the line settings the
tool asks for are the device server's business: the modules hear its line.
A hang-up fault on TCP closes the client's connection and stops listening
for MS.

Several modules (--module) share the line as on an RS-485 bus. Each has its
own registers, station address, hardware number and line settings; --baud,
--parity, --stop, --open-sensor and --fault set every module alike, and one
restarted at another rate or parity falls silent. Only the module at a
station answers it. Station 0 reaches every module that hears the line:
when more than one answers, the answers collide. They start together and
the line carries them merged bit by bit, a 0 winning over a 1 as on a
wired-AND bus, so the frame nearly always fails its CRC; identical answers
(a write's echo) come through whole.

%3

Commands on standard input, one a line, each answered on standard output:
  fault MODE[:ARG]  open-sensor N  connect-sensor N  temperature N TENTHS
  hold N TENTHS  noise N TENTHS
  A channel reads its true temperature plus its stored offset plus its
  noise. temperature sets the true temperature (N 0 is the cold junction),
  which then wanders by up to %4 degrees as a process does; hold sets it
  and keeps it there, as a calibrator or a bath does, until the next
  temperature N; noise makes each reading stray by up to TENTHS either way
  (0 to %5, default 0). A command goes to every module; after "module A"
  only to the module at station A, as in "module 17 fault drop".
)")
        .arg(BaudOptionHelp(), QString::number(RtuLine::Turnaround.count()), RegisterHelp::Text(HelpWidth),
             QString::number(static_cast<double>(TemperatureDrift::MaxExcursion) / ValuePolicy::TenthsPerDegree, 'f', 1),
             QString::number(ModuleRegisterBank::MaxNoise));
}
