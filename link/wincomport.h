#pragma once

#include <chrono>
#include <cstdint>

// One Windows serial port (\\.\COMn) through the Win32 communications API.
// Everything runs on the calling thread: reads never wait, a write waits at
// most for its time-out. The port knows nothing of Qt so that it is the
// same code whichever program opens it.
class WinComPort
{
public:
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class Flow { None, Hardware, Software };
    enum class ModemLine { Dtr, Rts };
    // What a write came to: all bytes handed to the driver, not all of them
    // within the time-out (the rest dropped), or the device failed.
    enum class WriteResult { Done, TimedOut, Failed };

    struct LineSettings
    {
        unsigned long rate = 0;
        int dataBits = 8;
        bool twoStopBits = false;
        Parity parity = Parity::None;
    };

    // The driver's queue in each direction: a line that floods costs at most
    // this much before the poll takes it.
    static constexpr unsigned long QueueBytes = 4096;

    WinComPort() = default;
    ~WinComPort();
    WinComPort(const WinComPort &) = delete;
    WinComPort &operator=(const WinComPort &) = delete;

    // Opens COM<number> for exclusive use; 0 on success, else the system's
    // error code (ERROR_ACCESS_DENIED when another program holds it).
    unsigned long Open(int number, std::chrono::milliseconds writeTimeout);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    bool SetLine(const LineSettings &line);
    bool SetFlow(Flow flow);
    bool SetModemLine(ModemLine line, bool on);
    bool SetWriteTimeout(std::chrono::milliseconds timeout);
    // The rate the driver runs at; 0 when it cannot be told.
    unsigned long Rate() const;

    WriteResult Write(const std::uint8_t *data, int count);
    // Bytes received, up to max, 0 for none; -1 when the device failed.
    int Read(std::uint8_t *buffer, int max);
    // True when the device went away (an adapter unplugged): the driver no
    // longer answers for the port's state.
    bool Lost();
    // The error code of the last call that failed.
    unsigned long LastError() const { return m_lastError; }

private:
    bool Fail();
    bool ApplyTimeouts(std::chrono::milliseconds writeTimeout);

    void *m_handle = nullptr;
    unsigned long m_lastError = 0;
};
