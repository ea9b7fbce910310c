#pragma once

#include "monitorselection.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <QStringView>

class QAction;
class MonitorLines;

// The traffic monitor: the newest lines of requests, answers and notes,
// newest at the bottom, one row a line. It lays out and draws only the rows
// in sight, so an entry costs the same in a monitor of a hundred lines as in
// one of a hundred thousand. Read-only; lines are selected as rows (mouse,
// Shift and Ctrl, Ctrl+A) and copied as text (Ctrl+C, or the context menu's
// 复制 and 全选).
class MonitorView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit MonitorView(int maximumLines, QWidget *parent = nullptr);

    int MaximumLineCount() const;
    // Keeps the newest lines that fit.
    void SetMaximumLineCount(int lines);
    int LineCount() const;
    QString Line(int row) const;
    // Every line, each but the last followed by lineBreak.
    QString Text(QStringView lineBreak = u"\n") const;
    void SetText(const QString &text);
    // Goes on from the end of the last line, and shows the newest line.
    void Append(const QString &text);

    // Room kept right of the widest line once the view scrolls sideways, for
    // a control drawn over the view's right side: the end of a line too long
    // for the view can be scrolled clear of it.
    void SetRightMargin(int pixels);

    // The row's place in the viewport; outside it when out of sight.
    QRect LineRect(int row) const;
    // The selected lines, oldest first, each but the last followed by a line
    // break.
    QString SelectedText() const;
    void CopySelection();
    void SelectAll();

protected:
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QAction *MakeAction(const QString &caption, QKeySequence::StandardKey key, void (MonitorView::*handler)());
    void LinesRemoved(int first, int last);
    void LinesReset();
    void Measure(int first, int last);
    QStringList SelectedLines() const;
    qint64 Number(int row) const { return m_dropped + row; }
    int LineHeight() const;
    int RowsInSight() const;
    int RowAt(int y) const;
    void UpdateScrollBars();
    void ShowNewest();

    MonitorLines *m_lines;
    MonitorSelection m_selection;
    QAction *m_copy;
    QAction *m_selectAll;
    // Lines gone from the top since the monitor started: a row's line number
    // is this plus the row.
    qint64 m_dropped = 0;
    // The widest line since the monitor was last set, in pixels: how far the
    // view scrolls sideways.
    int m_widest = 0;
    int m_rightMargin = 0;
};
