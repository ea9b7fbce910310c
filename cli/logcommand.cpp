#include "logcommand.h"

#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "longtimer.h"
#include "moduleline.h"
#include "readingslog.h"
#include "readingssampler.h"
#include "terminationsignals.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// The samples taken, and when the module failed to give one.
struct FailedSamples
{
    int Taken = 0;
    int Failed = 0;
    QDateTime First;
    QDateTime Last;

    void Count(const ReadingsSample &sample)
    {
        ++Taken;
        if (sample.ChannelsError == RequestError::None)
            return;
        if (Failed++ == 0)
            First = sample.Time;
        Last = sample.Time;
    }
};

} // namespace

int LogCommand::Run(const Invocation &invocation)
{
    // Signals are caught before anything is sent, so that one arriving
    // during the first sample still ends the log cleanly.
    TerminationSignals termination;
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    QString error;
    ReadingsLog log;
    if (!log.Open(invocation.CsvPath, ReadingsLog::OpenMode::Append, &error)) {
        // The log's own sentence names the cause: the system's reason (a
        // missing directory, permission) or a file that is no readings log.
        Console::Tell(error);
        return ExitStatus::BadUsage;
    }

    ReadingsSampler sampler(line.Engine());
    sampler.SetStation(invocation.Line.Station);
    sampler.SetInterval(invocation.Interval);
    // The monitor sees the frames of the readings only when asked to.
    sampler.SetFramesLogged(invocation.Verbose);

    QEventLoop loop;
    int status = ExitStatus::Done;
    FailedSamples failures;
    const auto finish = [&](int exitStatus) {
        status = exitStatus;
        sampler.Stop();
        loop.quit();
    };
    QObject::connect(&sampler, &ReadingsSampler::SampleTaken, [&](const ReadingsSample &sample) {
        failures.Count(sample);
        QString writeError;
        if (!log.Write(sample, sampler.HardwareNumber(), &writeError)) {
            Console::Tell(QCoreApplication::translate("LogCommand", "%1 cannot be written any more (%2); the log ends after its last "
                                                      "whole row.")
                              .arg(invocation.CsvPath, log.LastError()));
            finish(ExitStatus::Failed);
        }
    });
    QObject::connect(&sampler, &ReadingsSampler::Stopped, [&](RequestError why) {
        Console::Tell(QCoreApplication::translate("LogCommand", "The readings ended: %1.").arg(RequestErrorText(why)));
        finish(EnglishText::ExitStatusOf(why));
    });
    // A signal is how a log without a duration ends: its work is done.
    QObject::connect(&termination, &TerminationSignals::Received, [&](int) { finish(ExitStatus::Done); });
    LongTimer duration;
    bool durationEnded = false;
    QObject::connect(&duration, &LongTimer::Timeout, [&] {
        durationEnded = true;
        finish(ExitStatus::Done);
    });
    if (invocation.Duration)
        duration.Start(*invocation.Duration);
    sampler.Start();
    loop.exec();
    log.Close();

    // A duration shorter than the first sample's requests logged nothing:
    // the run missed its purpose, which a script must hear of as a failure.
    if (status == ExitStatus::Done && durationEnded && failures.Taken == 0) {
        Console::Tell(QCoreApplication::translate("LogCommand", "Station %1: no sample was taken within --duration; %2 has "
                                                  "no new row.")
                          .arg(invocation.Line.Station)
                          .arg(invocation.CsvPath));
        return ExitStatus::Failed;
    }
    // Rows marked missing are in the file, but a script that only looks at
    // the exit status must hear of them too.
    if (status == ExitStatus::Done && failures.Failed > 0) {
        Console::Tell(QCoreApplication::translate("LogCommand", "Station %1: %2 of %3 samples failed, the first at %4, the last at "
                                                  "%5; %6 holds them as missing.")
                          .arg(invocation.Line.Station)
                          .arg(failures.Failed)
                          .arg(failures.Taken)
                          .arg(ReadingsLog::TimeText(failures.First), ReadingsLog::TimeText(failures.Last),
                               invocation.CsvPath));
        return ExitStatus::ModuleFailed;
    }
    return status;
}
