// Port listing: cComm::GetComPortList tries to open each of the numbers 1 to
// 100, once with no port named in HTX7520_PORTS and once with three
// pseudo-terminals named there (and whatever serial ports the system has in
// both cases).

#include "benchclock.h"
#include "ccomm.h"
#include "pcomm.h"
#include "portmap.h"
#include "ptymaster.h"
#include "resultrow.h"
#include "samplestats.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <vector>

namespace {

constexpr int Repeats = 20;
constexpr double GoalMs = 100.0;
constexpr const char *PortsVariable = "HTX7520_PORTS";
constexpr int PseudoTerminals = 3;

void measure(const QString &condition)
{
    // Each condition gets its own cComm and its own number list, so nothing held in these two
    // passes from one measurement to the next.
    cComm comm;
    std::vector<std::int32_t> ports;
    // The first listing loads what the serial layer loads once per run.
    const BenchClock::Instant coldStart = BenchClock::Now();
    comm.GetComPortList(ports);
    const double coldMs = BenchClock::Ms(BenchClock::Now() - coldStart);
    SampleStats times;
    std::int32_t found = 0;
    for (int i = 0; i < Repeats; ++i) {
        const BenchClock::Instant start = BenchClock::Now();
        // The count is overwritten in each repeat, so the row and the list below describe the last
        // listing.
        found = comm.GetComPortList(ports);
        times.Add(BenchClock::Ms(BenchClock::Now() - start));
    }
    // The verdict rests on the median: one slow listing shows in the maximum but does not fail the
    // row.
    ResultRow{QStringLiteral("Port listing, %1: %2 found (median / max of %3)").arg(condition).arg(found).arg(Repeats),
              QStringLiteral("%1 / %2 ms").arg(ResultRow::Number(times.Median(), 2), ResultRow::Number(times.Max(), 2)),
              QStringLiteral("<= %1 ms").arg(GoalMs, 0, 'f', 0), times.Median() <= GoalMs}
        .Print();
    QStringList listed;
    // Only the first found entries of ports are read, whatever size the vector has.
    for (std::int32_t i = 0; i < found; ++i)
        listed << QStringLiteral("COM%1 = %2").arg(ports[static_cast<std::size_t>(i)]).arg(PComm::Ports().DevicePath(ports[static_cast<std::size_t>(i)]));
    ResultRow::Note(QStringLiteral("port listing, %1: first listing of the run %2 ms; min %3 ms; %4 numbers mapped; "
                                   "listed: %5")
                        .arg(condition)
                        .arg(coldMs, 0, 'f', 2)
                        .arg(times.Min(), 0, 'f', 2)
                        .arg(PComm::Ports().Count())
                        .arg(listed.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A value inherited from the caller's environment would add ports to the first condition, so
    // it is removed before anything is listed.
    qunsetenv(PortsVariable);
    measure(QStringLiteral("no port in HTX7520_PORTS"));

    // The array lives until main returns, so the terminals outlast the second measurement.
    std::array<PtyMaster, PseudoTerminals> terminals;
    QStringList devices;
    for (PtyMaster &pty : terminals) {
        // A failure here ends the run with code 1, after the row for the first condition has
        // already been printed.
        if (!pty.Open()) {
            ResultRow::Note(QStringLiteral("no pseudo-terminal: %1").arg(pty.ErrorString()));
            return 1;
        }
        devices << pty.SlavePath();
    }
    qputenv(PortsVariable, devices.join(u',').toLocal8Bit());
    measure(QStringLiteral("three pseudo-terminals"));
    return 0;
}
