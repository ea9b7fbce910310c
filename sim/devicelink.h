#pragma once

#include <QString>

// A symbolic link with a fixed name to the simulator's pseudo-terminal, whose
// own name changes from run to run. It only ever replaces a symbolic link,
// and it removes the link at the end only while it still points where this
// program put it.
class DeviceLink
{
public:
    explicit DeviceLink(QString path);
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Places or moves the link; false with a one-line reason when it cannot.
    bool PointTo(const QString &target, QString &error);
    void Remove();
    QString Path() const { return m_path; }

private:
    QString m_path;
    QString m_target;
};
