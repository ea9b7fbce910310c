#pragma once

#include "moduleconfiguration.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class DeviceReply;
class RequestEngine;

// Reads a module's whole configuration through the engine's program
// interface: where the register map is contiguous, several registers in one
// request (station address to parity, the ten input types, the ten offsets:
// three requests in all), and one register at a time for a block the module
// does not read whole. Its requests take their turn on the line with the
// window's.
class ConfigurationReader : public QObject
{
    Q_OBJECT

public:
    explicit ConfigurationReader(RequestEngine *engine, QObject *parent = nullptr);
    ~ConfigurationReader() override;

    // Reads the module at a station; a read under way is dropped first.
    void Start(std::int32_t station);
    // The request on the line finishes; the values not read by then are
    // marked cancelled, and Finished follows.
    void Cancel();
    bool Running() const { return m_Running; }
    const ModuleConfiguration &Configuration() const { return m_Configuration; }

signals:
    // Values settled, read or known to be missing, out of all of them.
    void Progress(int done, int total);
    void Finished(const ModuleConfiguration &configuration);

private:
    struct Block;
    enum class Stage { Blocks, SingleRegisters };

    static const std::vector<Block> &Blocks();

    void Submit(std::vector<DeviceFunctions::DeviceRequest> requests);
    void Answered(int done);
    void ReplyFinished();
    void TakeBlock(const Block &block, const RequestOutcome &outcome);
    void TakeSingle(const ConfigurationField &field, const RequestOutcome &outcome);
    void Settle(const ConfigurationField &field, ConfigurationValue value);
    // Every value not settled yet is missing for this reason.
    void SettleRest(RequestError why);
    void ReadSingleRegisters();
    void Finish();

    QPointer<RequestEngine> m_Engine;
    std::unique_ptr<DeviceReply> m_Reply;
    Stage m_Stage = Stage::Blocks;
    std::int32_t m_Station = 0;
    ModuleConfiguration m_Configuration;
    // The fields read one at a time, in the order of their requests.
    std::vector<ConfigurationField> m_Singles;
    int m_Settled = 0;
    bool m_Running = false;
    bool m_Cancelled = false;
};
