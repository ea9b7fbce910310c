// htx7520-sim: the HTX7520 module on a pseudo-terminal or behind a simulated
// serial device server on TCP, for trying and testing the tool without
// hardware. See --help.

#include "controlinput.h"
#include "devicelink.h"
#include "modulebus.h"
#include "signalwatcher.h"
#include "simulatorline.h"
#include "simulatoroptions.h"
#include "tcpline.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Bad input to the simulator itself, as opposed to a failure of the system.
constexpr int ExitBadInput = 2;
constexpr int ExitFailure = 1;

void say(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "htx7520-sim: %s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

void setUpModel(ModuleModel &model, const SimulatorOptions &options, std::uint16_t address)
{
    ModuleLineSettings settings = options.Settings;
    settings.Address = address;
    model.Registers().SetLineSettings(settings);
    for (int channel : options.OpenSensors)
        model.Registers().SetOpenSensor(channel, true);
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
    std::uint32_t seed = options.Seed;
    for (const SimulatedModule &module : options.Modules) {
        ModuleModel &model = bus.Add(seed++);
        setUpModel(model, options, module.Address);
        model.Registers().SetHardwareNumber(module.HardwareNumber);
    }
}

bool placeLink(DeviceLink *link, const QString &device)
{
    QString error;
    if (!link || link->PointTo(device, error))
        return true;
    say(stderr, error);
    return false;
}

int servePseudoTerminal(ModuleBus &bus, const SimulatorOptions &options)
{
    QString error;
    SimulatorLine line(bus);
    line.SetVerbose(options.Verbose);
    if (!line.Open(error)) {
        say(stderr, QStringLiteral("cannot open a pseudo-terminal: %1").arg(error));
        return ExitFailure;
    }
    const std::unique_ptr<DeviceLink> link = options.LinkPath.isEmpty() ? nullptr : std::make_unique<DeviceLink>(options.LinkPath);
    if (!placeLink(link.get(), line.DevicePath()))
        return ExitBadInput;

    QObject::connect(&line, &SimulatorLine::Reopened, qApp, [&](const QString &device) {
        if (!placeLink(link.get(), device))
            QCoreApplication::exit(ExitFailure);
        say(stdout, QStringLiteral("ready on %1").arg(device));
    });
    QObject::connect(&line, &SimulatorLine::ReopenFailed, qApp, [](const QString &reason) {
        say(stderr, QStringLiteral("cannot open a pseudo-terminal: %1").arg(reason));
        QCoreApplication::exit(ExitFailure);
    });
    ControlInput control(bus, STDIN_FILENO);
    say(stdout, QStringLiteral("ready on %1").arg(line.DevicePath()));
    return QCoreApplication::exec();
}

int serveTcp(ModuleBus &bus, const SimulatorOptions &options)
{
    QString error;
    TcpLine line(bus, options.Settings.BaudRate(), options.Settings.Parity());
    line.SetVerbose(options.Verbose);
    if (!line.Listen(static_cast<std::uint16_t>(options.TcpPort), error)) {
        say(stderr, QStringLiteral("cannot listen at 127.0.0.1:%1: %2").arg(options.TcpPort).arg(error));
        return ExitFailure;
    }
    QObject::connect(&line, &TcpLine::Reopened, qApp,
                     [](const QString &address) { say(stdout, QStringLiteral("ready on %1").arg(address)); });
    QObject::connect(&line, &TcpLine::ReopenFailed, qApp, [](const QString &reason) {
        say(stderr, QStringLiteral("cannot listen again: %1").arg(reason));
        QCoreApplication::exit(ExitFailure);
    });
    ControlInput control(bus, STDIN_FILENO);
    say(stdout, QStringLiteral("ready on %1").arg(line.Address()));
    return QCoreApplication::exec();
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
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::Caught, &app, &QCoreApplication::quit);
    if (options.TcpPort != SimulatorOptions::NoTcpPort)
        return serveTcp(bus, options);
    return servePseudoTerminal(bus, options);
}
