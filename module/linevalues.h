#pragma once

// The serial layer's plain values that the windows and the command line name
// in their own texts: why a port did not open, a device server's address,
// the Modbus exception codes, the rounding the module's tools use. They are
// reached through module/ like the rest of the line.
#include "modbusprotocol.h"
#include "networkaddress.h"
#include "openfailure.h"
#include "rounding.h"
