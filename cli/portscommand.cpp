#include "portscommand.h"

#include "ccomm.h"
#include "console.h"
#include "exitstatus.h"
#include "pcomm.h"
#include "portmap.h"

int PortsCommand::Run(const Invocation &invocation)
{
    // The window's list: every number whose port opens.
    cComm comm;
    std::vector<std::int32_t> ports;
    const std::int32_t count = comm.GetComPortList(ports);
    OutputTable table({QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("description")});
    for (std::int32_t k = 0; k < count; ++k) {
        const int port = ports[static_cast<std::size_t>(k)];
        table.AddRow({QStringLiteral("COM%1").arg(port), PComm::Ports().DevicePath(port),
                      PComm::Ports().Description(port)});
    }
    Console::Print(table, invocation.Format);
    return ExitStatus::Done;
}
