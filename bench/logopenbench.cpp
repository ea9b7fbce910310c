// A saved readings log opened again: a day at one sample a second (86,400
// rows of ten channels and the cold junction), written by the tool's own
// log, opened in a ReadingsWindow until its chart has been drawn. The time to
// the first drawn chart (median of five openings), and the memory the
// opened log holds and needed at its peak against the file's size.

#include "processusage.h"
#include "readingschart.h"
#include "readingslog.h"
#include "readingswindow.h"
#include "resultrow.h"
#include "samplestats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int Rows = 86400;
constexpr int Openings = 5;
constexpr double TimeGoalSeconds = 1.0;
constexpr double MemoryGoalShare = 3.0;
constexpr double BytesPerKb = 1024.0;
constexpr std::int32_t Station = 1;
constexpr std::int32_t HardwareNumber = 13579;
// Values that change every row, as a furnace warming up does, so that the
// chart has a real line to draw.
constexpr double RoomTenths = 215.0;
constexpr double RiseTenthsPerRow = 0.02;
constexpr double WaveTenths = 30.0;
constexpr double WaveRows = 900.0;

ReadingsSample sampleAt(const QDateTime &start, int row)
{
    ReadingsSample sample;
    sample.Time = start.addSecs(row);
    sample.Station = Station;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        const double tenths = RoomTenths + RiseTenthsPerRow * row * (value + 1)
            + WaveTenths * std::sin((row + value * WaveRows / ReadingsSample::ValueCount) / WaveRows);
        sample.Tenths[value] = static_cast<std::int16_t>(std::lround(tenths));
        sample.States[value] = ReadingsSample::ValueState::Measured;
    }
    return sample;
}

bool writeDay(const QString &path)
{
    ReadingsLog log;
    QString error;
    if (!log.Open(path, ReadingsLog::OpenMode::Replace, &error)) {
        ResultRow::Note(QStringLiteral("logopenbench: %1").arg(error));
        return false;
    }
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int row = 0; row < Rows; ++row) {
        if (!log.Write(sampleAt(start, row), HardwareNumber, &error)) {
            ResultRow::Note(QStringLiteral("logopenbench: %1").arg(error));
            return false;
        }
    }
    return true;
}

// Opened and drawn: the queued redraw runs, then the chart is painted.
double openSeconds(const QString &path, std::unique_ptr<ReadingsWindow> &window)
{
    window = std::make_unique<ReadingsWindow>(nullptr);
    window->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    if (!window->OpenSavedLog(path))
        return -1;
    QCoreApplication::processEvents();
    window->Chart()->grab();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    if (!writeDay(path))
        return 1;
    const double fileKb = QFileInfo(path).size() / BytesPerKb;
    // Fonts, styles and the plot's first use, before the baseline.
    {
        ReadingsWindow warm(nullptr);
        warm.show();
        QCoreApplication::processEvents();
        warm.Chart()->grab();
    }
    const long anonBefore = ProcessUsage::StatusKb("RssAnon");
    const long peakBefore = ProcessUsage::StatusKb("VmHWM");
    SampleStats seconds;
    std::unique_ptr<ReadingsWindow> window;
    seconds.Add(openSeconds(path, window));
    const double heldKb = ProcessUsage::StatusKb("RssAnon") - anonBefore;
    const double peakKb = ProcessUsage::StatusKb("VmHWM") - peakBefore;
    const QString status = window->StatusText();
    for (int opening = 1; opening < Openings; ++opening) {
        window.reset();
        seconds.Add(openSeconds(path, window));
    }
    if (seconds.Min() < 0) {
        ResultRow::Note(QStringLiteral("logopenbench: the log was refused: %1").arg(window->ProblemText()));
        return 1;
    }
    ResultRow::Note(QStringLiteral("logopenbench: %1 kB file; %2; openings %3 s")
                        .arg(ResultRow::Number(fileKb, 0), status,
                             [&] {
                                 QStringList all;
                                 for (const double s : seconds.Values())
                                     all << ResultRow::Number(s, 3);
                                 return all.join(QStringLiteral(", "));
                             }()));
    ResultRow{QStringLiteral("Open a saved log, 86,400 rows x 11, to the first drawn chart (median / max of %1)")
                  .arg(Openings),
              QStringLiteral("%1 / %2 s").arg(ResultRow::Number(seconds.Median(), 3), ResultRow::Number(seconds.Max(), 3)),
              QStringLiteral("median <= %1 s").arg(ResultRow::Number(TimeGoalSeconds, 1)),
              seconds.Median() <= TimeGoalSeconds}
        .Print();
    const double heldShare = heldKb / fileKb;
    const double peakShare = peakKb / fileKb;
    ResultRow{QStringLiteral("Memory of the opened log against its file (%1 kB): held (anonymous RSS growth) / peak "
                             "(VmHWM growth)")
                  .arg(ResultRow::Number(fileKb, 0)),
              QStringLiteral("%1x / %2x").arg(ResultRow::Number(heldShare, 2), ResultRow::Number(peakShare, 2)),
              QStringLiteral("<= %1x").arg(ResultRow::Number(MemoryGoalShare, 0)),
              std::max(heldShare, peakShare) <= MemoryGoalShare}
        .Print();
    return 0;
}
