#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// htx7520-cli as a script runs it: a child process whose exit status,
// standard output and standard error are what the script sees.
struct CliResult
{
    // -1 when the program did not end by itself within the limit.
    int Status = -1;
    QString Out;
    QString Err;
};

namespace CliProcess {

// Generous: a run under the sanitizers on a loaded machine may take long,
// and a test waits for the program's end, never for a fixed time.
inline constexpr int RunTimeoutMs = 120000;

// The command-line program this build made.
QString Path();

// The test's own environment with NAME=VALUE entries laid over it.
QProcessEnvironment Environment(const QStringList &entries = {});
// The same in the C locale: the program speaks English whatever the
// machine's language.
QProcessEnvironment EnglishEnvironment();

// Waits for a started program to end and takes what it wrote; a program
// that does not end by itself is killed, and its status stays -1.
CliResult Finish(QProcess &process);
CliResult Run(const QStringList &arguments, const QProcessEnvironment &environment = Environment(),
              const QString &workingDirectory = {});

// The whole result, for a failure message.
QString Describe(const CliResult &result);

} // namespace CliProcess
