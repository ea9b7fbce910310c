/*
 * Derives a calibration channel's errors, whether it has ended and its displayed state from the
 * stored fields, changing none of them.
 */
#include "calibrationchannel.h"

#include <QCoreApplication>

std::optional<double> CalibrationChannel::AsFoundError() const
{
    // Mean minus reference, so a positive error means the channel reads high: 100.3 against 100.0
    // gives 0.3. Without a stable reading there is no value, which is not the same as an error of
    // zero.
    return AsFound ? std::optional<double>(AsFound->Mean - Reference) : std::nullopt;
}

std::optional<double> CalibrationChannel::AsLeftError() const
{
    return AsLeft ? std::optional<double>(AsLeft->Mean - Reference) : std::nullopt;
}

bool CalibrationChannel::Ended() const
{
    // NotWritten ends a channel too, though it was neither passed nor failed.
    return Status == State::Passed || Status == State::Failed || Status == State::NotWritten;
}

QString CalibrationChannel::StateText(State state)
{
    switch (state) {
    case State::Waiting: return QCoreApplication::translate("CalibrationChannel", "等待");
    case State::SettlingAsFound: return QCoreApplication::translate("CalibrationChannel", "等待稳定 (校准前)");
    case State::AsFound: return QCoreApplication::translate("CalibrationChannel", "已测校准前值");
    case State::Written: return QCoreApplication::translate("CalibrationChannel", "偏移值已写入");
    case State::SettlingAsLeft: return QCoreApplication::translate("CalibrationChannel", "等待稳定 (校准后)");
    case State::Passed: return QCoreApplication::translate("CalibrationChannel", "合格");
    case State::Failed: return QCoreApplication::translate("CalibrationChannel", "不合格");
    case State::NotWritten: return QCoreApplication::translate("CalibrationChannel", "仅测量, 未写入");
    }
    return {};
}
