#pragma once

#include "invocation.h"

// log: the continuous readings into a CSV file, as the readings window logs
// them, until the duration ends or SIGINT or SIGTERM comes.
class LogCommand
{
public:
    static int Run(const Invocation &invocation);
};
