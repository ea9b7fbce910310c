#pragma once

#include <QDateTime>
#include <QObject>

#include <array>
#include <optional>

class QCPItemStraightLine;
class QCPItemText;
class QCPLayer;
class QMouseEvent;
class ReadingsChart;

// The chart's cursor and its two markers. Hovering draws a line at the time
// under the mouse and tells it (CursorMoved, and a tooltip line with every
// visible trace's value then); leaving the chart ends it. Ctrl and a click
// set marker A, then B, then move the nearer one; a marker is dragged to
// move it. They live on a layer of their own, so that moving them redraws
// the lines alone and not the traces beneath.
class ChartCursor : public QObject
{
    Q_OBJECT

public:
    static constexpr int MarkerCount = 2;
    // How close to a marker's line a press picks it up.
    static constexpr double GrabPixels = 5.0;

    explicit ChartCursor(ReadingsChart *chart);

    // The time under the mouse; invalid while it is not over the chart.
    QDateTime Cursor() const { return m_Cursor; }
    std::optional<QDateTime> Marker(int marker) const;
    void SetMarker(int marker, const QDateTime &time);
    void ClearMarkers();
    bool BothMarkers() const { return m_Markers[0] && m_Markers[1]; }

    // A time as the cursor and the markers tell it: with the date when the
    // chart shows one, to the millisecond.
    QString TimeText(const QDateTime &time) const;
    // The tooltip's line at a time.
    QString Readout(const QDateTime &time) const;

signals:
    void CursorMoved(const QDateTime &time);
    void MarkersChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCPItemStraightLine *NewLine(const QPen &pen) const;
    bool Pressed(QMouseEvent *event);
    bool Moved(QMouseEvent *event);
    bool Released();
    void Left();
    void MoveCursor(const QDateTime &time, const QPoint &globalPos);
    std::optional<int> MarkerNear(double x) const;
    int MarkerForClick(double x) const;
    void PlaceMarkerLine(int marker);
    void RedrawOverlay();
    bool InPlotArea(const QPointF &pos) const;

    ReadingsChart *m_Chart;
    // The plot the filter watches, compared without asking the chart, which
    // may be half destroyed when its children say goodbye.
    QObject *m_Plot;
    QCPLayer *m_Layer = nullptr;
    QCPItemStraightLine *m_CursorLine = nullptr;
    std::array<QCPItemStraightLine *, MarkerCount> m_MarkerLines{};
    std::array<QCPItemText *, MarkerCount> m_MarkerLabels{};
    std::array<std::optional<QDateTime>, MarkerCount> m_Markers;
    QDateTime m_Cursor;
    std::optional<int> m_Dragging;
};
