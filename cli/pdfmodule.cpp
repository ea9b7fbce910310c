#include "pdfmodule.h"

#include "calibrationpdf.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#include <vector>
#endif

namespace {

#ifdef Q_OS_WIN
// The longest path Windows has, in UTF-16 units.
constexpr DWORD LongestPath = 32768;
#endif

// The module is loaded before the application object exists (the object is
// the module's own), so QCoreApplication::applicationDirPath() cannot say
// where the program lies yet.
QString programFolder()
{
#ifdef Q_OS_WIN
    std::vector<wchar_t> path(LongestPath);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), LongestPath);
    return QFileInfo(QString::fromWCharArray(path.data(), static_cast<qsizetype>(length))).absolutePath();
#else
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!program.isEmpty())
        return QFileInfo(program).absolutePath();
    // Without /proc: Qt's own guess, once the application object exists.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
#endif
}

QStringList candidates()
{
    // Never a relative place: a module in whatever folder the user is in is
    // not the program's.
    const QString where = programFolder();
    if (where.isEmpty())
        return {};
    const QString file = QStringLiteral(HTX_PDF_MODULE_FILE);
    const QDir folder(where);
    // On Windows the installed folder is the program's own (an empty
    // relative path): the same place, looked at once.
    const QDir installed(folder.filePath(QStringLiteral(HTX_PDF_MODULE_INSTALL_DIR)));
    QStringList places{folder.filePath(file), QDir::cleanPath(installed.filePath(file))};
    places.removeDuplicates();
    return places;
}

const PdfModuleEntry *entryOf(QLibrary &library, QString *error)
{
    const QString where = QDir::toNativeSeparators(library.fileName());
    if (!library.load()) {
        *error = QCoreApplication::translate("PdfModule",
                                             "--pdf: the PDF writer %1 cannot be loaded: %2. Nothing was measured.")
                     .arg(where, library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<PdfModuleAbi::EntryFunction>(library.resolve(PdfModuleAbi::EntryName));
    const PdfModuleEntry *offered = entry ? entry() : nullptr;
    if (!offered || offered->Revision != PdfModuleAbi::Revision) {
        *error = QCoreApplication::translate("PdfModule",
                                             "--pdf: the PDF writer %1 belongs to another version of htx7520-cli; "
                                             "install the program again. Nothing was measured.")
                     .arg(where);
        return nullptr;
    }
    return offered;
}

} // namespace

std::optional<PdfModule> PdfModule::Load(QString *error)
{
    QString reason;
    const QStringList places = candidates();
    for (const QString &place : places) {
        if (!QFileInfo::exists(place))
            continue;
        QLibrary library(place);
        // The library stays loaded when the QLibrary goes: the application
        // object and the writer live in it until the program ends.
        if (const PdfModuleEntry *entry = entryOf(library, &reason))
            return PdfModule(*entry);
        break;
    }
    if (reason.isEmpty()) {
        QStringList shown;
        for (const QString &place : places)
            shown << QDir::toNativeSeparators(place);
        reason = QCoreApplication::translate("PdfModule",
                                             "--pdf: the PDF writer is missing (looked for %1); the program is not "
                                             "completely installed. Nothing was measured.")
                     .arg(shown.join(QStringLiteral(", ")));
    }
    if (error)
        *error = reason;
    return std::nullopt;
}

std::unique_ptr<QCoreApplication> PdfModule::MakeApplication(int &argc, char **argv) const
{
    return std::unique_ptr<QCoreApplication>(m_Entry->MakeApplication(argc, argv));
}

bool PdfModule::Write(const QString &path, const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
                      const CalibrationWitness &witness, QString *error) const
{
    return m_Entry->WriteDocument(path, CalibrationPdf::Title(), CalibrationPdf::Html(outcome, settings, witness), error);
}
