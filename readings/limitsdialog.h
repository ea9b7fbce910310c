#pragma once

#include "readingslimits.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QTableWidget;

// 限值: a high and a low limit for each value of one station, each optional.
// A limit that is no temperature, or a low one not below the high one, is
// said under the table and the dialog stays open; nothing is half taken.
class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { NameColumn, LowColumn, HighColumn, ColumnCount };

    LimitsDialog(const ReadingsLimits &limits, std::int32_t station, QWidget *parent = nullptr);

    // The limits as entered; only after accept() they are all valid.
    const ReadingsLimits &Limits() const { return m_Limits; }

    // "80", "-5.5": degrees to a tenth; empty is no limit; nullopt with a
    // sentence when the text is no such temperature.
    static std::optional<std::optional<std::int16_t>> ParseDegrees(const QString &text, QString *error);

    QTableWidget *limitTable = nullptr;
    QLabel *problemLabel = nullptr;

public slots:
    void accept() override;

private:
    bool TakeRow(int row, ReadingsLimits &limits);

    ReadingsLimits m_Limits;
    std::int32_t m_Station;
};
