#include "monitorview.h"

#include "monitorlines.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

MonitorView::MonitorView(int maximumLines, QWidget *parent)
    : QListView(parent)
    , m_lines(new MonitorLines(maximumLines, this))
{
    setModel(m_lines);
    // Every row is one line of the same font: the view need not measure each.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    AddAction(QStringLiteral("复制"), QKeySequence::Copy, &MonitorView::CopySelection);
    AddAction(QStringLiteral("全选"), QKeySequence::SelectAll, &MonitorView::selectAll);
}

int MonitorView::MaximumLineCount() const
{
    return m_lines->Capacity();
}

void MonitorView::SetMaximumLineCount(int lines)
{
    m_lines->SetCapacity(lines);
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
}

void MonitorView::Append(const QString &text)
{
    m_lines->Append(text);
    // Scrolling now would lay out every row at once; the view lays them out
    // when the event loop comes round, and scrolls then.
    m_showNewest = true;
}

QString MonitorView::SelectedText() const
{
    std::vector<int> rows;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += m_lines->Line(rows[i]);
    }
    return text;
}

void MonitorView::CopySelection()
{
    if (selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void MonitorView::keyPressEvent(QKeyEvent *event)
{
    // The item view copies the current row alone.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void MonitorView::updateGeometries()
{
    QListView::updateGeometries();
    if (m_showNewest) {
        m_showNewest = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void MonitorView::AddAction(const QString &caption, QKeySequence::StandardKey key, void (MonitorView::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
}
