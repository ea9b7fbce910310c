#pragma once

#include <cstdint>

class SerialBackend;

// The serial library's routines that the channel calls. Each forwards to the
// installed backend; by default that is the QSerialPort backend.
namespace PComm {

// Return codes of the library.
constexpr int SIO_OK = 0;
constexpr int SIO_BADPORT = -1;
constexpr int SIO_OUTCONTROL = -2;
constexpr int SIO_BADPARM = -7;

// Flow-control mode bits of sio_flowctrl.
constexpr int FlowCtsRts = 0x03;
constexpr int FlowXonXoff = 0x0C;

int sio_open(int port);
int sio_close(int port);
int sio_ioctl(int port, int baud, int mode);
int sio_flowctrl(int port, int mode);
int sio_DTR(int port, int mode);
int sio_RTS(int port, int mode);
long sio_getbaud(int port);
int sio_GetWriteTimeouts(int port, long &TotalTimeouts);
int sio_SetWriteTimeouts(int port, long TotalTimeouts);
int sio_write(int port, const std::uint8_t *buf, int len);
int sio_read(int port, std::uint8_t *buf, int len);

// Installs a backend (tests install a fake) and returns the one it replaces.
// nullptr restores the default backend. The caller keeps ownership.
SerialBackend *SetBackend(SerialBackend *backend);
SerialBackend &Backend();

} // namespace PComm
