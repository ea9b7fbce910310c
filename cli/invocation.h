#pragma once

#include "calibrationrecord.h"
#include "outputtable.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

// The line a command talks over and the station it asks, as the options
// give them.
struct LineTarget
{
    static constexpr std::int32_t DefaultBaud = 9600;
    static constexpr std::int32_t DefaultStation = 1;

    // A COM number ("3", "COM3"), a device path or tcp://HOST:PORT.
    QString Port;
    std::int32_t Baud = DefaultBaud;
    // The channel's indexes: stop bits 0 for one, 1 for two; parity 0 none,
    // 1 odd, 2 even.
    int StopBits = 0;
    int Parity = 0;
    std::int32_t Station = DefaultStation;
    // --timeout: what every answer's wait is given for the network, instead
    // of the port's own allowance.
    std::optional<std::chrono::milliseconds> NetworkAllowance;
};

// What the command line asks for: a command, its arguments and options.
struct Invocation
{
    QString Command;
    // The command's own words after its name: the field of get, the action
    // and file of profile.
    QStringList Arguments;
    LineTarget Line;
    OutputTable::Format Format = OutputTable::Format::Table;
    bool Verbose = false;

    // get, set: the channel of an offset or input type, 1 to 10.
    std::optional<int> Channel;
    // set, profile apply: the station address and line settings may be
    // written.
    bool Confirmed = false;
    // set, profile apply at station 0: the station address and line settings
    // go to every module on the line.
    bool AllModules = false;
    // set, profile apply: a rate the PC cannot use may be written.
    bool Forced = false;
    // profile apply --groups station: the address the module is given.
    std::optional<std::int32_t> NewStation;
    // profile apply: the module restarted after its station address or line
    // settings, the line reopened at them and the module confirmed.
    bool Restart = false;
    // profile apply and verify: the groups named by --groups.
    QStringList Groups;
    // scan.
    std::int32_t FirstStation = 0;
    std::int32_t LastStation = 0;
    // log.
    std::chrono::milliseconds Interval{0};
    std::optional<std::chrono::milliseconds> Duration;
    QString CsvPath;
    // calibrate: the channels, references and rules, who and against what,
    // and where the record goes (empty: nowhere).
    CalibrationSettings Calibration;
    CalibrationWitness Witness;
    QString RecordPath;
    QString PdfPath;
};
