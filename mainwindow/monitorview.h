#pragma once

#include <QListView>
#include <QString>
#include <QStringView>

class QAction;
class MonitorLines;

// The traffic monitor: the newest lines of requests, answers and notes, one
// row a line, newest at the bottom. Read-only; lines are selected as rows
// (mouse, Shift and Ctrl, Ctrl+A) and copied as text (Ctrl+C, or the context
// menu's 复制 and 全选).
class MonitorView : public QListView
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

    // The selected lines, oldest first, each but the last followed by a line
    // break.
    QString SelectedText() const;
    void CopySelection();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;

private:
    void AddAction(const QString &caption, QKeySequence::StandardKey key, void (MonitorView::*handler)());

    MonitorLines *m_lines;
    bool m_showNewest = false;
};
