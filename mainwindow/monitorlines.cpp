#include "monitorlines.h"

#include <algorithm>
#include <utility>

namespace {

// A monitor always shows a line, if an empty one.
constexpr int MinimumCapacity = 1;

// The text between line breaks, as a text box takes them: CRLF, LF or CR.
std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        pieces.push_back(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    pieces.push_back(text.sliced(start));
    return pieces;
}

// The conversion allocates for the longest possible text; a line held for
// hours keeps only what it uses.
QByteArray compact(QByteArray bytes)
{
    bytes.squeeze();
    return bytes;
}

// The newest lines of pieces that fit in capacity.
std::vector<QByteArray> newest(const std::vector<QStringView> &pieces, int capacity)
{
    const std::size_t kept = std::min(pieces.size(), static_cast<std::size_t>(capacity));
    std::vector<QByteArray> lines;
    lines.reserve(kept);
    for (auto piece = pieces.end() - static_cast<std::ptrdiff_t>(kept); piece != pieces.end(); ++piece)
        lines.push_back(compact(piece->toUtf8()));
    return lines;
}

} // namespace

MonitorLines::MonitorLines(int capacity, QObject *parent)
    : QAbstractListModel(parent)
    , m_capacity(std::max(capacity, MinimumCapacity))
{
    m_ring.emplace_back();
    m_count = 1;
}

void MonitorLines::SetCapacity(int capacity)
{
    capacity = std::max(capacity, MinimumCapacity);
    const int dropped = std::max(0, m_count - capacity);
    if (dropped > 0)
        beginRemoveRows({}, 0, dropped - 1);
    std::vector<QByteArray> kept;
    kept.reserve(static_cast<std::size_t>(m_count - dropped));
    for (int row = dropped; row < m_count; ++row)
        kept.push_back(std::move(m_ring[static_cast<std::size_t>(Slot(row))]));
    m_capacity = capacity;
    Replace(std::move(kept));
    if (dropped > 0)
        endRemoveRows();
}

QString MonitorLines::Line(int row) const
{
    if (row < 0 || row >= m_count)
        return {};
    return QString::fromUtf8(m_ring[static_cast<std::size_t>(Slot(row))]);
}

QString MonitorLines::Text(QStringView lineBreak) const
{
    QString text;
    for (int row = 0; row < m_count; ++row) {
        if (row > 0)
            text += lineBreak;
        text += QString::fromUtf8(m_ring[static_cast<std::size_t>(Slot(row))]);
    }
    return text;
}

void MonitorLines::Append(QStringView text)
{
    const std::vector<QStringView> pieces = splitLines(text);
    const int added = static_cast<int>(pieces.size()) - 1;
    if (added >= m_capacity) {
        // The entry alone fills the monitor: its newest lines are all that stay.
        beginResetModel();
        Replace(newest(pieces, m_capacity));
        endResetModel();
        return;
    }
    if (!pieces.front().isEmpty()) {
        QByteArray &last = m_ring[static_cast<std::size_t>(Slot(m_count - 1))];
        last = compact(last + pieces.front().toUtf8());
        const QModelIndex changed = index(m_count - 1);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
    if (added == 0)
        return;
    const int dropped = m_count + added - m_capacity;
    if (dropped > 0) {
        beginRemoveRows({}, 0, dropped - 1);
        DropOldest(dropped);
        endRemoveRows();
    }
    beginInsertRows({}, m_count, m_count + added - 1);
    for (auto piece = pieces.begin() + 1; piece != pieces.end(); ++piece)
        Push(compact(piece->toUtf8()));
    endInsertRows();
}

void MonitorLines::SetText(QStringView text)
{
    beginResetModel();
    Replace(newest(splitLines(text), m_capacity));
    endResetModel();
}

int MonitorLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant MonitorLines::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return Line(index.row());
}

int MonitorLines::Slot(int row) const
{
    const int slot = m_head + row;
    const int size = static_cast<int>(m_ring.size());
    return slot < size ? slot : slot - size;
}

void MonitorLines::DropOldest(int lines)
{
    // From the first time the monitor is full on, the ring keeps a slot for
    // every line: the next lines take the slots of those that go.
    if (static_cast<int>(m_ring.size()) < m_capacity)
        m_ring.resize(static_cast<std::size_t>(m_capacity));
    for (int i = 0; i < lines; ++i) {
        m_ring[static_cast<std::size_t>(m_head)] = QByteArray();
        m_head = Slot(1);
    }
    m_count -= lines;
}

void MonitorLines::Push(QByteArray line)
{
    if (static_cast<int>(m_ring.size()) == m_count)
        m_ring.push_back(std::move(line));
    else
        m_ring[static_cast<std::size_t>(Slot(m_count))] = std::move(line);
    ++m_count;
}

void MonitorLines::Replace(std::vector<QByteArray> lines)
{
    m_ring = std::move(lines);
    m_head = 0;
    m_count = static_cast<int>(m_ring.size());
}
