#pragma once

#include "bytearray.h"

// Bytes a port took off its connection and would not hand on as an answer,
// for the monitor: they answer no request on the line. Only a port that
// frames what it receives (a Modbus TCP gateway's) drops bytes so.
struct DroppedFrame
{
    enum class Reason {
        WrongTransaction, // a whole answer, but to another request
        BadHeader,        // a header no answer can have: the rest is unreadable
        Unfinished,       // the start of an answer that never ended
    };

    Reason Why = Reason::BadHeader;
    // As they came on the wire.
    ByteArray Bytes;
};
