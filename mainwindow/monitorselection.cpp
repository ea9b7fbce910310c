/*
 * Keeps a selection as sorted ranges of line numbers plus one gesture still under way. Press opens
 * the gesture and DragTo moves its end while the ranges stay untouched, so a drag that shrinks
 * gives back what it had covered. Contains lets the gesture outrank the ranges, and a later Ctrl
 * press commits it into them.
 */
#include "monitorselection.h"

#include <algorithm>

void MonitorSelection::Clear()
{
    m_committed.clear();
    m_inGesture = false;
    m_hasAnchor = false;
}

void MonitorSelection::Press(qint64 line, Qt::KeyboardModifiers modifiers)
{
    const bool extend = modifiers.testFlag(Qt::ShiftModifier) && m_hasAnchor;
    // Ctrl builds on what is selected: the last gesture is committed first, so that InCommitted
    // below sees its lines when it decides between adding and removing.
    const bool keep = modifiers.testFlag(Qt::ControlModifier);
    if (keep)
        Commit();
    else
        m_committed.clear();
    if (extend) {
        m_adding = true;
    } else {
        m_adding = !(keep && InCommitted(line));
        m_anchor = line;
        m_hasAnchor = true;
    }
    m_current = line;
    m_inGesture = true;
}

void MonitorSelection::DragTo(qint64 line)
{
    m_current = line;
}

void MonitorSelection::Select(qint64 first, qint64 last)
{
    m_committed.clear();
    m_committed.push_back({first, last});
    m_inGesture = false;
}

bool MonitorSelection::Contains(qint64 line) const
{
    if (!InGesture(line))
        return InCommitted(line);
    return m_adding;
}

bool MonitorSelection::InCommitted(qint64 line) const
{
    const auto after = std::upper_bound(m_committed.begin(), m_committed.end(), line,
                                        [](qint64 l, const Range &r) { return l < r.First; });
    return after != m_committed.begin() && line <= std::prev(after)->Last;
}

bool MonitorSelection::InGesture(qint64 line) const
{
    return m_inGesture && line >= std::min(m_anchor, m_current) && line <= std::max(m_anchor, m_current);
}

void MonitorSelection::Commit()
{
    if (!m_inGesture)
        return;
    const Range gesture{std::min(m_anchor, m_current), std::max(m_anchor, m_current)};
    if (m_adding)
        Add(gesture);
    else
        Remove(gesture);
    m_inGesture = false;
}

void MonitorSelection::Add(Range range)
{
    std::vector<Range> merged;
    merged.reserve(m_committed.size() + 1);
    for (const Range &r : m_committed) {
        // Ranges that overlap or touch are taken into the new one: 2-4 and 5-7 become 2-7.
        if (r.Last + 1 < range.First || r.First > range.Last + 1) {
            merged.push_back(r);
        } else {
            range.First = std::min(range.First, r.First);
            range.Last = std::max(range.Last, r.Last);
        }
    }
    const auto place = std::lower_bound(merged.begin(), merged.end(), range,
                                        [](const Range &a, const Range &b) { return a.First < b.First; });
    merged.insert(place, range);
    m_committed = std::move(merged);
}

void MonitorSelection::Remove(Range range)
{
    std::vector<Range> kept;
    kept.reserve(m_committed.size() + 1);
    for (const Range &r : m_committed) {
        if (r.Last < range.First || r.First > range.Last) {
            kept.push_back(r);
            continue;
        }
        // What sticks out on either side stays: 4-6 taken from 2-9 leaves 2-3 and 7-9.
        if (r.First < range.First)
            kept.push_back({r.First, range.First - 1});
        if (r.Last > range.Last)
            kept.push_back({range.Last + 1, r.Last});
    }
    m_committed = std::move(kept);
}
