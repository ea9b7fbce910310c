#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

// Counts, for the whole application, the events that wake the user-interface
// thread from its sleep: timer events and socket (file descriptor)
// notifications, by receiver. Installed on the application object, it sees
// every event delivered on that thread. It costs a little per event, so the
// idle figures are taken without it and it only names the wake sources.
class WakeCounter : public QObject
{
    Q_OBJECT

public:
    explicit WakeCounter(QObject *parent = nullptr);
    ~WakeCounter() override;

    // "QTimer timerPCComm" or "QSocketNotifier in QSerialPort" with its count.
    std::map<QString, long> Counts() const;
    long Total() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QString NameOf(const QObject *receiver);

    struct Entry
    {
        QPointer<QObject> Receiver;
        QString NameWhenGone;
        long Count = 0;
    };
    QHash<const QObject *, Entry> m_counts;
};
