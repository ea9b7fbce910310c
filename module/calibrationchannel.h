#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// A channel's readings averaged once they held still: the mean and spread of
// the samples that proved the reading stable, and when that was.
struct StableReading
{
    double Mean = 0;
    double Spread = 0;
    int Samples = 0;
    QDateTime Time;
};

// One channel of a calibration: what it was to read, what it read before
// and after its correction, the offsets, and how it ended.
struct CalibrationChannel
{
    enum class State {
        Waiting,         // not reached yet
        SettlingAsFound, // read until stable
        AsFound,         // the as-found mean is known, the new offset computed
        Written,         // the new offset is in the module
        SettlingAsLeft,  // read until stable again
        Passed,          // as-left error within the tolerance
        Failed,          // see Reason
        NotWritten,      // measured only: the user did not confirm the offsets
    };

    int Channel = 1;
    // The reference temperature applied to the channel, in degrees.
    double Reference = 0;
    State Status = State::Waiting;
    std::optional<std::int32_t> InputType;
    // Offsets in tenths of a degree: as the module held it before, and as it
    // holds it afterwards (the computed one until written).
    std::optional<std::int32_t> OffsetBefore;
    std::optional<std::int32_t> OffsetAfter;
    bool OffsetWritten = false;
    std::optional<StableReading> AsFound;
    std::optional<StableReading> AsLeft;
    // Why the channel failed, as a sentence for the user.
    QString Reason;

    // The reading's error against the reference, in degrees.
    std::optional<double> AsFoundError() const;
    std::optional<double> AsLeftError() const;
    bool Ended() const;
    // What its state is called in the window's table and the record.
    static QString StateText(State state);
};
