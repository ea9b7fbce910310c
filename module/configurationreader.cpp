#include "configurationreader.h"

#include "devicereply.h"
#include "requestengine.h"

#include <QCoreApplication>

using namespace DeviceFunctions;

namespace {

using Kind = ConfigurationField::Kind;

std::vector<ConfigurationField> channelFields(Kind kind)
{
    std::vector<ConfigurationField> fields;
    for (int channel = 1; channel <= ConfigurationField::ChannelCount; ++channel)
        fields.emplace_back(kind, channel);
    return fields;
}

// A block read that went wrong for a reason of the line itself, not of the
// module: reading its registers one at a time would go the same way.
bool endsEveryRequest(RequestError error)
{
    return error == RequestError::PortClosed || error == RequestError::SearchRunning
        || error == RequestError::Cancelled;
}

// A register of a valid answer, as the configuration keeps it.
ConfigurationValue valueOf(const ConfigurationField &field, std::optional<std::uint16_t> word)
{
    if (!word)
        return ConfigurationValue::Invalid(QCoreApplication::translate("ConfigurationReader", "应答中没有该寄存器"));
    if (const auto value = field.ValueOfWord(*word))
        return ConfigurationValue::Of(*value);
    ConfigurationValue unlisted = ConfigurationValue::Invalid(
        QCoreApplication::translate("ConfigurationReader", "模块的值 %1 不在其列表中").arg(*word));
    unlisted.UnlistedWord = *word;
    return unlisted;
}

bool settled(const ConfigurationValue &value)
{
    return value.Present() || value.Error != RequestError::None;
}

} // namespace

// A stretch of registers read in one request, and the configuration's values
// in it (the settings block also holds the cold junction, which is none).
struct ConfigurationReader::Block
{
    FunctionId Read;
    std::vector<ConfigurationField> Fields;
};

ConfigurationReader::ConfigurationReader(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
{
}

ConfigurationReader::~ConfigurationReader() = default;

const std::vector<ConfigurationReader::Block> &ConfigurationReader::Blocks()
{
    static const std::vector<Block> blocks{
        {FunctionId::ReadSettingsBlock,
         {{Kind::StationAddress}, {Kind::BaudRate}, {Kind::HardwareNumber}, {Kind::StopBits}, {Kind::Parity}}},
        {FunctionId::ReadInputTypeBlock, channelFields(Kind::InputType)},
        {FunctionId::ReadOffsetBlock, channelFields(Kind::Offset)},
    };
    return blocks;
}

void ConfigurationReader::Start(std::int32_t station)
{
    // Deleting the reply drops what waits of an earlier read.
    m_Reply.reset();
    m_Configuration = ModuleConfiguration{};
    m_Configuration.ReadAt = QDateTime::currentDateTime();
    m_Station = station;
    m_Singles.clear();
    m_Settled = 0;
    m_Running = true;
    m_Cancelled = false;
    m_Stage = Stage::Blocks;
    std::vector<DeviceRequest> requests;
    for (const Block &block : Blocks())
        requests.push_back({block.Read, station, 0, 0});
    Submit(std::move(requests));
}

void ConfigurationReader::Cancel()
{
    if (!m_Running)
        return;
    m_Cancelled = true;
    if (m_Reply)
        m_Reply->Cancel();
}

void ConfigurationReader::Submit(std::vector<DeviceRequest> requests)
{
    if (!m_Engine) {
        SettleRest(RequestError::PortClosed);
        Finish();
        return;
    }
    m_Reply.reset(m_Engine->Submit(std::move(requests)));
    connect(m_Reply.get(), &DeviceReply::Progress, this, &ConfigurationReader::Answered);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ConfigurationReader::ReplyFinished);
}

void ConfigurationReader::Answered(int done)
{
    const auto index = static_cast<std::size_t>(done - 1);
    const RequestOutcome &outcome = m_Reply->Outcomes().at(index);
    if (m_Stage == Stage::Blocks)
        TakeBlock(Blocks().at(index), outcome);
    else
        TakeSingle(m_Singles.at(index), outcome);
}

void ConfigurationReader::ReplyFinished()
{
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    if (m_Stage == Stage::Blocks && !m_Singles.empty()) {
        ReadSingleRegisters();
        return;
    }
    Finish();
}

// The registers of a block stand in its answer in the order of the map.
void ConfigurationReader::TakeBlock(const Block &block, const RequestOutcome &outcome)
{
    // Whatever else kept the block from coming whole (the module refused it:
    // 02, a register of the stretch it does not have, or 03, more registers
    // than it reads at once; it kept silent; it answered with fewer
    // registers), its registers are read one at a time, as the window reads
    // them and as every module answers.
    if (!outcome.Ok() && !endsEveryRequest(outcome.Error)) {
        m_Singles.insert(m_Singles.end(), block.Fields.begin(), block.Fields.end());
        return;
    }
    const std::uint16_t first = Function(block.Read).Register;
    const auto &words = outcome.Value.Words;
    for (const ConfigurationField &field : block.Fields) {
        const auto position = static_cast<std::size_t>(field.Register() - first);
        if (!outcome.Ok())
            Settle(field, ConfigurationValue::Missing(outcome));
        else
            Settle(field, valueOf(field, position < words.size() ? words[position] : std::nullopt));
    }
}

void ConfigurationReader::TakeSingle(const ConfigurationField &field, const RequestOutcome &outcome)
{
    if (!outcome.Ok()) {
        Settle(field, ConfigurationValue::Missing(outcome));
        return;
    }
    const auto &words = outcome.Value.Words;
    Settle(field, valueOf(field, words.empty() ? std::nullopt : words.front()));
}

void ConfigurationReader::Settle(const ConfigurationField &field, ConfigurationValue value)
{
    m_Configuration.Set(field, std::move(value));
    ++m_Settled;
    emit Progress(m_Settled, ConfigurationField::Count);
}

void ConfigurationReader::SettleRest(RequestError why)
{
    RequestOutcome outcome;
    outcome.Error = why;
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (!settled(m_Configuration.At(field)))
            Settle(field, ConfigurationValue::Missing(outcome));
    }
}

void ConfigurationReader::ReadSingleRegisters()
{
    m_Stage = Stage::SingleRegisters;
    if (m_Cancelled) {
        SettleRest(RequestError::Cancelled);
        Finish();
        return;
    }
    std::vector<DeviceRequest> requests;
    for (const ConfigurationField &field : m_Singles)
        requests.push_back(field.ReadRequest(m_Station));
    Submit(std::move(requests));
}

void ConfigurationReader::Finish()
{
    m_Running = false;
    emit Finished(m_Configuration);
}
