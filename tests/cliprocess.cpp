/*
 * Runs the command-line program as a child process for the tests: an environment is built first,
 * Run starts the program with it, and Finish turns its end into a CliResult.
 */
#include "cliprocess.h"

namespace CliProcess {

QString Path()
{
    return QStringLiteral(HTX_CLI_PATH);
}

QProcessEnvironment Environment(const QStringList &entries)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the first equals sign separates, so A=b=c sets A to b=c.
    for (const QString &entry : entries)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    return environment;
}

QProcessEnvironment EnglishEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LANGUAGE and LC_ALL take precedence over LANG, so either one left in place could bring back
    // the machine's language.
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("LC_ALL"));
    return environment;
}

CliResult Finish(QProcess &process)
{
    CliResult result;
    // A crash, a timeout and a failed start all come this way: Status stays -1, Out stays empty,
    // and the error output follows the message.
    if (!process.waitForFinished(RunTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.Err = QStringLiteral("did not end normally: ") + QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.Status = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult Run(const QStringList &arguments, const QProcessEnvironment &environment, const QString &workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(Path(), arguments);
    return Finish(process);
}

QString Describe(const CliResult &result)
{
    // Out and Err go in with one call, so a %3 inside the program's output is not taken for a
    // placeholder.
    return QStringLiteral("status %1\nout: %2\nerr: %3").arg(result.Status).arg(result.Out, result.Err);
}

} // namespace CliProcess
