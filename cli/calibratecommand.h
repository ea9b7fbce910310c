#pragma once

#include "invocation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <memory>

// calibrate: a single-point calibration of a module's channels against
// references, as the calibration window does it. Without --confirm it
// measures, prints the as-found table with the offsets it would write, and
// writes nothing.
class CalibrateCommand
{
public:
    // The command's own options and their reading into the invocation; a
    // value out of its range is refused before the port is opened.
    static QList<QCommandLineOption> Options();
    static QString ReadOptions(const QCommandLineParser &parser, Invocation &invocation);

    // The program's application object: one that can lay out text (Qt GUI,
    // from the PDF module) when the command line asks for a PDF record,
    // which needs fonts; otherwise the plain one.
    static std::unique_ptr<QCoreApplication> Application(int &argc, char **argv);

    static int Run(const Invocation &invocation);
};
