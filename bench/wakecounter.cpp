/*
 * Counts timer and socket events per receiver through an event filter on the application object.
 * eventFilter fills m_counts by receiver address; Counts and Total only sum it up.
 */
#include "wakecounter.h"

#include <QCoreApplication>

WakeCounter::WakeCounter(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

WakeCounter::~WakeCounter()
{
    // The application object may already be destroyed, and then there is no filter left to remove.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QString WakeCounter::NameOf(const QObject *receiver)
{
    const QString name = receiver->objectName();
    const QString type = QString::fromLatin1(receiver->metaObject()->className());
    if (!name.isEmpty())
        return QStringLiteral("%1 %2").arg(type, name);
    const QObject *parent = receiver->parent();
    return parent ? QStringLiteral("%1 in %2").arg(type, QString::fromLatin1(parent->metaObject()->className())) : type;
}

bool WakeCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer || event->type() == QEvent::SockAct) {
        Entry &entry = m_counts[watched];
        // The name is taken at the first event only, while the receiver surely exists; later
        // events just raise the count.
        if (entry.Count++ == 0) {
            // A single-shot receiver is gone by the time of the report.
            entry.Receiver = watched;
            entry.NameWhenGone = NameOf(watched);
        }
    }
    return QObject::eventFilter(watched, event);
}

std::map<QString, long> WakeCounter::Counts() const
{
    std::map<QString, long> counts;
    // Receivers that share a name are added together: two with 3 and 4 events give one line of 7.
    for (const Entry &entry : m_counts)
        counts[entry.Receiver ? NameOf(entry.Receiver) : entry.NameWhenGone] += entry.Count;
    return counts;
}

long WakeCounter::Total() const
{
    long total = 0;
    for (const Entry &entry : m_counts)
        total += entry.Count;
    return total;
}
