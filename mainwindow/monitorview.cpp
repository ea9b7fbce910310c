/*
 * Draws the lines of a MonitorLines model as rows of equal height, and scrolls, selects and copies
 * them. A change to the lines goes through the model, whose signals feed the bookkeeping before
 * the scroll bars are set and the viewport is repainted. The selection works on line numbers, so a
 * row from the mouse becomes a number on the way in, and each painted or copied row is looked up
 * by its number. Painting reads the scroll bars afresh, so scrolling needs no more than a repaint.
 */
#include "monitorview.h"

#include "monitorlines.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// Room between the frame and the text, as a text box leaves.
constexpr int TextMargin = 4;

} // namespace

MonitorView::MonitorView(int maximumLines, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_lines(new MonitorLines(maximumLines, this))
    , m_copy(MakeAction(tr("复制"), QKeySequence::Copy, &MonitorView::CopySelection))
    , m_selectAll(MakeAction(tr("全选"), QKeySequence::SelectAll, &MonitorView::SelectAll))
{
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    // The lines change only through this view, which brings its scroll bars
    // and picture up to date once a change is complete; on the way it keeps
    // count of the lines gone and of the widest line.
    connect(m_lines, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { Measure(first, last); });
    connect(m_lines, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { LinesRemoved(first, last); });
    connect(m_lines, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last) { Measure(first.row(), last.row()); });
    // The old lines are counted as gone while the model still has them, so that the new lines get
    // numbers no earlier line had.
    connect(m_lines, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_dropped += m_lines->Count();
        m_selection.Clear();
    });
    connect(m_lines, &QAbstractItemModel::modelReset, this, &MonitorView::LinesReset);
    LinesReset();
    ShowNewest();
}

int MonitorView::MaximumLineCount() const
{
    return m_lines->Capacity();
}

void MonitorView::SetMaximumLineCount(int lines)
{
    m_lines->SetCapacity(lines);
    UpdateScrollBars();
    viewport()->update();
}

int MonitorView::LineCount() const
{
    return m_lines->Count();
}

QString MonitorView::Line(int row) const
{
    return m_lines->Line(row);
}

QString MonitorView::Text(QStringView lineBreak) const
{
    return m_lines->Text(lineBreak);
}

void MonitorView::SetText(const QString &text)
{
    m_lines->SetText(text);
    ShowNewest();
}

void MonitorView::Append(const QString &text)
{
    m_lines->Append(text);
    ShowNewest();
}

QRect MonitorView::LineRect(int row) const
{
    const int height = LineHeight();
    // With row 10 at the top and rows 16 pixels high, row 12 starts at 32; a row above the top
    // gets a negative y.
    return {0, (row - verticalScrollBar()->value()) * height, viewport()->width(), height};
}

QString MonitorView::SelectedText() const
{
    return SelectedLines().join(u'\n');
}

void MonitorView::CopySelection()
{
    const QStringList lines = SelectedLines();
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(u'\n'));
}

void MonitorView::SelectAll()
{
    // The numbers are fixed at this moment, so lines appended later are not selected.
    m_selection.Select(Number(0), Number(m_lines->Count() - 1));
    viewport()->update();
}

void MonitorView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Widths measured in the old font no longer hold, so every line is measured again.
        LinesReset();
        ShowNewest();
    }
}

void MonitorView::contextMenuEvent(QContextMenuEvent *event)
{
    // The actions belong to the view and outlive this menu, which goes when the call ends.
    QMenu menu(this);
    menu.addAction(m_copy);
    menu.addAction(m_selectAll);
    menu.exec(event->globalPos());
}

void MonitorView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        CopySelection();
    else if (event->matches(QKeySequence::SelectAll))
        SelectAll();
    else if (event->matches(QKeySequence::MoveToStartOfDocument))
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event->matches(QKeySequence::MoveToEndOfDocument))
        ShowNewest();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void MonitorView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection alone, so a right click opens the menu on what is
    // selected.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_selection.Press(Number(RowAt(event->position().toPoint().y())), event->modifiers());
    viewport()->update();
}

