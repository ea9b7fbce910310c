#pragma once

#include "calibrationrecord.h"
#include "pdfmoduleentry.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

// The calibration record's PDF writer, loaded from htx7520-cli's PDF module
// only when --pdf asks for it: the program itself does not link Qt GUI, which
// would otherwise cost every run its start-up. The module is looked for
// beside the program (the build tree, Windows) and then in the installed
// private library folder.
class PdfModule
{
public:
    // nullopt when the module cannot be found or loaded, or is of another
    // build; then *error, when given, says so in a sentence for the user.
    static std::optional<PdfModule> Load(QString *error = nullptr);

    std::unique_ptr<QCoreApplication> MakeApplication(int &argc, char **argv) const;
    // Replaces the file; false with a sentence for the user.
    bool Write(const QString &path, const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
               const CalibrationWitness &witness, QString *error) const;

private:
    explicit PdfModule(const PdfModuleEntry &entry) : m_Entry(&entry) {}

    const PdfModuleEntry *m_Entry;
};
