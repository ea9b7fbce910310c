// Renders the tool's windows to PNG files, for the documentation:
//   htx7520-windowshot main|shell|splash|network OUTPUT.png
//   htx7520-windowshot readings STATIONS SECONDS OUTPUT.png
//   htx7520-windowshot log FILE OUTPUT.png
// in the language of the per-user settings, as the tool starts. "readings"
// opens COM1 at 9600 baud and reads the stations ("3,7") for SECONDS; "log"
// opens a saved readings log.
// Ports come from the system and HTX7520_PORTS as in the tool; messages that
// would block (no port found) are skipped.
#include "frmmain.h"
#include "frmsplash.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "networkportdialog.h"
#include "readingswindow.h"
#include "showmessage.h"
#include "songfont.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

const QSize ReadingsShotSize{1100, 640};

bool save(QWidget *window, const QString &path)
{
    window->resize(ReadingsShotSize);
    QCoreApplication::processEvents();
    if (window->grab().save(path))
        return true;
    QTextStream(stderr) << "htx7520-windowshot: cannot write " << path << '\n';
    return false;
}

// The readings window after a while of readings on the simulator's line.
int shootReadings(const QString &stations, int seconds, const QString &path)
{
    MainShell shell;
    frmMain *form = shell.Form();
    form->ComboPort->setCurrentIndex(form->ComboPort->findText(QStringLiteral("COM1")));
    form->Combt->setCurrentIndex(form->Combt->findText(QStringLiteral("9600")));
    form->cmdOpenPort->click();
    ReadingsWindow *readings = shell.ShowReadings();
    readings->stationsEdit->setText(stations);
    readings->Start();
    QTimer::singleShot(seconds * 1000, &shell, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    readings->Pause();
    return save(readings, path) ? 0 : 1;
}

int shootLog(const QString &log, const QString &path)
{
    MainShell shell;
    QString error;
    ReadingsWindow *window = shell.OpenReadingsLog(log, &error);
    if (!window) {
        QTextStream(stderr) << "htx7520-windowshot: " << error << '\n';
        return 1;
    }
    return save(window, path) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SongFont::InstallSubstitutions();
    LanguageSetting::Apply(&app);
    SetMessageSink([](const MessageRecord &) {});
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("readings"))
        return shootReadings(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                             QString::fromLocal8Bit(argv[4]));
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("log"))
        return shootLog(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const QString which = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList windows{QStringLiteral("main"), QStringLiteral("shell"), QStringLiteral("splash"),
                              QStringLiteral("network")};
    if (!windows.contains(which)) {
        QTextStream(stderr) << "usage: htx7520-windowshot main|shell|splash|network OUTPUT.png\n"
                               "       htx7520-windowshot readings STATIONS SECONDS OUTPUT.png\n"
                               "       htx7520-windowshot log FILE OUTPUT.png\n";
        return 2;
    }
    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("main")) {
        window = std::make_unique<frmMain>();
    } else if (which == QLatin1String("shell")) {
        window = std::make_unique<MainShell>();
    } else if (which == QLatin1String("network")) {
        window = std::make_unique<NetworkPortDialog>();
    } else {
        auto splash = std::make_unique<frmSplash>([] { return nullptr; });
        splash->Timer1->stop();
        window = std::move(splash);
    }
    window->show();
    QCoreApplication::processEvents();
    if (!window->grab().save(QString::fromLocal8Bit(argv[2]))) {
        QTextStream(stderr) << "htx7520-windowshot: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
