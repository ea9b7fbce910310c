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
    // A sentence for the user when the arguments make no sense.
    QString Error;
    bool HelpShown = false;

    static CommandLine Parse(const QStringList &arguments);
    static QString HelpText();
};
