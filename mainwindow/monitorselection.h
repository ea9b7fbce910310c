#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include <vector>

// Which of the monitor's lines are selected, as an extended selection in a
// list: a press starts over, Shift extends from the anchor, Ctrl adds or
// removes a line, and dragging moves the end of what the last press began.
// Lines are known by their number since the monitor started, not by their
// row, so that a selection stays on its lines while the oldest go.
class MonitorSelection
{
public:
    void Clear();
    void Press(qint64 line, Qt::KeyboardModifiers modifiers);
    void DragTo(qint64 line);
    void Select(qint64 first, qint64 last);
    bool Contains(qint64 line) const;

private:
    struct Range
    {
        qint64 First;
        qint64 Last;
    };

    bool InCommitted(qint64 line) const;
    bool InGesture(qint64 line) const;
    void Commit();
    void Add(Range range);
    void Remove(Range range);

    // Sorted, apart from one another.
    std::vector<Range> m_committed;
    // The range between the last press (or the anchor, with Shift) and the
    // line the mouse is on, added to or removed from m_committed.
    bool m_inGesture = false;
    bool m_adding = true;
    bool m_hasAnchor = false;
    qint64 m_anchor = 0;
    qint64 m_current = 0;
};
