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
        // The log's own sentence is the window's; the reasons are these.
        Console::Tell(QCoreApplication::translate("LogCommand", "%1 cannot be used as the log: it cannot be opened for writing, or it holds "
                                     "something other than a readings log of this tool.")
                          .arg(invocation.CsvPath));
        return ExitStatus::BadUsage;
    }

    ReadingsSampler sampler(line.Engine());
    sampler.SetStation(invocation.Line.Station);
    sampler.SetInterval(invocation.Interval);
    // The monitor sees the frames of the readings only when asked to.
    sampler.SetFramesLogged(invocation.Verbose);

    QEventLoop loop;
    int status = ExitStatus::Done;
    int samples = 0;
    int answered = 0;
    const auto finish = [&](int exitStatus) {
        status = exitStatus;
        sampler.Stop();
        loop.quit();
    };
    QObject::connect(&sampler, &ReadingsSampler::SampleTaken, [&](const ReadingsSample &sample) {
        ++samples;
        if (sample.ChannelsError == RequestError::None)
            ++answered;
        QString writeError;
        if (!log.Write(sample, sampler.HardwareNumber(), &writeError)) {
            Console::Tell(QCoreApplication::translate("LogCommand", "%1 cannot be written any more (%2); the log ends after its last "
                                                      "whole row.")
                              .arg(invocation.CsvPath, log.LastError()));
            finish(ExitStatus::Failed);
        }
    });
    QObject::connect(&sampler, &ReadingsSampler::Stopped, [&](RequestError why) {
        Console::Tell(QCoreApplication::translate("LogCommand", "The readings ended: %1.").arg(EnglishText::RequestError(why)));
        finish(EnglishText::ExitStatusOf(why));
    });
    QObject::connect(&termination, &TerminationSignals::Received, [&](int) { finish(ExitStatus::Done); });
    LongTimer duration;
    QObject::connect(&duration, &LongTimer::Timeout, [&] { finish(ExitStatus::Done); });
    if (invocation.Duration)
        duration.Start(*invocation.Duration);
    sampler.Start();
    loop.exec();
    log.Close();

    if (status == ExitStatus::Done && samples > 0 && answered == 0) {
        Console::Tell(QCoreApplication::translate("LogCommand", "Station %1 answered none of %2 samples; %3 holds them as missing.")
                          .arg(invocation.Line.Station)
                          .arg(samples)
                          .arg(invocation.CsvPath));
        return ExitStatus::ModuleFailed;
    }
    return status;
}
