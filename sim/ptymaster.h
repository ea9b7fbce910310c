#pragma once

#include "bytearray.h"

#include <QString>

#include <termios.h>

// The master side of a pseudo-terminal pair. The slave device is what a
// serial program opens; the master reads what it writes and sees the line
// settings it applied.
class PtyMaster
{
public:
    PtyMaster();
    ~PtyMaster();
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    // Opens a new pair; false with ErrorString() set when it cannot.
    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    QString SlavePath() const { return m_slavePath; }
    QString ErrorString() const { return m_error; }

    // Non-blocking; an empty array when nothing is waiting.
    ByteArray ReadAvailable();
    // Waits up to timeoutMs for bytes; -1 on a closed or hung-up slave side.
    int WaitReadable(int timeoutMs) const;
    bool Write(const ByteArray &bytes);

    // The line settings that the slave side's user last applied.
    bool LineSettings(termios &out) const;
    // Bits per second from LineSettings, 0 when unknown.
    long BaudRate() const;
    // 'N', 'E', 'O', 'M' or 'S'. On Linux parity shows only together with
    // input parity checking: see the definition.
    char Parity() const;
    int StopBits() const;

private:
    int m_fd = -1;
    // Held open so that the master never sees a hang-up while no program has
    // the slave open; otherwise a closed port would look like an unplugged one.
    int m_slaveKeeper = -1;
    QString m_slavePath;
    QString m_error;
};
