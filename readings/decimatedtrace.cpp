/*
 * Keeps a summary of lowest, highest and gap for each block of points beside the plot's own data,
 * and draws and measures long spans from those summaries. Append and DropBefore change data and
 * blocks together; the block counts add up to the points held plus m_DroppedInFirstBlock, and
 * WholeBlockAt relies on that to turn a data index into a block. ValueRangeIn and
 * getOptimizedLineData walk a span alike, a whole block at a time where they can and point by
 * point elsewhere.
 */
#include "decimatedtrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
// Below this many blocks per pixel column the library's own thinning is
// cheap enough, and exact at the ends of the span.
constexpr double BlocksPerColumnForSummary = 2.0;
// Each column draws its lowest and highest value, and a break after a gap.
constexpr int PointsPerColumn = 3;

} // namespace

DecimatedTrace::DecimatedTrace(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

void DecimatedTrace::Append(double key, double value)
{
    // Keys must not go backwards: the container sorts an older key in among the others, while the
    // blocks only grow at the back.
    data()->add(QCPGraphData(key, value));
    if (m_Blocks.empty() || m_Blocks.back().Count == BlockSize)
        m_Blocks.emplace_back();
    Merge(m_Blocks.back(), PointBlock(value));
}

DecimatedTrace::Block DecimatedTrace::PointBlock(double value)
{
    Block point;
    point.Count = 1;
    // NaN marks a gap. Any is then false, so Merge does not read the NaN stored as lowest and
    // highest.
    point.Gap = std::isnan(value);
    point.Any = !point.Gap;
    point.Lowest = point.Highest = value;
    return point;
}

const DecimatedTrace::Block *DecimatedTrace::WholeBlockAt(std::size_t at, std::size_t end) const
{
    // Back to the index counted from the first block's start. With 10 points dropped, index 0
    // becomes 10, inside a block and read alone; index 54 becomes 64, the start of block 1.
    const std::size_t absolute = at + m_DroppedInFirstBlock;
    const std::size_t blockIndex = absolute / BlockSize;
    const bool whole = absolute % BlockSize == 0 && blockIndex < m_Blocks.size() &&
                       m_Blocks[blockIndex].Count == BlockSize && at + BlockSize <= end;
    return whole ? &m_Blocks[blockIndex] : nullptr;
}

QCPRange DecimatedTrace::ValueRangeIn(const QCPRange &keys, bool &found) const
{
    const auto first = data()->constBegin();
    // Without range expansion the span holds just the points inside the keys, not the neighbours
    // outside that a line drawing would want.
    std::size_t at = static_cast<std::size_t>(data()->findBegin(keys.lower, false) - first);
    const std::size_t end = static_cast<std::size_t>(data()->findEnd(keys.upper, false) - first);
    Block all;
    while (at < end) {
        const Block *block = WholeBlockAt(at, end);
        Merge(all, block ? *block : PointBlock((first + static_cast<int>(at))->value));
        at += block ? BlockSize : 1;
    }
    found = all.Any;
    return found ? QCPRange(all.Lowest, all.Highest) : QCPRange();
}

void DecimatedTrace::Merge(Block &into, const Block &from)
{
    if (from.Any) {
        into.Lowest = into.Any ? std::min(into.Lowest, from.Lowest) : from.Lowest;
        into.Highest = into.Any ? std::max(into.Highest, from.Highest) : from.Highest;
        into.Any = true;
    }
    // A gap survives any merge, so one missing sample among many blocks still breaks the line.
    into.Gap = into.Gap || from.Gap;
    into.Count += from.Count;
}

void DecimatedTrace::DropBefore(double key)
{
    const int before = data()->size();
    data()->removeBefore(key);
    // With no points left the offset must go too, or the next Append would be counted into an old
    // block.
    if (data()->isEmpty()) {
        ClearPoints();
        return;
    }
    m_DroppedInFirstBlock += static_cast<std::size_t>(before - data()->size());
    // With 10 dropped before and 130 now, the offset is 140: two blocks of 64 go and 12 remains.
    while (!m_Blocks.empty() && m_DroppedInFirstBlock >= static_cast<std::size_t>(m_Blocks.front().Count)) {
        m_DroppedInFirstBlock -= static_cast<std::size_t>(m_Blocks.front().Count);
        m_Blocks.pop_front();
    }
}

void DecimatedTrace::ClearPoints()
{
    data()->clear();
    m_Blocks.clear();
    m_DroppedInFirstBlock = 0;
}

double DecimatedTrace::PixelWidthInKeys() const
{
    const int pixels = std::max(1, keyAxis()->axisRect()->width());
    return keyAxis()->range().size() / pixels;
}

// A block is read whole when it starts at the point in hand, is full and
// ends within the span; the partly dropped first block and the span's ends
// are read point by point.
void DecimatedTrace::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                          const QCPGraphDataContainer::const_iterator &begin,
                                          const QCPGraphDataContainer::const_iterator &end) const
{
    const double keysPerPixel = PixelWidthInKeys();
    const int pixels = std::max(1, keyAxis()->axisRect()->width());
    const auto count = end - begin;
    // At 1000 pixels the summaries take over from 2 * 64 * 1000 = 128000 points on.
    if (!lineData || keysPerPixel <= 0 || count < BlocksPerColumnForSummary * BlockSize * pixels) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    lineData->clear();
    lineData->reserve(PointsPerColumn * pixels + PointsPerColumn);
    const auto first = data()->constBegin();
    const double lowerKey = keyAxis()->range().lower;
    const std::size_t to = static_cast<std::size_t>(end - first);
    Column column;
    column.Index = std::numeric_limits<double>::lowest();
    std::size_t at = static_cast<std::size_t>(begin - first);
    while (at < to) {
        const Block *block = WholeBlockAt(at, to);
        const Block part = block ? *block : PointBlock((first + static_cast<int>(at))->value);
        const double key = (first + static_cast<int>(at))->key;
        // floor, not truncation, keeps a point just left of the axis out of column 0: -0.5 gives
        // -1. A whole block counts to the column of its first point.
        const double index = std::floor((key - lowerKey) / keysPerPixel);
        if (index != column.Index) {
            if (column.Values.Count > 0)
                Emit(lineData, column);
            column = Column{index, key, Block{}};
        }
        Merge(column.Values, part);
        at += block ? BlockSize : 1;
    }
    // The loop emits a column only when the next one begins, so the last is still pending here.
    if (column.Values.Count > 0)
        Emit(lineData, column);
}

void DecimatedTrace::Emit(QVector<QCPGraphData> *lineData, const Column &column) const
{
    if (column.Values.Any) {
        // Two points at one key draw a vertical stroke. Values 20 and 35 with a gap give 20, 35,
        // NaN; a column of gaps alone gives just the NaN.
        lineData->append(QCPGraphData(column.Key, column.Values.Lowest));
        if (column.Values.Highest != column.Values.Lowest)
            lineData->append(QCPGraphData(column.Key, column.Values.Highest));
    }
    if (column.Values.Gap)
        lineData->append(QCPGraphData(column.Key, NoValue));
}
