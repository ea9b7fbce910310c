#include "readingschart.h"

#include "decimatedtrace.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr Seconds DefaultSpan = 60s;
constexpr Seconds ShortestSpan = 1s;
constexpr double MsPerSecond = 1000.0;
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// With nothing to show, the range of room temperature and a little heat.
constexpr double DefaultLowest = 0.0;
constexpr double DefaultHighest = 100.0;
// Room above and below the visible data: a twentieth of its range, and at
// least half a degree, so that a steady reading is not drawn on the frame.
constexpr double ValueMarginShare = 0.05;
constexpr double LeastValueMargin = 0.5;

// Dropped points keep their room at the front of a trace's data until this
// many have gone; then the trace is moved down in one go. Left to the library,
// a full trace would hold two and a half times its points before it gives the
// room back.
constexpr std::size_t CompactionBatch = ReadingsChart::MaxSamples / 16;

// Tick labels keep at least their own width apart; the ticker may choose a
// rounder step than the count asks for, up to this many more labels.
constexpr double LabelRoomShare = 2.0;
constexpr int FewestTicks = 2;
// Room between value labels, in lines of text.
constexpr double ValueLabelLines = 3.0;
// What the widest time label reads like: every digit is as wide.
const QString WidestTime = QStringLiteral("00:00:00");
const QString WidestDate = QStringLiteral("0000-00-00");

constexpr auto ValueZoomModifier = Qt::ControlModifier;
constexpr auto RectangleZoomModifier = Qt::ShiftModifier;

// The module measures tenths of a degree.
constexpr int ValueDecimals = 1;
const QString NoValueText = QStringLiteral("--");

// One pixel wide: the fastest line to draw, and the traces stay apart.
constexpr int TraceWidth = 1;
// A group's line style tells its station apart; a channel keeps its colour.
constexpr std::array<Qt::PenStyle, 4> GroupStyles{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
// A channel number is its trace's index plus one.
constexpr int FirstChannel = 1;

const QString TimeOnly = QStringLiteral("hh:mm:ss");
const QString DateAndTime = QStringLiteral("yyyy-MM-dd\nhh:mm:ss");
QString ValueLabel()
{
    return ReadingsChart::tr("温度 (°C)");
}

QString ColdJunctionName()
{
    return ReadingsChart::tr("冷端");
}

QString TimeLabel()
{
    return ReadingsChart::tr("时间");
}

// Ten hues that stay apart on a white ground and for most colour-blind eyes,
// and black for the cold junction.
constexpr std::array<QRgb, ReadingsChart::TraceCount> Palette{
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x000000,
};

bool validTrace(int trace)
{
    return trace >= 0 && trace < ReadingsChart::TraceCount;
}

// The time axis counts seconds since the epoch, to the millisecond.
double toKey(const QDateTime &time)
{
    return static_cast<double>(time.toMSecsSinceEpoch()) / MsPerSecond;
}

QDateTime fromKey(double key)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(key * MsPerSecond));
}

double valueOrGap(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? *value : NoValue;
}

QCPRange withMargin(const QCPRange &range)
{
    const double margin = std::max(range.size() * ValueMarginShare, LeastValueMargin);
    return QCPRange(range.lower - margin, range.upper + margin);
}

QCPRange endingNow(Seconds width)
{
    const double now = toKey(QDateTime::currentDateTime());
    return QCPRange(now - width.count(), now);
}

} // namespace

ReadingsChart::ReadingsChart(QWidget *parent)
    : QWidget(parent)
    , m_Plot(new QCustomPlot(this))
{
    SetUpPlot();
    SetGroupCount(1);
    SetUpValueAxis();
    SetUpTimeAxis();
}

QColor ReadingsChart::TraceColour(int trace)
{
    return validTrace(trace) ? QColor(Palette[static_cast<std::size_t>(trace)]) : QColor();
}

QString ReadingsChart::TraceName(int trace)
{
    if (trace == ColdJunctionTrace)
        return ColdJunctionName();
    return validTrace(trace) ? QStringLiteral("CH%1").arg(trace + FirstChannel) : QString();
}

QString ReadingsChart::ValueText(const std::optional<double> &degrees)
{
    return degrees && std::isfinite(*degrees) ? QString::number(*degrees, 'f', ValueDecimals) : NoValueText;
}

double ReadingsChart::KeyOf(const QDateTime &time)
{
    return toKey(time);
}

