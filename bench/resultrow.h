#pragma once

#include <QString>

// One row of the benchmark table. Every program prints its rows on standard
// output, tab-separated after "ROW"; run.sh gathers them into one table.
// Everything else a program says (samples, breakdowns) goes to standard error,
// which run.sh keeps in its log.
struct ResultRow
{
    QString Figure;
    QString Value;
    QString Goal;
    bool Met = false;

    void Print() const;

    static void Note(const QString &text);
    // "12.3" with the given number of decimals.
    static QString Number(double value, int decimals = 1);
};
