#pragma once

#include "bytearray.h"
#include "moduleanswer.h"
#include "modulefault.h"
#include "modulelinesettings.h"
#include "moduleregisterbank.h"

#include <chrono>
#include <cstdint>
#include <random>

// The HTX7520 as a Modbus RTU slave, without any I/O: a request frame goes
// in, the answer comes out. Time passes only through Advance, so that the
// temperature drift and the silence after a restart are exact in tests.
class ModuleModel
{
public:
    static constexpr std::uint32_t DefaultSeed = 7520;
    // After answering a restart the module is deaf while it boots.
    static constexpr std::chrono::milliseconds RestartSilence{1000};
    // The largest read a Modbus RTU answer of 256 bytes can carry.
    static constexpr std::uint16_t MaxReadCount = 125;

    explicit ModuleModel(std::uint32_t seed = DefaultSeed);

    ModuleAnswer HandleFrame(const ByteArray &request);

    void Advance(std::chrono::milliseconds step);
    std::chrono::milliseconds Now() const { return m_now; }
    bool IsRestarting() const { return m_restarting; }

    // The settings the module talks with now; those written since the last
    // restart are in Registers().StoredSettings().
    const ModuleLineSettings &ActiveSettings() const { return m_registers.ActiveSettings(); }
    ModuleRegisterBank &Registers() { return m_registers; }
    const ModuleRegisterBank &Registers() const { return m_registers; }

    // A hang-up happens once: the fault returns to None when it is committed.
    void SetFault(const ModuleFaultSetting &fault) { m_fault = fault; }
    const ModuleFaultSetting &Fault() const { return m_fault; }

private:
    bool IsForUs(const ByteArray &request) const;
    ByteArray Process(const ByteArray &request);
    ByteArray ReadHolding(const ByteArray &request) const;
    ByteArray WriteSingle(const ByteArray &request);
    ModuleAnswer FaultInsteadOfAnswer(const ByteArray &request);
    ModuleAnswer FaultOnAnswer(ByteArray answer) const;
    ByteArray FloodNoise();
    void StartRestart();

    ModuleRegisterBank m_registers;
    ModuleFaultSetting m_fault;
    std::minstd_rand m_noise;
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_restartEnds{0};
    bool m_restarting = false;
};
