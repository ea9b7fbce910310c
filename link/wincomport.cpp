#include "wincomport.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

HANDLE handleOf(void *h)
{
    return static_cast<HANDLE>(h);
}

BYTE parityOf(WinComPort::Parity parity)
{
    switch (parity) {
    case WinComPort::Parity::Odd: return ODDPARITY;
    case WinComPort::Parity::Even: return EVENPARITY;
    case WinComPort::Parity::Mark: return MARKPARITY;
    case WinComPort::Parity::Space: return SPACEPARITY;
    case WinComPort::Parity::None: break;
    }
    return NOPARITY;
}

// COM10 and above are reachable only through the device namespace; the
// prefix works for every number.
std::wstring devicePath(int number)
{
    return L"\\\\.\\COM" + std::to_wstring(number);
}

// Zero in COMMTIMEOUTS means no limit at all: the shortest bound there is
// stands for "do not wait".
DWORD boundMs(std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds Longest{MAXDWORD - 1};
    return static_cast<DWORD>(std::clamp(timeout, std::chrono::milliseconds{1}, Longest).count());
}

// Plain binary bytes: no end-of-file character, no dropped NULs, and no
// aborting every read after a framing or parity error until the error is
// cleared (fAbortOnError), which would look like a lost device.
void makeRaw(DCB &dcb)
{
    dcb.fBinary = TRUE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutxDsrFlow = FALSE;
}

} // namespace

WinComPort::~WinComPort()
{
    Close();
}

bool WinComPort::Fail()
{
    m_lastError = GetLastError();
    return false;
}

unsigned long WinComPort::Open(int number, std::chrono::milliseconds writeTimeout)
{
    Close();
    // No sharing: Windows gives a serial port to one holder; a second open
    // fails with ERROR_ACCESS_DENIED, which is how "in use" shows here.
    HANDLE h = CreateFileW(devicePath(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    m_handle = h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // A device that has no line state is no serial port.
    if (!GetCommState(h, &dcb)) {
        const DWORD error = GetLastError();
        Close();
        return error;
    }
    makeRaw(dcb);
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    SetupComm(h, QueueBytes, QueueBytes);
    if (!SetCommState(h, &dcb) || !ApplyTimeouts(writeTimeout)) {
        const DWORD error = GetLastError();
        Close();
        return error;
    }
    // Bytes left in the driver by the port's previous holder answer nothing
    // of ours.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return 0;
}

void WinComPort::Close()
{
    if (m_handle)
        CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
}

// Reads return at once with what the driver holds (MAXDWORD interval, no
// total): the channel polls every 50 ms and must never block. Writes are
// bounded as a whole by the port's write time-out.
bool WinComPort::ApplyTimeouts(std::chrono::milliseconds writeTimeout)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = boundMs(writeTimeout);
    return SetCommTimeouts(handleOf(m_handle), &t) || Fail();
}

bool WinComPort::SetWriteTimeout(std::chrono::milliseconds timeout)
{
    return m_handle && ApplyTimeouts(timeout);
}

bool WinComPort::SetLine(const LineSettings &line)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!m_handle || !GetCommState(handleOf(m_handle), &dcb))
        return Fail();
    makeRaw(dcb);
    dcb.BaudRate = line.rate;
    dcb.ByteSize = static_cast<BYTE>(line.dataBits);
    dcb.StopBits = line.twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parityOf(line.parity);
    dcb.fParity = line.parity != Parity::None;
    return SetCommState(handleOf(m_handle), &dcb) || Fail();
}

bool WinComPort::SetFlow(Flow flow)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!m_handle || !GetCommState(handleOf(m_handle), &dcb))
        return Fail();
    const bool hardware = flow == Flow::Hardware;
    const bool software = flow == Flow::Software;
    dcb.fOutxCtsFlow = hardware;
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    return SetCommState(handleOf(m_handle), &dcb) || Fail();
}

bool WinComPort::SetModemLine(ModemLine line, bool on)
{
    DWORD function = 0;
    if (line == ModemLine::Dtr)
        function = on ? SETDTR : CLRDTR;
    else
        function = on ? SETRTS : CLRRTS;
    return (m_handle && EscapeCommFunction(handleOf(m_handle), function)) || Fail();
}

unsigned long WinComPort::Rate() const
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!m_handle || !GetCommState(handleOf(m_handle), &dcb))
        return 0;
    return dcb.BaudRate;
}

// A synchronous write returns when the driver took the bytes or the total
// time-out passed; what is still queued then is dropped rather than left to
// trickle out behind the caller's back.
WinComPort::WriteResult WinComPort::Write(const std::uint8_t *data, int count)
{
    DWORD written = 0;
    if (!m_handle || !WriteFile(handleOf(m_handle), data, static_cast<DWORD>(count), &written, nullptr)) {
        Fail();
        return WriteResult::Failed;
    }
    if (written == static_cast<DWORD>(count))
        return WriteResult::Done;
    PurgeComm(handleOf(m_handle), PURGE_TXABORT | PURGE_TXCLEAR);
    return WriteResult::TimedOut;
}

int WinComPort::Read(std::uint8_t *buffer, int max)
{
    DWORD got = 0;
    if (!m_handle || !ReadFile(handleOf(m_handle), buffer, static_cast<DWORD>(max), &got, nullptr)) {
        Fail();
        return -1;
    }
    return static_cast<int>(got);
}

// ClearCommError fails once the driver's device is gone (an unplugged USB
// adapter answers ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED or
// ERROR_GEN_FAILURE depending on the driver); line errors it clears are
// the line's, not the device's.
bool WinComPort::Lost()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!m_handle)
        return true;
    if (ClearCommError(handleOf(m_handle), &errors, &status))
        return false;
    Fail();
    return true;
}
