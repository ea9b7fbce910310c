#pragma once

#include "invocation.h"

// search: the port and rate a module answers on, through the window's
// search (cAutoComm).
class SearchCommand
{
public:
    static int Run(const Invocation &invocation);
};