QDateTime ReadingsChart::TimeOfKey(double key)
{
    return fromKey(key);
}

// The groups that stay keep their traces as the user set them (hidden or
// shown).
void ReadingsChart::SetGroupCount(int groups)
{
    groups = std::max(groups, 1);
    while (m_Plot->graphCount() > groups * TraceCount)
        m_Plot->removeGraph(m_Plot->graphCount() - 1);
    m_GroupCount = std::min(m_GroupCount, groups);
    m_DroppedSinceCompaction.resize(static_cast<std::size_t>(m_GroupCount));
    m_Points.resize(static_cast<std::size_t>(m_GroupCount));
    m_GroupNames.resize(static_cast<std::size_t>(m_GroupCount));
    while (m_GroupCount < groups)
        AddGroup();
    Clear();
}

int ReadingsChart::AddGroup()
{
    const int group = m_GroupCount++;
    m_DroppedSinceCompaction.push_back(0);
    // A group made again does not reuse the numbers of the one removed.
    m_Points.push_back({m_PointsNumbered, {}});
    m_GroupNames.emplace_back();
    for (int trace = 0; trace < TraceCount; ++trace)
        SetUpTrace(trace, GroupStyles[static_cast<std::size_t>(group) % GroupStyles.size()]);
    Redraw();
    return group;
}

void ReadingsChart::SetGroupName(int group, const QString &name)
{
    if (!ValidTrace(0, group))
        return;
    m_GroupNames[static_cast<std::size_t>(group)] = name;
    for (int g = 0; g < m_GroupCount; ++g) {
        for (int trace = 0; trace < TraceCount; ++trace)
            Trace(trace, g)->setName(TraceLabel(trace, g));
    }
    Redraw();
}

QString ReadingsChart::TraceLabel(int trace, int group) const
{
    if (m_GroupCount <= 1 || !ValidTrace(trace, group) || m_GroupNames[static_cast<std::size_t>(group)].isEmpty())
        return TraceName(trace);
    return m_GroupNames[static_cast<std::size_t>(group)] + u' ' + TraceName(trace);
}

std::optional<std::uint64_t> ReadingsChart::AddSample(const QDateTime &time, const SampleValues &values, int group)
{
    if (!time.isValid() || !ValidTrace(0, group))
        return std::nullopt;
    const QScopedValueRollback<bool> adding(m_AddingSample, true);
    // A sample older than the newest (the clock was set back) would be
    // drawn out of order; it keeps its place at the end.
    const double key = HasSamples() ? std::max(toKey(time), NewestKey()) : toKey(time);
    for (int trace = 0; trace < TraceCount; ++trace)
        Trace(trace, group)->Append(key, valueOrGap(values[static_cast<std::size_t>(trace)]));
    DropOldest(group);
    if (m_Following)
        ShowLatest(m_Plot->xAxis->range().size());
    Redraw();
    const std::uint64_t point = FirstPoint(group) + SampleCount(group) - 1;
    m_PointsNumbered = std::max(m_PointsNumbered, point + 1);
    return point;
}

// Every group breaks: the pause was the whole line's.
void ReadingsChart::AddGap(const QDateTime &time)
{
    if (!time.isValid())
        return;
    const SampleValues none;
    for (int group = 0; group < m_GroupCount; ++group) {
        const std::size_t count = SampleCount(group);
        if (count == 0 || std::isnan((Trace(0, group)->data()->constEnd() - 1)->value))
            continue;
        if (const std::optional<std::uint64_t> point = AddSample(time, none, group))
            m_Points[static_cast<std::size_t>(group)].Gaps.push_back(*point);
    }
}

// Every trace of a group has a point for every sample, so the first trace's
// keys are the group's times.
void ReadingsChart::ForEachSample(int group, const QDateTime &first, const QDateTime &last,
                                  const SampleVisit &visit) const
{
    if (SampleCount(group) == 0 || !first.isValid() || !last.isValid())
        return;
    std::array<QSharedPointer<QCPGraphDataContainer>, TraceCount> data;
    for (int trace = 0; trace < TraceCount; ++trace)
        data[static_cast<std::size_t>(trace)] = Trace(trace, group)->data();
    const auto begin = data[0]->constBegin();
    const int from = static_cast<int>(data[0]->findBegin(toKey(first), false) - begin);
    const int to = static_cast<int>(data[0]->findEnd(toKey(last), false) - begin);
    const std::uint64_t firstPoint = FirstPoint(group);
    PointValues values{};
    for (int at = from; at < to; ++at) {
        const std::uint64_t point = firstPoint + static_cast<std::uint64_t>(at);
        if (IsGap(group, point))
            continue;
        for (int trace = 0; trace < TraceCount; ++trace)
            values[static_cast<std::size_t>(trace)] = (data[static_cast<std::size_t>(trace)]->constBegin() + at)->value;
        visit(point, (begin + at)->key, values);
    }
}

