#include "scancommand.h"

#include "busscanner.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "moduleline.h"

#include <QCoreApplication>

int ScanCommand::Run(const Invocation &invocation)
{
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    BusScanner scanner(line.Engine());
    const std::int32_t first = invocation.FirstStation;
    const std::int32_t last = invocation.LastStation;
    QObject::connect(&scanner, &BusScanner::Progress, [&](std::int32_t station, int found) {
        Console::Progress(QCoreApplication::translate("ScanCommand", "station %1 (%2 to %3), %4 found").arg(station).arg(first).arg(last).arg(found));
    });
    ModuleLine::RunUntil(&scanner, &BusScanner::Finished, [&] { scanner.Start(first, last); });
    Console::FinishProgress();

    const BusScanResult &result = scanner.Result();
    OutputTable table({QStringLiteral("station"), QStringLiteral("hardware_number")});
    for (const BusStation &station : result.Found)
        table.AddRow({station.Station, station.HardwareNumber});
    Console::Print(table, invocation.Format);
    // Something is at a station that answered oddly: worth a word, though
    // the stations that answered were found.
    for (const RequestOutcome &odd : result.Odd)
        Console::Tell(EnglishText::RequestFailure(odd));
    if (result.Ended != RequestError::None) {
        Console::Tell(QCoreApplication::translate("ScanCommand", "The scan stopped before station %1: %2.")
                          .arg(last)
                          .arg(EnglishText::RequestError(result.Ended)));
        return EnglishText::ExitStatusOf(result.Ended);
    }
    if (result.Found.empty()) {
        Console::Tell(QCoreApplication::translate("ScanCommand", "No module answered at stations %1 to %2.").arg(first).arg(last));
        return ExitStatus::ModuleFailed;
    }
    return ExitStatus::Done;
}
