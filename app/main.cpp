#include "appinfo.h"
#include "commandline.h"
#include "connectionpanel.h"
#include "frmsplash.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "module1.h"
#include "showmessage.h"
#include "songfont.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Exit status for arguments that make no sense, as command-line tools use it.
constexpr int UsageError = 2;

void tellUser(const QString &text)
{
    std::fprintf(stderr, "htx7520: %s\n", qPrintable(text));
}

// Whoever started the tool from a script reads it there, a user at the
// screen in the window.
void tellFailure(QWidget *window, const QString &text)
{
    tellUser(text);
    ShowMessage(window, text, QMessageBox::Warning);
}

// The main window lives until the user closes it; the splash only starts it.
// Readings asked for on the command line start once it is up, and saved logs
// open then.
QWidget *CreateMainWindow(const CommandLine &commandLine)
{
    auto *window = new MainShell;
    window->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &path : commandLine.SavedLogs) {
        QTimer::singleShot(0, window, [window, path] {
            QString error;
            if (!window->OpenReadingsLog(path, &error))
                tellFailure(window, error);
        });
    }
    if (commandLine.Readings) {
        const UnattendedReadings readings = *commandLine.Readings;
        QTimer::singleShot(0, window, [window, readings] {
            QString error;
            if (!window->StartUnattendedReadings(readings, &error))
                tellFailure(window, error);
        });
    }
    return window;
}

// Help, the version and refused arguments, printed; the exit status.
int answerCommandLine(const CommandLine &commandLine)
{
    if (commandLine.HelpShown)
        std::fputs(qPrintable(CommandLine::HelpText()), stdout);
    else if (commandLine.VersionShown)
        std::fputs(qPrintable(CommandLine::VersionText()), stdout);
    else
        tellUser(commandLine.Error + QStringLiteral(" (see --help)"));
    return commandLine.Error.isEmpty() ? 0 : UsageError;
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

// Program entry: the splash first, shown without waiting for it; the splash
// opens the main window. The program ends when its last window has closed.
int main(int argc, char *argv[])
{
    // A script or an ssh session asks for help where no display may be: the
    // answer must not wait for the window system, which stops without one.
    const QStringList arguments = rawArguments(argc, argv);
    CommandLine early = CommandLine::Parse(arguments);
    early.TakeRememberedStation(ConnectionPanel::RememberedStation());
    if (early.AnsweredWithoutWindows(arguments))
        return answerCommandLine(early);

    QApplication app(argc, argv);
    // The form has the fixed size of its layout, measured in Fusion's frames
    // and margins. Windows' own style frames group boxes wider and the form
    // would scroll there, its right edge cut: one look on every system.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The per-user settings are addressed by the executable's name alone.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(AppInfo::ExecutableName);
    SongFont::InstallSubstitutions();
    LanguageSetting::Apply(&app);

    CommandLine commandLine = CommandLine::Parse(QCoreApplication::arguments());
    commandLine.TakeRememberedStation(ConnectionPanel::RememberedStation());
    if (commandLine.HelpShown || commandLine.VersionShown || !commandLine.Error.isEmpty())
        return answerCommandLine(commandLine);

    Module1::SplashActive = true;
    frmSplash splash([commandLine] { return CreateMainWindow(commandLine); });
    splash.show();
    return app.exec();
}