std::uint64_t ReadingsChart::FirstPoint(int group) const
{
    return ValidTrace(0, group) ? m_Points[static_cast<std::size_t>(group)].First : 0;
}

double ReadingsChart::PointKey(int group, std::uint64_t point) const
{
    const std::uint64_t first = FirstPoint(group);
    if (point < first || point - first >= SampleCount(group))
        return NoValue;
    return (Trace(0, group)->data()->constBegin() + static_cast<int>(point - first))->key;
}

bool ReadingsChart::IsGap(int group, std::uint64_t point) const
{
    const std::deque<std::uint64_t> &gaps = m_Points[static_cast<std::size_t>(group)].Gaps;
    return std::binary_search(gaps.begin(), gaps.end(), point);
}

void ReadingsChart::DropNumbers(int group, std::size_t dropped)
{
    PointNumbers &numbers = m_Points[static_cast<std::size_t>(group)];
    numbers.First += dropped;
    while (!numbers.Gaps.empty() && numbers.Gaps.front() < numbers.First)
        numbers.Gaps.pop_front();
}

ReadingsChart::SampleValues ReadingsChart::ValuesAt(const QDateTime &time, int group) const
{
    SampleValues values;
    if (SampleCount(group) == 0 || !time.isValid())
        return values;
    const double key = toKey(time);
    const QSharedPointer<QCPGraphDataContainer> first = Trace(0, group)->data();
    if (key < first->constBegin()->key || key > (first->constEnd() - 1)->key)
        return values;
    for (int trace = 0; trace < TraceCount; ++trace) {
        const QSharedPointer<QCPGraphDataContainer> data = Trace(trace, group)->data();
        // The first point after the time; the one before it is the value then.
        const auto after = data->findEnd(key, false);
        const double value = (after - 1)->value;
        if (!std::isnan(value))
            values[static_cast<std::size_t>(trace)] = value;
    }
    return values;
}

void ReadingsChart::SetTraceVisible(int trace, bool visible, int group)
{
    if (!ValidTrace(trace, group))
        return;
    Trace(trace, group)->setVisible(visible);
    Redraw();
}

bool ReadingsChart::TraceVisible(int trace, int group) const
{
    return ValidTrace(trace, group) && Trace(trace, group)->visible();
}

void ReadingsChart::ShowAll()
{
    ChangeFollowing(false);
    if (HasSamples())
        MoveTimeAxis(AllowedSpan(QCPRange(OldestKey(), NewestKey())));
}

void ReadingsChart::ReleaseSpareRoom()
{
    for (int graph = 0; graph < m_Plot->graphCount(); ++graph)
        m_Plot->graph(graph)->data()->squeeze(true, true);
}

void ReadingsChart::Clear()
{
    for (int group = 0; group < m_GroupCount; ++group) {
        DropNumbers(group, SampleCount(group));
        for (int trace = 0; trace < TraceCount; ++trace) {
            Trace(trace, group)->ClearPoints();
            Trace(trace, group)->data()->squeeze();
        }
    }
    std::fill(m_DroppedSinceCompaction.begin(), m_DroppedSinceCompaction.end(), 0);
    ChangeFollowing(true);
    if (!MoveTimeAxis(endingNow(DefaultSpan)))
        emit VisibleSpanChanged();
    Redraw();
}

void ReadingsChart::SetFollowing(bool following)
{
    ChangeFollowing(following);
    if (following)
        ShowLatest(m_Plot->xAxis->range().size());
}

bool ReadingsChart::Following() const
{
    return m_Following;
}

std::pair<QDateTime, QDateTime> ReadingsChart::VisibleSpan() const
{
    const QCPRange range = m_Plot->xAxis->range();
    return {fromKey(range.lower), fromKey(range.upper)};
}

void ReadingsChart::SetValueRange(double lowest, double highest)
{
    if (!(lowest < highest))
        return;
    ChangeValueAxisAuto(false);
    m_Plot->yAxis->setRange(lowest, highest);
    Redraw();
}

