#include "scancommand.h"

#include "busscanner.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "interruption.h"
#include "moduleline.h"

#include <QCoreApplication>

#include <map>

namespace {

// The modules found and the stations that answered oddly, in station
// order: an odd answer is a module (or two on one address) that a script
// must hear of, so it gets a row with its reason and no hardware number.
void printStations(const BusScanResult &result, OutputTable::Format format)
{
    std::map<std::int32_t, QVariantList> rows;
    for (const BusStation &station : result.Found)
        rows[station.Station] = {station.Station, station.HardwareNumber, QVariant()};
    for (const RequestOutcome &odd : result.Odd)
        rows[odd.Request.Station] = {odd.Request.Station, QVariant(),
                                     EnglishText::ResultText(odd.Error, odd.ExceptionCode)};
    OutputTable table({QStringLiteral("station"), QStringLiteral("hardware_number"), QStringLiteral("odd_answer")});
    for (auto &[station, row] : rows)
        table.AddRow(std::move(row));
    Console::Print(table, format);
}

} // namespace

int ScanCommand::Run(const Invocation &invocation)
{
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    BusScanner scanner(line.Engine());
    Interruption interruption([&scanner] { scanner.Cancel(); });
    const std::int32_t first = invocation.FirstStation;
    const std::int32_t last = invocation.LastStation;
    QObject::connect(&scanner, &BusScanner::Progress, [&](std::int32_t station, int found) {
        Console::Progress(QCoreApplication::translate("ScanCommand", "station %1 (%2 to %3), %4 found").arg(station).arg(first).arg(last).arg(found));
    });
    ModuleLine::RunUntil(&scanner, &BusScanner::Finished, [&] { scanner.Start(first, last); });
    Console::FinishProgress();

    const BusScanResult &result = scanner.Result();
    printStations(result, invocation.Format);
    for (const RequestOutcome &odd : result.Odd)
        Console::Tell(EnglishText::RequestFailure(odd));
    if (interruption.Happened())
        return interruption.Tell(QCoreApplication::translate("ScanCommand", "the scan of stations %1 to %2 stopped; %3 module(s) found so far.")
                                     .arg(first)
                                     .arg(last)
                                     .arg(result.Found.size()));
    if (result.Ended != RequestError::None) {
        Console::Tell(QCoreApplication::translate("ScanCommand", "The scan stopped before station %1: %2.")
                          .arg(last)
                          .arg(RequestErrorText(result.Ended)));
        return EnglishText::ExitStatusOf(result.Ended);
    }
    if (result.Found.empty() && result.Odd.empty()) {
        Console::Tell(QCoreApplication::translate("ScanCommand", "No module answered at stations %1 to %2.").arg(first).arg(last));
        return ExitStatus::ModuleFailed;
    }
    // Something at a station answered oddly: the line is not as the list of
    // modules says, which a script must not take for success.
    return result.Odd.empty() ? ExitStatus::Done : ExitStatus::ModuleFailed;
}
