#pragma once

#include "invocation.h"

// profile save, apply and verify: a module's configuration carried through
// a profile file (docs/PROFILE.md) by the module layer's reader and writer.
class ProfileCommands
{
public:
    static int Run(const Invocation &invocation);

private:
    static int Save(const Invocation &invocation);
    static int Apply(const Invocation &invocation);
    static int Verify(const Invocation &invocation);
};
