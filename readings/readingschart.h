#pragma once

#include <QColor>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DecimatedTrace;
class QCustomPlot;
class QCPAxisTickerDateTime;
class QCPRange;
class QMouseEvent;
class QWheelEvent;

// The live chart of the continuous readings: one trace per channel and one
// for the cold junction, over clock time, for each station of the line (a
// group of traces; a channel keeps its colour in every group, and each group
// has its own line style). It knows times and degrees only.
//
// Each trace is a QCustomPlot graph whose data (a key and a value, 16 bytes a
// point) is all the chart keeps of a sample; a missing value is stored as
// NaN, which the library draws as a break in the line. It is also where the
// window's statistics and exports read the samples from, by point number. Every trace of a group gets a point
// for every sample of its station, so a group's traces share their keys and
// drop their oldest points together. Changes queue one redraw for the next turn of the event loop, so
// samples arriving faster than the screen refreshes never queue redraws.
//
// The wheel zooms the time (following the newest goes on, the right edge
// staying there), Ctrl with the wheel the values alone; a drag pans the past
// (following stops), Shift with a drag zooms into the rectangle drawn.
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
    // "20.5", one decimal as the module measures; "--" for no value.
    static QString ValueText(const std::optional<double> &degrees);
    // Where a time lies on the time axis, and back.
    static double KeyOf(const QDateTime &time);
    static QDateTime TimeOfKey(double key);

    // One group (the default) or one per station; all points go.
    void SetGroupCount(int groups);
    // Another station's traces after those there are; returns its group.
    int AddGroup();
    int GroupCount() const { return m_GroupCount; }
    // What tells a group's traces apart where there are several ("站 3 ·
    // 硬件编号 24680"): in the legend, the cursor's readout and the markers.
    void SetGroupName(int group, const QString &name);
    // "CH1" while there is one group, "站 3 · 硬件编号 24680 CH1" with several.
    QString TraceLabel(int trace, int group = 0) const;

    // A nullopt is a gap in that trace: the line breaks, nothing is drawn.
    // Returns the number of the sample's point in its group; none when the
    // time is not valid.
    std::optional<std::uint64_t> AddSample(const QDateTime &time, const SampleValues &values, int group = 0);
    // Nothing was read from here to the next sample (the readings paused or
    // stopped): every trace of every group breaks, and the time reads as no
    // value.
    void AddGap(const QDateTime &time);
    // Samples that arrive together are drawn together: while held, a sample
    // added queues no redraw of its own; the release draws what came. What
    // the user does is drawn at once all the same.
    void HoldSampleRedraws();
    void ReleaseSampleRedraws();
    // The group's samples from first to last, both included, oldest first:
    // each one's point number, key (KeyOf, TimeOfKey) and value of every
    // trace (NaN: none). The gaps the chart put in itself are passed over.
    // The chart is where a sample's time and values are kept: whoever needs
    // more of a sample keeps only that, under the point's number.
    using PointValues = std::array<double, TraceCount>;
    using SampleVisit = std::function<void(std::uint64_t point, double key, const PointValues &values)>;
    void ForEachSample(int group, const QDateTime &first, const QDateTime &last, const SampleVisit &visit) const;
    // The number of the group's oldest point held: the points before it were
    // dropped at the cap or cleared. A group never gives a number twice, not
    // even when it is removed and made again.
    std::uint64_t FirstPoint(int group) const;
    // Where a point is drawn on the time axis: its sample's time, or the
    // newest before it when the clock was set back; NaN when not held.
    double PointKey(int group, std::uint64_t point) const;

    // Each trace's value of a group at a time: the sample taken last at or
    // before it, nullopt in a gap, before the group's first sample or after
    // its newest.
    SampleValues ValuesAt(const QDateTime &time, int group = 0) const;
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

    // The value axis fits the visible data (auto) or keeps a range the user
    // chose: set here, by zooming the value axis alone, or by a rectangle.
    void SetValueRange(double lowest, double highest);
    void SetValueAxisAuto();
    bool ValueAxisAuto() const;
    // Levels that a fitted value axis shows besides the data in view, in
    // degrees: the limit lines, so that a limit is never off the chart.
    void SetLevelsShown(std::vector<double> levels);
    std::pair<double, double> ValueRange() const;
    // The value axis fitted, the default span, following the newest.
    void ResetView();

    // Holders of the plot's cursor, markers, limit lines and export.
    QCustomPlot *Plot() const { return m_Plot; }
    // The time on the axis under a point of the plot widget.
    QDateTime TimeAt(double x) const;
    double XOf(const QDateTime &time) const;
    // What the trace holds, oldest first; a gap is NaN.
    std::vector<std::pair<QDateTime, double>> TracePoints(int trace, int group = 0) const;
    std::size_t SampleCount(int group = 0) const;

signals:
    void VisibleSpanChanged(); // after zoom, pan, following moves, clear
    void FollowingChanged(bool following);
    void ValueAxisChanged(); // auto turned on or off, or the fixed range moved

private:
    void SetUpPlot();
    void SetUpTimeAxis();
    void SetUpValueAxis();
    void SetUpTrace(int trace, Qt::PenStyle style);
    void SetUpZoom();

    DecimatedTrace *Trace(int trace, int group = 0) const;
    bool ValidTrace(int trace, int group) const;
    bool HasSamples() const;
    double NewestKey() const;
    double OldestKey() const;
    void DropOldest(int group);
    bool IsGap(int group, std::uint64_t point) const;
    void DropNumbers(int group, std::size_t dropped);
    void Redraw();

    void ShowLatest(double width);
    // True when the range moved.
    bool MoveTimeAxis(const QCPRange &range);
    void TimeAxisChanged(const QCPRange &range);
    QCPRange AllowedSpan(const QCPRange &wanted) const;
    void UpdateTimeFormat(const QCPRange &range);
    void ChangeFollowing(bool following);
    void BeforeRedraw();
    void FitValueAxis();
    void SpaceTicks();
    void ValueAxisMoved();
    void ChangeValueAxisAuto(bool automatic);
    void PlotPressed(QMouseEvent *event);
    void PlotWheel(QWheelEvent *event);

    QCustomPlot *m_Plot;
    int m_GroupCount = 0;
    std::vector<QString> m_GroupNames;
    QSharedPointer<QCPAxisTickerDateTime> m_TimeTicker;
    bool m_Following = true;
    // The chart itself moves the time axis: not the user's zoom or pan.
    bool m_MovingTimeAxis = false;
    // The time span's width as last shown: a change of width is a zoom.
    double m_ShownWidth = 0;
    // The press that began the last user move drew a zoom rectangle.
    bool m_RectangleZoom = false;
    bool m_ValueAxisAuto = true;
    // The chart itself moves the value axis: not the user's zoom.
    bool m_FittingValueAxis = false;
    std::vector<double> m_LevelsShown;
    // Oldest points dropped since their room was last given back, per group.
    std::vector<std::size_t> m_DroppedSinceCompaction;
    // Per group: the number of its oldest point, and the points that are
    // gaps put in by AddGap, not samples (a pause: a few in a day).
    struct PointNumbers
    {
        std::uint64_t First = 0;
        std::deque<std::uint64_t> Gaps;
    };
    std::vector<PointNumbers> m_Points;
    // Past the highest number any group has given: where a new group starts.
    std::uint64_t m_PointsNumbered = 0;
    bool m_SampleRedrawsHeld = false;
    // A sample is being added: the redraws it asks for may wait.
    bool m_AddingSample = false;
    // A sample came while redraws were held.
    bool m_SampleRedrawDue = false;
};
