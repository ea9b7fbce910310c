#pragma once

#include "bytearray.h"
#include "droppedframe.h"
#include "openfailure.h"

#include <cstdint>
#include <vector>

// What the serial routines of the PComm layer forward to. Ports are numbered
// from 1. Results follow the library's convention: 0 on success, non-zero on
// failure; Read returns the number of bytes, 0 for none, negative on failure.
//
// A device that goes away while its port is open (an adapter unplugged, a line
// hung up) is let go by the backend at once; the number stays taken until it
// is closed, and Read and Write on it return SIO_NODEVICE until then.
class SerialBackend
{
public:
    virtual ~SerialBackend() = default;

    virtual int Open(int port) = 0;
    virtual int Close(int port) = 0;
    virtual int Ioctl(int port, int baudCode, int mode) = 0;
    virtual int FlowCtrl(int port, int mode) = 0;
    virtual int SetDtr(int port, int level) = 0;
    virtual int SetRts(int port, int level) = 0;
    // Bits per second; 0 or negative when the port is not open.
    virtual long GetBaud(int port) = 0;
    virtual int GetWriteTimeouts(int port, long &ms) = 0;
    virtual int SetWriteTimeouts(int port, long ms) = 0;
    virtual int Write(int port, const std::uint8_t *data, int count) = 0;
    // Never blocks.
    virtual int Read(int port, std::uint8_t *buffer, int max) = 0;
    // Why the most recent Open failed; Reason::None after one that succeeded.
    virtual OpenFailure LastOpenFailure() const = 0;
    // Received bytes the port threw away, because it held as many as it
    // may, since the last call; 0 for a port that keeps every byte.
    virtual long TakeDiscarded(int port)
    {
        static_cast<void>(port);
        return 0;
    }
    // Bytes the port took off its line and did not hand on, since the last
    // call; none for a port that hands on every byte.
    virtual std::vector<DroppedFrame> TakeDropped(int port)
    {
        static_cast<void>(port);
        return {};
    }
    // How bytes written to the port (sent) or read from it looked on the
    // wire; the bytes themselves for a port that passes them unchanged.
    virtual ByteArray WireForm(int port, const ByteArray &bytes, bool sent)
    {
        static_cast<void>(port);
        static_cast<void>(sent);
        return bytes;
    }
};
