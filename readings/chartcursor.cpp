/*
 * Turns the plot's mouse events into a cursor line with a tooltip and two markers that can be
 * dragged. An event filter sees the events before the plot does and swallows those that belong to
 * a marker, letting the rest through to the chart. m_Dragging links press, move and release: it
 * holds the marker being dragged, or nothing. Times are the state that is kept; the lines are
 * placed from them, then the overlay layer is redrawn and a signal tells listeners.
 */
#include "chartcursor.h"

#include "readingschart.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <QStringList>
#include <QToolTip>

#include <cmath>

namespace {

// The library's own top layer, buffered: the cursor and the markers move
// without a redraw of the traces. A layer of their own would cost another
// picture the size of the plot (1.3 MB at the window's size), and one more
// for the axes above it, which would no longer share the traces' buffer.
const QString OverlayLayer = QStringLiteral("overlay");
const QColor CursorColour(0x60, 0x60, 0x60);
const QColor MarkerColour(0xc0, 0x00, 0x00);
constexpr int MarkerWidth = 1;
constexpr auto MarkerModifier = Qt::ControlModifier;
// Indexed by marker number. MarkerForClick also counts on exactly two, so a larger MarkerCount
// needs changes in both places.
const std::array<QString, ChartCursor::MarkerCount> MarkerNames{QStringLiteral("A"), QStringLiteral("B")};
// Where a marker's name sits: near the top of the plot, in its fraction.
constexpr double LabelHeight = 0.02;
const QString TimeFormat = QStringLiteral("hh:mm:ss.zzz");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString ReadoutSeparator = QStringLiteral("   ");

} // namespace

// The chart is the parent and deletes the cursor; the lines and labels belong to the plot.
ChartCursor::ChartCursor(ReadingsChart *chart)
    : QObject(chart)
    , m_Chart(chart)
    , m_Plot(chart->Plot())
{
    QCustomPlot *plot = chart->Plot();
    m_Layer = plot->layer(OverlayLayer);
    // Buffered mode is what lets RedrawOverlay repaint this layer alone; otherwise the library
    // falls back to a full replot.
    m_Layer->setMode(QCPLayer::lmBuffered);
    m_CursorLine = NewLine(QPen(CursorColour, MarkerWidth, Qt::DashLine));
    for (int marker = 0; marker < MarkerCount; ++marker) {
        m_MarkerLines[marker] = NewLine(QPen(MarkerColour, MarkerWidth));
        auto *label = new QCPItemText(plot);
        label->setLayer(m_Layer);
        label->setText(MarkerNames[marker]);
        label->setColor(MarkerColour);
        label->setClipToAxisRect(true);
        // The height is a fraction of the axis rectangle, 0 at the top and 1 at the bottom, while
        // x stays a time. The name thus keeps its place when the value axis is zoomed.
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setVisible(false);
        m_MarkerLabels[marker] = label;
    }
    // Without tracking, Qt sends mouse moves just while a button is held, and hovering would show
    // nothing.
    plot->setMouseTracking(true);
    plot->installEventFilter(this);
}

// The line starts hidden, as it has no time yet; MoveCursor and PlaceMarkerLine show it once it
// has.
QCPItemStraightLine *ChartCursor::NewLine(const QPen &pen) const
{
    auto *line = new QCPItemStraightLine(m_Chart->Plot());
    line->setLayer(m_Layer);
    line->setPen(pen);
    line->setSelectable(false);
    line->setVisible(false);
    return line;
}

// Empty both for a marker that is not set and for a number outside 0 to 1.
std::optional<QDateTime> ChartCursor::Marker(int marker) const
{
    if (marker < 0 || marker >= MarkerCount)
        return std::nullopt;
    return m_Markers[marker];
}

// A bad number or an invalid time is ignored without a signal. During a drag this runs for each
// mouse move, so slots on MarkersChanged should be quick.
void ChartCursor::SetMarker(int marker, const QDateTime &time)
{
    if (marker < 0 || marker >= MarkerCount || !time.isValid())
        return;
    m_Markers[marker] = time;
    PlaceMarkerLine(marker);
    RedrawOverlay();
    emit MarkersChanged();
}

void ChartCursor::ClearMarkers()
{
    for (int marker = 0; marker < MarkerCount; ++marker) {
        m_Markers[marker].reset();
        PlaceMarkerLine(marker);
    }
    RedrawOverlay();
    emit MarkersChanged();
}

QString ChartCursor::TimeText(const QDateTime &time) const
{
    const auto [first, last] = m_Chart->VisibleSpan();
    // The dates at the two ends decide, not the length: a span from 23:59 to 00:01 shows dates,
    // one from 00:01 to 23:59 does not.
    return time.toString(first.date() != last.date() ? DateTimeFormat : TimeFormat);
}

