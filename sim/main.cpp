// htx7520-sim: the HTX7520 module on a pseudo-terminal or behind a simulated
// serial device server on TCP, for trying and testing the tool without
// hardware. See --help.

#include "controlinput.h"
#include "devicelink.h"
#include "modbustcpend.h"
#include "modulebus.h"
#include "moduleregisters.h"
#include "ptyend.h"
#include "rtuline.h"
#include "signalwatcher.h"
#include "simulatoroptions.h"
#include "tcpend.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>
#include <unistd.h>

namespace {

// Bad input to the simulator itself, as opposed to a failure of the system.
constexpr int ExitBadInput = 2;
constexpr int ExitFailure = 1;

// Flushes each line because stdout is buffered in blocks when it is a pipe, and a program waiting
// for the "ready on" line would otherwise not see it while the simulator runs.
void say(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "htx7520-sim: %s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// The address comes in separately because with several modules each has its own station, while
// rate, parity, open sensors, steadiness and fault are shared by all of them.
void setUpModel(ModuleModel &model, const SimulatorOptions &options, std::uint16_t address)
{
    ModuleLineSettings settings = options.Settings;
    settings.Address = address;
    model.Registers().SetLineSettings(settings);
    for (int channel : options.OpenSensors)
        model.Registers().SetOpenSensor(channel, true);
    // Channels count from 1. The steady flag sits in the loop condition, so without it the loop
    // ends before its first pass; with it, each channel is held at the temperature it has at this
    // moment.
    for (int channel = 1; options.Steady && channel <= ModuleRegisters::ChannelCount; ++channel)
        model.Registers().HoldChannelTemperature(channel, model.Registers().ChannelTemperature(channel));
    model.SetFault(options.Fault);
}

// The single module of --address, or one module per --module. Each module
// drifts on a seed of its own, the first on the seed given.
void setUpBus(ModuleBus &bus, const SimulatorOptions &options)
{
    if (options.Modules.empty()) {
        setUpModel(bus.Add(options.Seed), options, options.Settings.Address);
        return;
    }
    // Consecutive seeds keep a run repeatable while the modules still differ: seed 7 with three
    // modules gives 7, 8 and 9.
    std::uint32_t seed = options.Seed;
    for (const SimulatedModule &module : options.Modules) {
        ModuleModel &model = bus.Add(seed++);
        setUpModel(model, options, module.Address);
        model.Registers().SetHardwareNumber(module.HardwareNumber);
    }
}

// Having no link counts as success, so callers need not check whether one was asked for. A failure
// is already reported here, which leaves the caller only the exit to choose.
bool placeLink(DeviceLink *link, const QString &device)
{
    QString error;
    if (!link || link->PointTo(device, error))
        return true;
    say(stderr, error);
    return false;
}

// What the program says when the line's end cannot be opened, first or
// after a hang-up; %1 is the reason.
struct EndFailures
{
    QString Open;
    QString Reopen;
};

// Runs the line until the event loop ends and returns the exit code. The line opens first, since
// the link needs a device name to point to. The locals die in reverse order, so the link is gone
// before the line it leads to.
int serve(ModuleBus &bus, const SimulatorOptions &options, std::unique_ptr<LineEnd> end, const EndFailures &failures)
{
    QString error;
    RtuLine line(bus, std::move(end));
    line.SetVerbose(options.Verbose);
    if (!line.Open(error)) {
        say(stderr, failures.Open.arg(error));
        return ExitFailure;
    }
    const std::unique_ptr<DeviceLink> link = options.LinkPath.isEmpty() ? nullptr : std::make_unique<DeviceLink>(options.LinkPath);
    if (!placeLink(link.get(), line.Device()))
        return ExitBadInput;

    // A reopened line may carry another device name, so the link is moved along. Capturing by
    // reference holds because these locals outlive the event loop that delivers the signal.
    QObject::connect(&line, &RtuLine::Reopened, qApp, [&](const QString &device) {
        if (!placeLink(link.get(), device))
            QCoreApplication::exit(ExitFailure);
        say(stdout, QStringLiteral("ready on %1").arg(device));
    });
    QObject::connect(&line, &RtuLine::ReopenFailed, qApp, [&failures](const QString &reason) {
        say(stderr, failures.Reopen.arg(reason));
        QCoreApplication::exit(ExitFailure);
    });
    ControlInput control(bus, STDIN_FILENO);
    // Said only once the line is open, the link is in place and the control input exists, so
    // whoever waits for it can start at once.
    say(stdout, QStringLiteral("ready on %1").arg(line.Device()));
    return QCoreApplication::exec();
}

int servePseudoTerminal(ModuleBus &bus, const SimulatorOptions &options)
{
    // The %1 stays in the text until serve() fills in the reason.
    const QString failure = QStringLiteral("cannot open a pseudo-terminal: %1");
    return serve(bus, options, std::make_unique<PtyEnd>(), {failure, failure});
}

int serveTcp(ModuleBus &bus, const SimulatorOptions &options)
{
    const auto port = static_cast<std::uint16_t>(options.TcpPort);
    // A TCP connection carries no serial settings, so the end is told the rate and parity
    // configured for the modules.
    const long rate = options.Settings.BaudRate();
    const char parity = options.Settings.Parity();
    std::unique_ptr<LineEnd> end;
    if (options.ModbusTcp)
        end = std::make_unique<ModbusTcpEnd>(port, rate, parity);
    else
        end = std::make_unique<TcpEnd>(port, rate, parity);
    const QString place = QStringLiteral("127.0.0.1:%1").arg(options.TcpPort);
    return serve(bus, options, std::move(end),
                 {QStringLiteral("cannot listen at ") + place + QStringLiteral(": %1"), QStringLiteral("cannot listen again: %1")});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const SimulatorOptions options = SimulatorOptions::Parse(QCoreApplication::arguments(), error);
    if (!error.isEmpty()) {
        say(stderr, error);
        return ExitBadInput;
    }
    if (options.Help) {
        std::fputs(SimulatorOptions::HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    ModuleBus bus;
    setUpBus(bus, options);
    // Turns the signals into a normal quit: the event loop returns and serve() runs its
    // destructors, among them the one that removes the link. The default action of either signal
    // would end the process without them.
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::Caught, &app, &QCoreApplication::quit);
    if (options.TcpPort != SimulatorOptions::NoTcpPort)
        return serveTcp(bus, options);
    return servePseudoTerminal(bus, options);
}
