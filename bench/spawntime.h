#pragma once

#include "samplestats.h"

#include <QStringList>

// Milliseconds from spawn to exit of a program whose output is discarded;
// negative when it could not run or failed. command[0] is looked up in PATH
// when it names no directory.
double SpawnToExitMs(const QStringList &command);

// Two programs' spawn-to-exit times, run in turns so that a slow moment of
// the machine falls on both.
struct AlternatingRuns
{
    SampleStats First;
    SampleStats Second;
    // Turns in which either program could not run or failed.
    int Failed = 0;
};

// warmUp turns first, which are not counted, then runs turns.
AlternatingRuns RunAlternating(const QStringList &first, const QStringList &second, int runs, int warmUp);

// The number after --runs on the command line, or fallback without one.
int RunsOption(int fallback);
