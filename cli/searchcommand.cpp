#include "searchcommand.h"

#include "cautocomm.h"
#include "console.h"
#include "exitstatus.h"
#include "lineports.h"
#include "moduleline.h"
#include "modulelink.h"

#include <QCoreApplication>

int SearchCommand::Run(const Invocation &invocation)
{
    // The search holds the line: nothing else may use it meanwhile.
    ModuleLink link;
    // The search numbers the ports as the list does.
    link.ListPorts();

    cAutoComm search;
    bool found = false;
    std::int32_t port = 0;
    std::int32_t baud = 0;
    QObject::connect(&search, &cAutoComm::StartDetect, [](std::int32_t tried, std::int32_t rate) {
        Console::Progress(QCoreApplication::translate("SearchCommand", "COM%1 at %2 baud (step %3 of %4)")
                              .arg(tried)
                              .arg(rate)
                              .arg(cAutoComm::StepIndex(tried, rate) + 1)
                              .arg(cAutoComm::StepCount()));
    });
    QObject::connect(
        &search, &cAutoComm::RecvData, &search,
        [&](const ByteArray &, bool &isContinue) {
            isContinue = false;
            found = true;
            port = search.ComPort();
            baud = search.Baudrate();
        },
        Qt::DirectConnection);
    ModuleLine::RunUntil(&search, &cAutoComm::AllOK, [&] {
        link.StartSearch(search);
        search.StartAutoDetect();
    });
    Console::FinishProgress();
    link.EndSearch();
    link.Close();
    if (!found) {
        Console::Tell(QCoreApplication::translate("SearchCommand", "No module answered on any port at any rate (one stop bit, no parity)."));
        return ExitStatus::ModuleFailed;
    }
    OutputTable table({QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("baud")},
                      OutputTable::Shape::SingleObject);
    table.AddRow({QStringLiteral("COM%1").arg(port), LinePorts::DevicePath(port), baud});
    Console::Print(table, invocation.Format);
    return ExitStatus::Done;
}
