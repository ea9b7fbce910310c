#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

// Tells when serial devices come or go, from the file system's notification
// on the device directory and its serial/by-id links: no enumeration while
// nothing changes. An adapter plugged in makes a burst of changes (its node,
// then udev's links a moment later), so PortsChanged comes once the directory
// has been quiet for SettleTime, and only when the serial devices differ from
// those seen before.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds SettleTime{300};

    explicit PortWatcher(QObject *parent = nullptr);
    // `directory` stands for /dev.
    explicit PortWatcher(const QString &directory, QObject *parent = nullptr);

signals:
    void PortsChanged();

private:
    void Changed();
    void Settled();
    void WatchLinks();
    QString LinkDirectory() const;
    QStringList Scan() const;

    QString m_directory;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QStringList m_devices;
};
