#pragma once

#include "lineend.h"
#include "ptymaster.h"

#include <QSocketNotifier>

#include <memory>

// The line on a pseudo-terminal: the tool opens the slave device as a serial
// port, and its line settings are whatever it last applied there. Each Open
// makes a new pair, as an adapter plugged in again comes back as a new device.
class PtyEnd : public LineEnd
{
    Q_OBJECT

public:
    using LineEnd::LineEnd;

    bool Open(QString &error) override;
    void Close() override;
    QString Device() const override { return m_pty.SlavePath(); }
    long BaudRate() const override { return m_pty.BaudRate(); }
    char Parity() const override { return m_pty.Parity(); }
    bool ShowsLineTiming() const override { return true; }
    qint64 Write(const std::uint8_t *data, std::size_t size) override;

private:
    void ReadBytes();

    PtyMaster m_pty;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
