#include "readingschart.h"

#include <qcustomplot.h>

#include <QPixmap>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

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

// The groups that stay keep their traces as the user set them (hidden or
// shown).
void ReadingsChart::SetGroupCount(int groups)
{
    groups = std::max(groups, 1);
    while (m_Plot->graphCount() > groups * TraceCount)
        m_Plot->removeGraph(m_Plot->graphCount() - 1);
    m_GroupCount = std::min(m_GroupCount, groups);
    m_DroppedSinceCompaction.resize(static_cast<std::size_t>(m_GroupCount));
    while (m_GroupCount < groups)
        AddGroup();
    Clear();
}

int ReadingsChart::AddGroup()
{
    const int group = m_GroupCount++;
    m_DroppedSinceCompaction.push_back(0);
    for (int trace = 0; trace < TraceCount; ++trace)
        SetUpTrace(trace, GroupStyles[static_cast<std::size_t>(group) % GroupStyles.size()]);
    Redraw();
    return group;
}

void ReadingsChart::AddSample(const QDateTime &time, const SampleValues &values, int group)
{
    if (!time.isValid() || !ValidTrace(0, group))
        return;
    const double key = toKey(time);
    for (int trace = 0; trace < TraceCount; ++trace)
        Trace(trace, group)->addData(key, valueOrGap(values[static_cast<std::size_t>(trace)]));
    DropOldest(group);
    if (m_Following)
        ShowLatest(m_Plot->xAxis->range().size());
    Redraw();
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
    for (int graph = 0; graph < m_Plot->graphCount(); ++graph) {
        m_Plot->graph(graph)->data()->clear();
        m_Plot->graph(graph)->data()->squeeze();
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

bool ReadingsChart::SavePng(const QString &path) const
{
    // A redraw still queued would fit the value axis to the newest data first.
    m_Plot->replot(QCustomPlot::rpImmediateRefresh);
    return m_Plot->toPixmap(width(), height()).save(path, "PNG");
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
    // The user zooms and pans the time only; the value axis follows the data.
    m_Plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_Plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_Plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_Plot->setNoAntialiasingOnDrag(true);
    connect(m_Plot, &QCustomPlot::beforeReplot, this, &ReadingsChart::FitValueAxis);
}

void ReadingsChart::SetUpTimeAxis()
{
    m_TimeTicker = QSharedPointer<QCPAxisTickerDateTime>::create();
    m_TimeTicker->setDateTimeFormat(TimeOnly);
    m_Plot->xAxis->setTicker(m_TimeTicker);
    connect(m_Plot->xAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &ReadingsChart::TimeAxisChanged);
    MoveTimeAxis(endingNow(DefaultSpan));
}

void ReadingsChart::SetUpValueAxis()
{
    m_Plot->yAxis->setLabel(ValueLabel());
    m_Plot->yAxis->setRange(DefaultLowest, DefaultHighest);
}

void ReadingsChart::SetUpTrace(int trace, Qt::PenStyle style)
{
    QCPGraph *graph = m_Plot->addGraph();
    graph->setName(TraceName(trace));
    graph->setPen(QPen(TraceColour(trace), TraceWidth, style));
    // A NaN value breaks the line there.
    graph->setLineStyle(QCPGraph::lsLine);
    graph->data()->setAutoSqueeze(false);
}

QCPGraph *ReadingsChart::Trace(int trace, int group) const
{
    return m_Plot->graph(group * TraceCount + trace);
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
        Trace(trace, group)->data()->removeBefore(firstKept);
    std::size_t &dropped = m_DroppedSinceCompaction[static_cast<std::size_t>(group)];
    dropped += count - SampleCount(group);
    if (dropped < CompactionBatch / static_cast<std::size_t>(m_GroupCount))
        return;
    for (int trace = 0; trace < TraceCount; ++trace)
        Trace(trace, group)->data()->squeeze(true, false);
    dropped = 0;
}

void ReadingsChart::Redraw()
{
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
        ChangeFollowing(false);
        const QCPRange allowed = AllowedSpan(range);
        if (allowed != range) {
            MoveTimeAxis(allowed);
            return;
        }
    }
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

// Once per redraw, not per sample: the visible traces' values in the visible
// time, found by binary search in each trace.
void ReadingsChart::FitValueAxis()
{
    const QCPRange time = m_Plot->xAxis->range();
    QCPRange values;
    bool found = false;
    for (int graph = 0; graph < m_Plot->graphCount(); ++graph) {
        if (!m_Plot->graph(graph)->visible())
            continue;
        bool traceFound = false;
        const QCPRange traceValues = m_Plot->graph(graph)->getValueRange(traceFound, QCP::sdBoth, time);
        if (!traceFound)
            continue;
        values = found ? values.expanded(traceValues) : traceValues;
        found = true;
    }
    m_Plot->yAxis->setRange(found ? withMargin(values) : QCPRange(DefaultLowest, DefaultHighest));
}
