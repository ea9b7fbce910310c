#pragma once

#include <QCoreApplication>
#include <QString>

// What htx7520-cli's PDF module offers the program that loads it. The module
// is found by one C-linkage function, so its name carries no compiler's
// mangling; the rest travels as plain function pointers in this structure.
// Program and module come from one build: a structure of another revision
// (a module left over from another installation) is refused, never called.
struct PdfModuleEntry
{
    int Revision;
    // The application object that can lay out text: Qt GUI on the offscreen
    // platform, since a command line has no window.
    QCoreApplication *(*MakeApplication)(int &argc, char **argv);
    // The calibration record's layout, as CalibrationPdf::WriteDocument.
    bool (*WriteDocument)(const QString &path, const QString &title, const QString &html, QString *error);
};

namespace PdfModuleAbi {

// Raised whenever PdfModuleEntry changes.
constexpr int Revision = 1;
constexpr const char *EntryName = "htx7520_pdf_module";
using EntryFunction = const PdfModuleEntry *(*)();

} // namespace PdfModuleAbi