void ReadingsChart::SetValueAxisAuto()
{
    ChangeValueAxisAuto(true);
    Redraw();
}

bool ReadingsChart::ValueAxisAuto() const
{
    return m_ValueAxisAuto;
}

void ReadingsChart::SetLevelsShown(std::vector<double> levels)
{
    m_LevelsShown = std::move(levels);
    Redraw();
}

std::pair<double, double> ReadingsChart::ValueRange() const
{
    return {m_Plot->yAxis->range().lower, m_Plot->yAxis->range().upper};
}

void ReadingsChart::ResetView()
{
    ChangeValueAxisAuto(true);
    ChangeFollowing(true);
    if (HasSamples())
        ShowLatest(DefaultSpan.count());
    else
        MoveTimeAxis(endingNow(DefaultSpan));
    emit VisibleSpanChanged();
    Redraw();
}

QDateTime ReadingsChart::TimeAt(double x) const
{
    return fromKey(m_Plot->xAxis->pixelToCoord(x));
}

double ReadingsChart::XOf(const QDateTime &time) const
{
    return m_Plot->xAxis->coordToPixel(toKey(time));
}

std::vector<std::pair<QDateTime, double>> ReadingsChart::TracePoints(int trace, int group) const
{
    std::vector<std::pair<QDateTime, double>> points;
    if (!ValidTrace(trace, group))
        return points;
    const QSharedPointer<QCPGraphDataContainer> data = Trace(trace, group)->data();
    points.reserve(static_cast<std::size_t>(data->size()));
    for (auto point = data->constBegin(); point != data->constEnd(); ++point)
        points.emplace_back(fromKey(point->key), point->value);
    return points;
}

std::size_t ReadingsChart::SampleCount(int group) const
{
    return ValidTrace(0, group) ? static_cast<std::size_t>(Trace(0, group)->dataCount()) : 0;
}

void ReadingsChart::SetUpPlot()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Plot);
    m_Plot->setNoAntialiasingOnDrag(true);
    // The window shows no legend (the table explains the colours); only the
    // exported picture fills one. The library lays out a hidden legend's
    // items at every redraw all the same, shaping each trace's name anew: with
    // three stations' 33 traces that was a third of the window's processor
    // time while it followed.
    m_Plot->setAutoAddPlottableToLegend(false);
    connect(m_Plot, &QCustomPlot::beforeReplot, this, &ReadingsChart::BeforeRedraw);
    SetUpZoom();
}

// A drag pans the time only; the wheel zooms one axis at a time. The library
// asks the axis rectangle which axes to move after the press or wheel signal,
// so the modifiers held are read there.
void ReadingsChart::SetUpZoom()
{
    m_Plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_Plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_Plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_Plot->setSelectionRectMode(QCP::srmNone);
    connect(m_Plot, &QCustomPlot::mousePress, this, &ReadingsChart::PlotPressed);
    connect(m_Plot, &QCustomPlot::mouseWheel, this, &ReadingsChart::PlotWheel);
}

void ReadingsChart::PlotPressed(QMouseEvent *event)
{
    const bool rectangle = event->button() == Qt::LeftButton && event->modifiers().testFlag(RectangleZoomModifier);
    m_Plot->setSelectionRectMode(rectangle ? QCP::srmZoom : QCP::srmNone);
    m_RectangleZoom = rectangle;
}

void ReadingsChart::PlotWheel(QWheelEvent *event)
{
    const bool values = event->modifiers().testFlag(ValueZoomModifier);
    m_Plot->axisRect()->setRangeZoom(values ? Qt::Vertical : Qt::Horizontal);
    m_RectangleZoom = false;
}

void ReadingsChart::SetUpTimeAxis()
{
    m_TimeTicker = QSharedPointer<QCPAxisTickerDateTime>::create();
    m_TimeTicker->setDateTimeFormat(TimeOnly);
    m_Plot->xAxis->setTicker(m_TimeTicker);
    m_Plot->xAxis->setLabel(TimeLabel());
    connect(m_Plot->xAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &ReadingsChart::TimeAxisChanged);
    MoveTimeAxis(endingNow(DefaultSpan));
}

void ReadingsChart::SetUpValueAxis()
{
    m_Plot->yAxis->setLabel(ValueLabel());
    m_Plot->yAxis->setRange(DefaultLowest, DefaultHighest);
    connect(m_Plot->yAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &ReadingsChart::ValueAxisMoved);
}

