#pragma once

#include <cstdint>

// What the serial routines of the PComm layer forward to. Ports are numbered
// from 1. Results follow the library's convention: 0 on success, non-zero on
// failure; Read returns the number of bytes, 0 for none, negative on failure.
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
};
