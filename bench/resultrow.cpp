/*
 * Writes the benchmark's output as UTF-8 and flushes after each line, so that what was printed
 * survives if the program dies later.
 */
#include "resultrow.h"

#include <cmath>
#include <cstdio>

void ResultRow::Print() const
{
    // All four texts are filled in at once, so a "%1" inside one stays as it is.
    const QString line = QStringLiteral("ROW\t%1\t%2\t%3\t%4\n")
                             .arg(Figure, Value, Goal, Met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void ResultRow::Note(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

QString ResultRow::Number(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    return QString::number(value, 'f', decimals);
}
