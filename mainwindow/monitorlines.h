#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// The traffic monitor's lines, oldest first, at most a fixed number of them.
// They sit in a ring, so that once the monitor is full the oldest line goes
// in constant time, and each is kept as UTF-8: the monitor is hex bytes and
// short notes, and a line costs little more than its text.
//
// As in a text box, there is always at least one line, and the last one is
// open: an entry goes on from where the last line ends, and each line break
// in it (CRLF, LF or CR) starts a new line.
class MonitorLines : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MonitorLines(int capacity, QObject *parent = nullptr);

    int Capacity() const { return m_capacity; }
    // Keeps the newest lines that fit.
    void SetCapacity(int capacity);
    int Count() const { return m_count; }
    QString Line(int row) const;
    // Every line, each but the last followed by lineBreak.
    QString Text(QStringView lineBreak) const;

    void Append(QStringView text);
    // Replaces every line with those of text.
    void SetText(QStringView text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int Slot(int row) const;
    void DropOldest(int lines);
    void Push(QByteArray line);
    void Replace(std::vector<QByteArray> lines);

    int m_capacity;
    // Until the monitor is first full, m_ring holds the lines in order and
    // grows with them. From then on it has a slot for every line of the
    // capacity, row 0 is at m_head, and a new line takes the oldest one's slot.
    std::vector<QByteArray> m_ring;
    int m_head = 0;
    int m_count = 0;
};
