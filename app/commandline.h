#pragma once

#include "unattendedreadings.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the tool was asked to do from its command line.
struct CommandLine
{
    // Set with --log: start continuous readings with a log at once.
    std::optional<UnattendedReadings> Readings;
    // Set with --open: saved readings logs to show, each in its own window.
    QStringList SavedLogs;
    // A sentence for the user when the arguments make no sense.
    QString Error;
    bool HelpShown = false;
    bool VersionShown = false;

    static CommandLine Parse(const QStringList &arguments);
    // --log without --station: the station the window's readings ran at
    // last; without one the user must name it (a usage error), for station 0
    // would reach every module on the line and none would be logged.
    void TakeRememberedStation(std::optional<std::int32_t> remembered);
    // Whether the answer can be given before the window system starts: Qt's
    // own options (-platform, -style, ...) are known only to it, so arguments
    // with a single-dash word are judged after it has taken its own.
    bool AnsweredWithoutWindows(const QStringList &arguments) const;
    static QString HelpText();
    static QString VersionText();
};