void ReadingsChart::SetUpTrace(int trace, Qt::PenStyle style)
{
    // The plot owns the trace from here on.
    auto *graph = new DecimatedTrace(m_Plot->xAxis, m_Plot->yAxis);
    graph->setName(TraceName(trace));
    graph->setPen(QPen(TraceColour(trace), TraceWidth, style));
    // A NaN value breaks the line there.
    graph->setLineStyle(QCPGraph::lsLine);
    graph->data()->setAutoSqueeze(false);
}

DecimatedTrace *ReadingsChart::Trace(int trace, int group) const
{
    return static_cast<DecimatedTrace *>(m_Plot->graph(group * TraceCount + trace));
}

bool ReadingsChart::ValidTrace(int trace, int group) const
{
    return validTrace(trace) && group >= 0 && group < m_GroupCount;
}

bool ReadingsChart::HasSamples() const
{
    for (int group = 0; group < m_GroupCount; ++group) {
        if (SampleCount(group) > 0)
            return true;
    }
    return false;
}

// Over the groups that have points: a station may have none yet.
double ReadingsChart::NewestKey() const
{
    double newest = -std::numeric_limits<double>::infinity();
    for (int group = 0; group < m_GroupCount; ++group) {
        if (SampleCount(group) > 0)
            newest = std::max(newest, (Trace(0, group)->data()->constEnd() - 1)->key);
    }
    return newest;
}

double ReadingsChart::OldestKey() const
{
    double oldest = std::numeric_limits<double>::infinity();
    for (int group = 0; group < m_GroupCount; ++group) {
        if (SampleCount(group) > 0)
            oldest = std::min(oldest, Trace(0, group)->data()->constBegin()->key);
    }
    return oldest;
}

// Every trace of a group has a point at every sample's time, so one cut fits
// all of the group.
void ReadingsChart::DropOldest(int group)
{
    const std::size_t count = SampleCount(group);
    const std::size_t cap = MaxSamples / static_cast<std::size_t>(m_GroupCount);
    if (count <= cap)
        return;
    const double lastDropped = (Trace(0, group)->data()->constBegin() + static_cast<int>(count - cap - 1))->key;
    // Samples of equal time go together, the cap is never exceeded.
    const double firstKept = std::nextafter(lastDropped, std::numeric_limits<double>::infinity());
    for (int trace = 0; trace < TraceCount; ++trace)
        Trace(trace, group)->DropBefore(firstKept);
    DropNumbers(group, count - SampleCount(group));
    std::size_t &dropped = m_DroppedSinceCompaction[static_cast<std::size_t>(group)];
    dropped += count - SampleCount(group);
    if (dropped < CompactionBatch / static_cast<std::size_t>(m_GroupCount))
        return;
    for (int trace = 0; trace < TraceCount; ++trace)
        Trace(trace, group)->data()->squeeze(true, false);
    dropped = 0;
}

void ReadingsChart::HoldSampleRedraws()
{
    m_SampleRedrawsHeld = true;
}

void ReadingsChart::ReleaseSampleRedraws()
{
    m_SampleRedrawsHeld = false;
    if (std::exchange(m_SampleRedrawDue, false))
        Redraw();
}

// A redraw of the whole plot, a few milliseconds, is the most the window
// does while it follows: the samples of a round of stations, a tenth of a
// second apart at 9600 baud, share one.
void ReadingsChart::Redraw()
{
    if (m_AddingSample && m_SampleRedrawsHeld) {
        m_SampleRedrawDue = true;
        return;
    }
    m_Plot->replot(QCustomPlot::rpQueuedReplot);
}

void ReadingsChart::ShowLatest(double width)
{
    if (!HasSamples())
        return;
    const double newest = NewestKey();
    MoveTimeAxis(QCPRange(newest - width, newest));
}

bool ReadingsChart::MoveTimeAxis(const QCPRange &range)
{
    const QCPRange before = m_Plot->xAxis->range();
    const QScopedValueRollback<bool> moving(m_MovingTimeAxis, true);
    m_Plot->xAxis->setRange(range);
    return m_Plot->xAxis->range() != before;
}

