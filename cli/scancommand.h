#pragma once

#include "invocation.h"

// scan: the modules on an RS-485 line, by station, through BusScanner.
class ScanCommand
{
public:
    static int Run(const Invocation &invocation);
};
