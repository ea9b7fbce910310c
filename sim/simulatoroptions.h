#pragma once

#include "modulefault.h"
#include "modulelinesettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The simulator's command line.
struct SimulatorOptions
{
    QString LinkPath;
    ModuleLineSettings Settings;
    std::vector<int> OpenSensors;
    ModuleFaultSetting Fault;
    std::uint32_t Seed = 0;
    bool Verbose = false;
    bool Help = false;

    // Arguments as QCoreApplication::arguments() gives them, program name
    // first. On a mistake, error holds one line that says what was wrong.
    static SimulatorOptions Parse(const QStringList &arguments, QString &error);
    static QString HelpText();

private:
    static QString BaudOptionHelp();
};
