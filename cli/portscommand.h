#pragma once

#include "invocation.h"

// ports: the ports the tool can open, numbered as the window numbers them.
class PortsCommand
{
public:
    static int Run(const Invocation &invocation);
};
