#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

// Turns POSIX signals into a Qt signal on the event loop through a
// self-pipe: the handler only writes the signal number, everything else runs
// as an ordinary slot.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~SignalWatcher() override;
    bool IsValid() const { return m_notifier != nullptr; }

signals:
    void Caught(int signalNumber);

private slots:
    void Drain();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
