/*
 * Prints one row for each port number the module link lists, with its COM name, device path and
 * system description; an empty list still ends in Done with no rows.
 */
#include "portscommand.h"

#include "console.h"
#include "exitstatus.h"
#include "lineports.h"
#include "modulelink.h"

int PortsCommand::Run(const Invocation &invocation)
{
    // The window's list: every number whose port opens.
    ModuleLink link;
    OutputTable table({QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("description")});
    for (const std::int32_t port : link.ListPorts()) {
        table.AddRow({QStringLiteral("COM%1").arg(port), LinePorts::DevicePath(port),
                      LinePorts::SystemDescription(port)});
    }
    Console::Print(table, invocation.Format);
    return ExitStatus::Done;
}
