/*
 * Sends tables to standard output, and sentences and progress to standard error; Progress, Tell
 * and FinishProgress share one flag so that a sentence starts on its own line.
 */
#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace Console {

namespace {

bool progressShown = false;

} // namespace

void Print(const OutputTable &table, OutputTable::Format format)
{
    std::fputs(table.Render(format).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Tell(const QString &sentence)
{
    FinishProgress();
    std::fprintf(stderr, "htx7520-cli: %s\n", sentence.toUtf8().constData());
}

bool ErrorIsTerminal()
{
    return isatty(fileno(stderr)) != 0;
}

void Progress(const QString &text)
{
    if (!ErrorIsTerminal())
        return;
    // Carriage return, the text, and the rest of the line cleared.
    std::fprintf(stderr, "\r%s\033[K", text.toUtf8().constData());
    std::fflush(stderr);
    progressShown = true;
}

void FinishProgress()
{
    // Tell comes through here each time; without the flag it would print an empty line before
    // every sentence.
    if (!progressShown)
        return;
    std::fputs("\n", stderr);
    progressShown = false;
}

} // namespace Console
