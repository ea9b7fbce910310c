#include "searchcommand.h"

#include "cautocomm.h"
#include "console.h"
#include "exitstatus.h"
#include "interruption.h"
#include "lineports.h"
#include "moduleline.h"
#include "modulelink.h"

#include <QCoreApplication>
#include <QEventLoop>

int SearchCommand::Run(const Invocation &invocation)
{
    // The search holds the line: nothing else may use it meanwhile.
    ModuleLink link;
    // The search numbers the ports as the list does.
    link.ListPorts();

    cAutoComm search;
    // The detector has no way to stop but to end the loop it runs in: the
    // port it has open is closed with the link below.
    QEventLoop loop;
    Interruption interruption([&loop] { loop.quit(); });
    bool found = false;
    std::int32_t tried = 0;
    std::int32_t triedRate = 0;
    std::int32_t port = 0;
    std::int32_t baud = 0;
    QObject::connect(&search, &cAutoComm::StartDetect, [&](std::int32_t comPort, std::int32_t rate) {
        tried = comPort;
        triedRate = rate;
        Console::Progress(QCoreApplication::translate("SearchCommand", "COM%1 at %2 baud (step %3 of %4)")
                              .arg(comPort)
                              .arg(rate)
                              .arg(cAutoComm::StepIndex(comPort, rate) + 1)
                              .arg(cAutoComm::StepCount()));
    });
    QObject::connect(&search, &cAutoComm::AllOK, &loop, &QEventLoop::quit);
    QObject::connect(
        &search, &cAutoComm::RecvData, &search,
        [&](const ByteArray &, bool &isContinue) {
            isContinue = false;
            found = true;
            port = search.ComPort();
            baud = search.Baudrate();
        },
        Qt::DirectConnection);
    link.StartSearch(search);
    // The detector starts on its timer: AllOK comes from within the loop.
    search.StartAutoDetect();
    loop.exec();
    Console::FinishProgress();
    link.EndSearch();
    link.Close();
    if (interruption.Happened() && !found)
        return interruption.Tell(QCoreApplication::translate("SearchCommand", "the search stopped at COM%1, %2 baud; no module "
                                                                              "was found before.")
                                     .arg(tried)
                                     .arg(triedRate));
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