// One line: the time, then the visible traces group by group, each as its label and its value at
// that time.
QString ChartCursor::Readout(const QDateTime &time) const
{
    QStringList parts{TimeText(time)};
    for (int group = 0; group < m_Chart->GroupCount(); ++group) {
        const ReadingsChart::SampleValues values = m_Chart->ValuesAt(time, group);
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
            if (m_Chart->TraceVisible(trace, group))
                parts << m_Chart->TraceLabel(trace, group) + u' ' + ReadingsChart::ValueText(values[trace]);
        }
    }
    return parts.join(ReadoutSeparator);
}

// True keeps the event from the plot. Leave is passed on even when it ends a drag.
bool ChartCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_Plot)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: return Pressed(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove: return Moved(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease: return Released();
    case QEvent::Leave: Left(); return false;
    default: return false;
    }
}

// A marker's press is the cursor's own: the chart neither pans nor zooms.
bool ChartCursor::Pressed(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !InPlotArea(event->position()))
        return false;
    const double x = event->position().x();
    if (event->modifiers().testFlag(MarkerModifier))
        m_Dragging = MarkerForClick(x);
    else
        m_Dragging = MarkerNear(x);
    if (!m_Dragging)
        return false;
    // The marker jumps to the press at once, so a click without a move also places it.
    SetMarker(*m_Dragging, m_Chart->TimeAt(x));
    return true;
}

// A drag is followed even outside the plot area, and its moves are kept from the chart. Without a
// drag the chart still gets the move, and the cursor ends as soon as the mouse is over the axes or
// margins.
bool ChartCursor::Moved(QMouseEvent *event)
{
    const QDateTime time = m_Chart->TimeAt(event->position().x());
    if (m_Dragging) {
        SetMarker(*m_Dragging, time);
        MoveCursor(time, event->globalPosition().toPoint());
        return true;
    }
    if (!InPlotArea(event->position())) {
        Left();
        return false;
    }
    MoveCursor(time, event->globalPosition().toPoint());
    return false;
}

// The chart did not see the press of a drag, so it is not given the release either.
bool ChartCursor::Released()
{
    if (!m_Dragging)
        return false;
    m_Dragging.reset();
    return true;
}

void ChartCursor::Left()
{
    m_Dragging.reset();
    // Moves over the margins come here again and again; the signal goes out once, with an invalid
    // time meaning that the cursor is gone.
    if (!m_Cursor.isValid())
        return;
    m_Cursor = QDateTime();
    m_CursorLine->setVisible(false);
    QToolTip::hideText();
    RedrawOverlay();
    emit CursorMoved(m_Cursor);
}

void ChartCursor::MoveCursor(const QDateTime &time, const QPoint &globalPos)
{
    m_Cursor = time;
    const double key = ReadingsChart::KeyOf(time);
    // The library draws the line endlessly through both points, so one key with two different
    // values gives a vertical line over the full height.
    m_CursorLine->point1->setCoords(key, 0);
    m_CursorLine->point2->setCoords(key, 1);
    m_CursorLine->setVisible(true);
    QToolTip::showText(globalPos, Readout(time), m_Chart->Plot());
    RedrawOverlay();
    emit CursorMoved(m_Cursor);
}

// Starting at GrabPixels makes that the limit, itself included. With A at 100 and B at 106, a
// press at 102 takes A; at 103 both are 3 away and the later one, B, wins.
std::optional<int> ChartCursor::MarkerNear(double x) const
{
    std::optional<int> nearest;
    double nearestDistance = GrabPixels;
    for (int marker = 0; marker < MarkerCount; ++marker) {
        if (!m_Markers[marker])
            continue;
        const double distance = std::abs(m_Chart->XOf(*m_Markers[marker]) - x);
        if (distance <= nearestDistance) {
            nearest = marker;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The first free marker, or the nearer of the two.
int ChartCursor::MarkerForClick(double x) const
{
    for (int marker = 0; marker < MarkerCount; ++marker) {
        if (!m_Markers[marker])
            return marker;
    }
    // Past the loop both markers hold a time. At equal distance A is moved.
    const double toFirst = std::abs(m_Chart->XOf(*m_Markers[0]) - x);
    const double toSecond = std::abs(m_Chart->XOf(*m_Markers[1]) - x);
    return toSecond < toFirst ? 1 : 0;
}

void ChartCursor::PlaceMarkerLine(int marker)
{
    const bool shown = m_Markers[marker].has_value();
    m_MarkerLines[marker]->setVisible(shown);
    m_MarkerLabels[marker]->setVisible(shown);
    // The code below reads the time, which an unset marker does not have.
    if (!shown)
        return;
    const double key = ReadingsChart::KeyOf(*m_Markers[marker]);
    m_MarkerLines[marker]->point1->setCoords(key, 0);
    m_MarkerLines[marker]->point2->setCoords(key, 1);
    m_MarkerLabels[marker]->position->setCoords(key, LabelHeight);
}

void ChartCursor::RedrawOverlay()
{
    m_Layer->replot();
}

bool ChartCursor::InPlotArea(const QPointF &pos) const
{
    // The rectangle inside the axes, without their labels.
    return m_Chart->Plot()->axisRect()->rect().contains(pos.toPoint());
}
