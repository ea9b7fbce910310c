#pragma once

#include "moduleconfiguration.h"

#include <QFlags>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DeviceReply;
class RequestEngine;

// What became of one value of a configuration applied to a module.
struct FieldWriteResult
{
    enum class Status {
        Confirmed,          // written, and the module reads back the value
        Refused,            // the module refused the write (ExceptionCode)
        NoAnswer,           // the write got no answer
        InvalidAnswer,      // the write's answer was not its echo (Detail)
        ReadBackDiffers,    // written, but the module reads back another value
        NotConfirmed,       // the write was taken, its read-back failed (Error)
        NotSent,            // the port closed, the search took the line or the
                            // apply was cancelled first (Error)
        NotInConfiguration, // the configuration has no value for it
        NotWritable,        // no register word stands for the value
    };

    ConfigurationField Field{ConfigurationField::Kind::StationAddress};
    Status Outcome = Status::NotSent;
    // The value to write, in the field's unit; none when not in the
    // configuration.
    std::optional<std::int32_t> Wanted;
    // The error of the request that failed: the write's, or for NotConfirmed
    // the read-back's.
    RequestError Error = RequestError::None;
    std::uint8_t ExceptionCode = 0;
    QString Detail;
    // What the module read back after the write, in the field's unit, and the
    // register's word as it came; empty when the read-back brought none.
    std::optional<std::int32_t> ReadBack;
    std::optional<std::uint16_t> ReadBackWord;

    bool Confirmed() const { return Outcome == Status::Confirmed; }
    // The result as the user reads it, after the field's label.
    QString Text() const;
};

// Applies a configuration to a module through the engine's program
// interface: for each value of the chosen groups a write and then a read of
// the same register. Every value of the groups gets a result, in order; a
// refused value, or one whose write or read-back alone is lost, does not stop
// the rest. A value with neither its write nor its read-back answered means
// the station is silent (off, another address, another rate): the rest are
// reported as not sent instead of each costing its two time-outs.
class ConfigurationWriter : public QObject
{
    Q_OBJECT

public:
    enum class Group {
        InputTypes = 0x1,
        Offsets = 0x2,
        StationAddress = 0x4,
        LineSettings = 0x8, // baud rate, stop bits and parity
    };
    Q_DECLARE_FLAGS(Groups, Group)
    static constexpr Groups AllGroups{Group::InputTypes, Group::Offsets, Group::StationAddress, Group::LineSettings};

    explicit ConfigurationWriter(RequestEngine *engine, QObject *parent = nullptr);
    ~ConfigurationWriter() override;

    // The fields of the groups in the order they are written: input types,
    // offsets, and last the station address and the line settings, which the
    // module takes up only at its next restart.
    static std::vector<ConfigurationField> FieldsOf(Groups groups);

    // Applies the configuration's values of the groups to the module at a
    // station; an apply under way is dropped first.
    void Start(std::int32_t station, const ModuleConfiguration &configuration, Groups groups);
    // The value on the line finishes, write and read-back; the rest are
    // reported as not sent, and Finished follows.
    void Cancel();
    bool Running() const { return m_Running; }
    // The station answered neither request of a value: the apply stopped.
    bool StationSilent() const { return m_StationSilent; }
    const std::vector<FieldWriteResult> &Results() const { return m_Results; }

signals:
    // Values done out of the groups' values.
    void Progress(int done, int total);
    void Finished(const std::vector<FieldWriteResult> &results);

private:
    void Next();
    void FieldFinished();
    void Record(FieldWriteResult result);
    FieldWriteResult ResultOf(const ConfigurationField &field, std::int32_t wanted, const RequestOutcome &write,
                              const RequestOutcome &readBack) const;

    QPointer<RequestEngine> m_Engine;
    std::unique_ptr<DeviceReply> m_Reply;
    std::int32_t m_Station = 0;
    ModuleConfiguration m_Configuration;
    std::vector<ConfigurationField> m_Fields;
    std::vector<FieldWriteResult> m_Results;
    bool m_Running = false;
    bool m_Cancelled = false;
    bool m_StationSilent = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ConfigurationWriter::Groups)
