// htx7520-cli's PDF module: all of the command line that needs Qt GUI. Kept
// out of the program so that a run without --pdf does not load Qt GUI and
// the forty-odd libraries behind it (fonts, X11, EGL, D-Bus).
#include "calibrationpdfdocument.h"
#include "pdfmoduleentry.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace {

QCoreApplication *makeApplication(int &argc, char **argv)
{
    // A PDF needs fonts, not a screen: the command line may run where there
    // is no display at all.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}

const PdfModuleEntry Entry{PdfModuleAbi::Revision, &makeApplication, &CalibrationPdf::WriteDocument};

} // namespace

extern "C" Q_DECL_EXPORT const PdfModuleEntry *htx7520_pdf_module()
{
    return &Entry;
}
