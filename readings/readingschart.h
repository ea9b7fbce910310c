#pragma once

#include <QColor>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAxisTickerDateTime;
class QCPGraph;
class QCPRange;

// The live chart of the continuous readings: one trace per channel and one
// for the cold junction, over clock time, for each station of the line (a
// group of traces; a channel keeps its colour in every group, and each group
// has its own line style). It knows times and degrees only.
//
// Each trace is a QCustomPlot graph whose data (a key and a value, 16 bytes a
// point) is all the chart keeps; a missing value is stored as NaN, which the
// library draws as a break in the line. Every trace of a group gets a point
// for every sample of its station, so a group's traces share their keys and
// drop their oldest points together. Changes queue one redraw for the next turn of the event loop, so
// samples arriving faster than the screen refreshes never queue redraws.
class ReadingsChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TraceCount = 11; // a group's: CH1..CH10, then the cold junction (trace 10)
    static constexpr int ColdJunctionTrace = TraceCount - 1;
    // The last 8 hours at the fastest interval, 0.1 s; shared among the
    // groups, so that several stations cost no more memory than one.
    static constexpr std::size_t MaxSamples = 288000;

    using SampleValues = std::array<std::optional<double>, TraceCount>; // degrees; nullopt: no value

    explicit ReadingsChart(QWidget *parent = nullptr);

    static QColor TraceColour(int trace); // fixed, well-distinguishable palette
    static QString TraceName(int trace);  // "CH1".."CH10", "冷端" for the cold junction

    // One group (the default) or one per station; all points go.
    void SetGroupCount(int groups);
    // Another station's traces after those there are; returns its group.
    int AddGroup();
    int GroupCount() const { return m_GroupCount; }

    // A nullopt is a gap in that trace: the line breaks, nothing is drawn.
    void AddSample(const QDateTime &time, const SampleValues &values, int group = 0);
    void SetTraceVisible(int trace, bool visible, int group = 0);
    bool TraceVisible(int trace, int group = 0) const;
    // The time axis over all points, not following: for a log opened again.
    void ShowAll();
    // Gives back the room the traces keep for points to come: a log opened
    // again gets none, and its points are held at 16 bytes each.
    void ReleaseSpareRoom();
    // All points gone, the default span, following again.
    void Clear();

    // Following: the time axis keeps the newest sample at its right edge with
    // the span width it has. A zoom (mouse wheel) or pan (drag) by the user
    // turns following off; SetFollowing(true) returns to the newest.
    void SetFollowing(bool following);
    bool Following() const;
    std::pair<QDateTime, QDateTime> VisibleSpan() const;

    // The chart as shown, at the widget's size; false when the file cannot be
    // written.
    bool SavePng(const QString &path) const;
    // What the trace holds, oldest first; a gap is NaN.
    std::vector<std::pair<QDateTime, double>> TracePoints(int trace, int group = 0) const;
    std::size_t SampleCount(int group = 0) const;

signals:
    void VisibleSpanChanged(); // after zoom, pan, following moves, clear
    void FollowingChanged(bool following);

private:
    void SetUpPlot();
    void SetUpTimeAxis();
    void SetUpValueAxis();
    void SetUpTrace(int trace, Qt::PenStyle style);

    QCPGraph *Trace(int trace, int group = 0) const;
    bool ValidTrace(int trace, int group) const;
    bool HasSamples() const;
    double NewestKey() const;
    double OldestKey() const;
    void DropOldest(int group);
    void Redraw();

    void ShowLatest(double width);
    // True when the range moved.
    bool MoveTimeAxis(const QCPRange &range);
    void TimeAxisChanged(const QCPRange &range);
    QCPRange AllowedSpan(const QCPRange &wanted) const;
    void UpdateTimeFormat(const QCPRange &range);
    void ChangeFollowing(bool following);
    void FitValueAxis();

    QCustomPlot *m_Plot;
    int m_GroupCount = 0;
    QSharedPointer<QCPAxisTickerDateTime> m_TimeTicker;
    bool m_Following = true;
    // The chart itself moves the time axis: not the user's zoom or pan.
    bool m_MovingTimeAxis = false;
    // Oldest points dropped since their room was last given back, per group.
    std::vector<std::size_t> m_DroppedSinceCompaction;
};
