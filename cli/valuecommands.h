#pragma once

#include "invocation.h"

// The commands that read or write single values of one module: read, get,
// set, id, restart. Each opens the port, asks, prints and returns the exit
// status.
class ValueCommands
{
public:
    static int Read(const Invocation &invocation);
    static int Get(const Invocation &invocation);
    static int Set(const Invocation &invocation);
    static int Id(const Invocation &invocation);
    static int Restart(const Invocation &invocation);
};
