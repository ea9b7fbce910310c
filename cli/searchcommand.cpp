#include "searchcommand.h"

#include "cautocomm.h"
#include "ccomm.h"
#include "console.h"
#include "devicefunctions.h"
#include "exitstatus.h"
#include "framecodec.h"
#include "moduleline.h"
#include "pcomm.h"
#include "portmap.h"

#include <QCoreApplication>
#include <QTimer>

int SearchCommand::Run(const Invocation &invocation)
{
    // The channel and the timer the search borrows, as the window lends
    // them; no engine: nothing else may use the line meanwhile.
    QTimer poll;
    QTimer searchTimer;
    cComm comm;
    comm.InitObject(&poll);
    // The search numbers the ports as the list does.
    std::vector<std::int32_t> ports;
    comm.GetComPortList(ports);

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
        search.InitComm(&comm, &searchTimer, Module1::FrameWithCRC(DeviceFunctions::SearchProbeText()));
        search.StartAutoDetect();
    });
    Console::FinishProgress();
    comm.CloseComm();
    if (!found) {
        Console::Tell(QCoreApplication::translate("SearchCommand", "No module answered on any port at any rate (one stop bit, no parity)."));
        return ExitStatus::ModuleFailed;
    }
    OutputTable table({QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("baud")},
                      OutputTable::Shape::SingleObject);
    table.AddRow({QStringLiteral("COM%1").arg(port), PComm::Ports().DevicePath(port), baud});
    Console::Print(table, invocation.Format);
    return ExitStatus::Done;
}
