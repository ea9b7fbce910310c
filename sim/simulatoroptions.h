#pragma once

#include "modulefault.h"
#include "modulelinesettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One module of several on the line (--module).
struct SimulatedModule
{
    std::uint16_t Address = ModuleLineSettings::MinAddress;
    std::uint16_t HardwareNumber = 0;
};

// The simulator's command line.
struct SimulatorOptions
{
    static constexpr int NoTcpPort = -1;

    QString LinkPath;
    // --tcp: the loopback port to listen at instead of a pseudo-terminal, 0
    // for a free one; NoTcpPort for the pseudo-terminal.
    int TcpPort = NoTcpPort;
    // --modbus-tcp: TcpPort is a Modbus TCP gateway's, not a device server's.
    bool ModbusTcp = false;
    // The line settings of every module; the address is the single module's.
    ModuleLineSettings Settings;
    // Empty for the single module of --address.
    std::vector<SimulatedModule> Modules;
    std::vector<int> OpenSensors;
    ModuleFaultSetting Fault;
    std::uint32_t Seed = 0;
    bool Verbose = false;
    // --steady: the channels hold their temperatures.
    bool Steady = false;
    bool Help = false;

    // Arguments as QCoreApplication::arguments() gives them, program name
    // first. On a mistake, error holds one line that says what was wrong.
    static SimulatorOptions Parse(const QStringList &arguments, QString &error);
    static QString HelpText();

private:
    static QString BaudOptionHelp();
};
