#pragma once

#include <QString>

// The register table of the simulator's --help, made from the register
// constants and the model's own values, so that the help says what the
// model serves and cannot drift from it.
class RegisterHelp
{
public:
    // The heading, one row per register or block of registers (two short
    // rows side by side), and the exceptions, within width columns.
    static QString Text(int width);
};
