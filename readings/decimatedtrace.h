#pragma once

#include <qcustomplot.h>

#include <cstddef>
#include <deque>

// A chart trace that draws at most what the pixels can show. The library's
// own thinning looks at every point in view to find each pixel column's
// lowest and highest value; with eight hours at the fastest interval in view
// that pass alone costs more than a frame. This trace keeps the lowest and
// highest value of every block of points as they arrive, so a redraw of a
// long span reads the blocks instead, and a gap anywhere in a block still
// breaks the line.
//
// Points are added at the end and dropped at the front only, through Append
// and DropBefore, which keep the blocks in step with the data.
class DecimatedTrace : public QCPGraph
{
public:
    // Points per block: a pixel column of a long span holds many blocks.
    static constexpr int BlockSize = 64;

    DecimatedTrace(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void Append(double key, double value);
    void DropBefore(double key);
    void ClearPoints();
    // The lowest and highest value within the keys, from the blocks where
    // they lie whole in them: the value axis is fitted on every redraw.
    QCPRange ValueRangeIn(const QCPRange &keys, bool &found) const;

protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData, const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

private:
    struct Block
    {
        double Lowest = 0;
        double Highest = 0;
        bool Gap = false;
        bool Any = false; // a value, not only gaps
        int Count = 0;
    };

    // One pixel column's summary, as it is gathered.
    struct Column
    {
        double Index = 0;
        double Key = 0;
        Block Values;
    };
    static void Merge(Block &into, const Block &from);

    void AddToBlock(double value);
    void Emit(QVector<QCPGraphData> *lineData, const Column &column) const;
    // The block that starts at the point, when it is whole and ends by the
    // end; null when the point is to be read alone.
    const Block *WholeBlockAt(std::size_t at, std::size_t end) const;
    static Block PointBlock(double value);
    double PixelWidthInKeys() const;

    // Blocks hold the points from the data's front on, aligned to the points
    // ever dropped, so that dropping keeps whole blocks whole.
    std::deque<Block> m_Blocks;
    // Points dropped at the front of the first block, not yet a whole block.
    std::size_t m_DroppedInFirstBlock = 0;
};
