#pragma once

#include "invocation.h"

#include <QString>
#include <QStringList>

#include <optional>

// Reads the command line: `htx7520-cli COMMAND [ARGUMENTS] [OPTIONS]`, every
// option after the command's name. Each command has its own options and its
// own help; a value out of its range is refused here, before a port is
// opened, with a sentence that names the option.
class ArgumentParser
{
public:
    struct Result
    {
        std::optional<Invocation> Parsed;
        // Help asked for: the text to print, and nothing else to do.
        QString Help;
        // A sentence for the user when the arguments make no sense.
        QString Error;
    };

    static Result Parse(const QStringList &arguments);
    static QString ProgramHelp();
    // The help of one command; empty for a name that is no command.
    static QString CommandHelp(const QString &command);
    static QStringList Commands();
};