void MonitorView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragging past the top or bottom edge brings the next lines into sight.
    const int y = event->position().toPoint().y();
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // RowAt comes after the scrolling, so the drag reaches the line just brought into sight.
    m_selection.DragTo(Number(RowAt(y)));
    viewport()->update();
}

void MonitorView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette &colours = palette();
    const int top = verticalScrollBar()->value();
    const int height = LineHeight();
    const int x = TextMargin - horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    // Only rows touching the area to repaint are drawn: with row 10 on top, rows of 16 pixels and
    // an area from 32 to 63, these are rows 12 and 13.
    const int first = top + event->rect().top() / height;
    const int last = std::min(m_lines->Count() - 1, top + event->rect().bottom() / height);
    for (int row = first; row <= last; ++row) {
        const QRect place = LineRect(row);
        const bool selected = m_selection.Contains(Number(row));
        if (selected)
            painter.fillRect(place, colours.highlight());
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(x, place.top() + ascent, m_lines->Line(row));
    }
}

void MonitorView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void MonitorView::scrollContentsBy(int, int)
{
    viewport()->update();
}

QAction *MonitorView::MakeAction(const QString &caption, QKeySequence::StandardKey key,
                                 void (MonitorView::*handler)())
{
    // Shown in the context menu only: the keys reach keyPressEvent, so that
    // they act only while the monitor has the focus.
    auto *action = new QAction(caption, this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void MonitorView::LinesRemoved(int first, int last)
{
    // The lines only ever go from the top; anything else leaves the
    // selection's numbers behind.
    if (first == 0)
        m_dropped += last + 1;
    else
        m_selection.Clear();
}

void MonitorView::LinesReset()
{
    m_widest = 0;
    Measure(0, m_lines->Count() - 1);
}

void MonitorView::Measure(int first, int last)
{
    const QFontMetrics metrics = fontMetrics();
    for (int row = first; row <= last; ++row)
        m_widest = std::max(m_widest, metrics.horizontalAdvance(m_lines->Line(row)));
}

QStringList MonitorView::SelectedLines() const
{
    QStringList lines;
    for (int row = 0; row < m_lines->Count(); ++row) {
        if (m_selection.Contains(Number(row)))
            lines << m_lines->Line(row);
    }
    return lines;
}

int MonitorView::LineHeight() const
{
    // At least 1, as the callers divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int MonitorView::RowsInSight() const
{
    // A row cut off at the bottom does not count: 100 pixels at 16 a row give 6, so the last line
    // can be scrolled fully into sight.
    return std::max(1, viewport()->height() / LineHeight());
}

int MonitorView::RowAt(int y) const
{
    // Division rounds towards zero, so y = -5 would give the top row; -1 stands for the row above
    // it. The clamp has a valid range because the model holds at least one line.
    const int row = verticalScrollBar()->value() + (y < 0 ? -1 : y / LineHeight());
    return std::clamp(row, 0, m_lines->Count() - 1);
}

void MonitorView::SetRightMargin(int pixels)
{
    m_rightMargin = pixels;
    UpdateScrollBars();
}

void MonitorView::UpdateScrollBars()
{
    const int rows = RowsInSight();
    verticalScrollBar()->setPageStep(rows);
    // With 100 lines and 20 in sight the top row goes up to 80, which shows rows 80 to 99.
    verticalScrollBar()->setRange(0, std::max(0, m_lines->Count() - rows));
    const int width = viewport()->width();
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
    // Lines that fit need no scrolling; once one does not, its end can be
    // scrolled clear of the right margin.
    const bool fits = m_widest + 2 * TextMargin <= width;
    // With a widest line of 500, a right margin of 20 and a width of 400, the range ends at 500 +
    // 4 + 20 - 400 = 124. There the text starts at 4 - 124 = -120 and ends at 380, 20 pixels short
    // of the edge.
    horizontalScrollBar()->setRange(0, fits ? 0 : m_widest + TextMargin + std::max(TextMargin, m_rightMargin) - width);
}

void MonitorView::ShowNewest()
{
    // The range comes first, since setValue clamps to it.
    UpdateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Once the monitor is full, new lines leave the maximum as it was, and a bar already there
    // does not move or cause a repaint; this one shows the shifted lines.
    viewport()->update();
}