void ReadingsChart::TimeAxisChanged(const QCPRange &range)
{
    if (!m_MovingTimeAxis) {
        const QCPRange allowed = AllowedSpan(range);
        // A zoom while following changes the span's width only: the newest
        // stays at the right edge. A pan looks into the past.
        const bool zoomed = !qFuzzyCompare(range.size(), m_ShownWidth);
        if (m_Following && zoomed && !m_RectangleZoom) {
            ShowLatest(allowed.size());
            return;
        }
        ChangeFollowing(false);
        if (allowed != range) {
            MoveTimeAxis(allowed);
            return;
        }
    }
    m_ShownWidth = range.size();
    UpdateTimeFormat(range);
    emit VisibleSpanChanged();
    Redraw();
}

// Not narrower than a second; not wider than the data, or the default span
// while the data is shorter. Too wide shows all of it.
QCPRange ReadingsChart::AllowedSpan(const QCPRange &wanted) const
{
    const double width = wanted.size();
    const double narrowest = ShortestSpan.count();
    if (width < narrowest) {
        const double centre = wanted.center();
        return QCPRange(centre - narrowest / 2, centre + narrowest / 2);
    }
    const double recorded = HasSamples() ? NewestKey() - OldestKey() : 0.0;
    const double widest = std::max(DefaultSpan.count(), recorded);
    if (width <= widest)
        return wanted;
    const double end = HasSamples() ? NewestKey() : wanted.upper;
    return QCPRange(end - widest, end);
}

void ReadingsChart::UpdateTimeFormat(const QCPRange &range)
{
    const bool acrossDays = fromKey(range.lower).date() != fromKey(range.upper).date();
    m_TimeTicker->setDateTimeFormat(acrossDays ? DateAndTime : TimeOnly);
}

void ReadingsChart::ChangeFollowing(bool following)
{
    if (m_Following == following)
        return;
    m_Following = following;
    emit FollowingChanged(following);
}

void ReadingsChart::BeforeRedraw()
{
    SpaceTicks();
    if (m_ValueAxisAuto)
        FitValueAxis();
}

// As many ticks as labels fit side by side: a narrow chart gets fewer.
void ReadingsChart::SpaceTicks()
{
    const QFontMetrics metrics(m_Plot->xAxis->tickLabelFont());
    const bool withDate = m_TimeTicker->dateTimeFormat().contains(u'y');
    const int labelWidth =
        std::max(metrics.horizontalAdvance(WidestTime), withDate ? metrics.horizontalAdvance(WidestDate) : 0);
    const int width = m_Plot->axisRect()->width();
    m_TimeTicker->setTickCount(std::max(FewestTicks, static_cast<int>(width / (labelWidth * LabelRoomShare))));
    const int height = m_Plot->axisRect()->height();
    const QFontMetrics valueMetrics(m_Plot->yAxis->tickLabelFont());
    m_Plot->yAxis->ticker()->setTickCount(
        std::max(FewestTicks, static_cast<int>(height / (valueMetrics.height() * ValueLabelLines))));
}

void ReadingsChart::ValueAxisMoved()
{
    if (m_FittingValueAxis)
        return;
    // The user's zoom of the values: they stay where they were put.
    ChangeValueAxisAuto(false);
    emit ValueAxisChanged();
}

void ReadingsChart::ChangeValueAxisAuto(bool automatic)
{
    if (m_ValueAxisAuto == automatic)
        return;
    m_ValueAxisAuto = automatic;
    emit ValueAxisChanged();
}

// Once per redraw, not per sample: the visible traces' values in the visible
// time, found by binary search in each trace and read from its blocks, and
// the levels shown (the limit lines).
void ReadingsChart::FitValueAxis()
{
    const QCPRange time = m_Plot->xAxis->range();
    QCPRange values;
    bool found = false;
    for (int graph = 0; graph < m_Plot->graphCount(); ++graph) {
        if (!m_Plot->graph(graph)->visible())
            continue;
        bool traceFound = false;
        const QCPRange traceValues =
            static_cast<const DecimatedTrace *>(m_Plot->graph(graph))->ValueRangeIn(time, traceFound);
        if (!traceFound)
            continue;
        values = found ? values.expanded(traceValues) : traceValues;
        found = true;
    }
    // Without data the default range stays, unless a level lies outside it.
    bool widened = false;
    if (!found)
        values = QCPRange(DefaultLowest, DefaultHighest);
    for (const double level : m_LevelsShown) {
        widened = widened || !values.contains(level);
        values.expand(level);
    }
    const QScopedValueRollback<bool> fitting(m_FittingValueAxis, true);
    m_Plot->yAxis->setRange(found || widened ? withMargin(values) : values);
}
