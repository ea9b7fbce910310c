#pragma once

#include "bytearray.h"
#include "moduleanswer.h"
#include "modulemodel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Several modules on one RS-485 line, without any I/O. Each module has its own
// registers and line settings and hears a frame only at its own rate and
// parity; it answers at its own station and at station 0.
//
// Modules answer a frame after the same turnaround and at the same rate, so
// two answers start together and fight bit for bit. Drivers that disagree
// leave a real receiver with whatever the stronger one makes of it; the bus
// takes the 0 (space) as winning, as a wired-AND bus does, which is
// repeatable and what a collision looks like to a master: bits where all
// answers agree come through, the rest read 0, and the frame nearly always
// fails its CRC. Identical answers (the echo of a write to station 0) come
// through intact, as they do on a real line.
class ModuleBus
{
public:
    // A module with its own temperature drift; it starts as the module's
    // factory set-up, at station 1.
    ModuleModel &Add(std::uint32_t seed);
    std::size_t Count() const { return m_modules.size(); }
    ModuleModel &Module(std::size_t index) { return *m_modules.at(index); }
    const ModuleModel &Module(std::size_t index) const { return *m_modules.at(index); }

    // The modules whose station address in effect is station.
    std::vector<ModuleModel *> AtStation(std::uint16_t station);
    // The modules that hear a line at this rate and parity: their own.
    std::vector<ModuleModel *> Hearing(long baudRate, char parity);

    void Advance(std::chrono::milliseconds step);

    // Every module that hears the line handles the frame; what the line
    // carries back.
    ModuleAnswer HandleFrame(const ByteArray &request, long baudRate, char parity);
    static ModuleAnswer HandleFrame(const std::vector<ModuleModel *> &hearing, const ByteArray &request);

    // What the line carries when these answers are sent at once. One answer
    // is itself. Several are merged into one piece (pieces of a split answer
    // run together); a hang-up takes the line down whatever else is sent.
    static ModuleAnswer Collide(const std::vector<ModuleAnswer> &answers);

private:
    std::vector<std::unique_ptr<ModuleModel>> m_modules;
};
