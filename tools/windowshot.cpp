// Renders the tool's windows to PNG files, for the documentation:
//   htx7520-windowshot main|shell|splash|network OUTPUT.png
// in the language of the per-user settings, as the tool starts.
// Ports come from the system and HTX7520_PORTS as in the tool; messages that
// would block (no port found) are skipped.
#include "frmmain.h"
#include "frmsplash.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "networkportdialog.h"
#include "showmessage.h"
#include "songfont.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString which = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList windows{QStringLiteral("main"), QStringLiteral("shell"), QStringLiteral("splash"),
                              QStringLiteral("network")};
    if (!windows.contains(which)) {
        QTextStream(stderr) << "usage: htx7520-windowshot main|shell|splash|network OUTPUT.png\n";
        return 2;
    }
    SongFont::InstallSubstitutions();
    LanguageSetting::Apply(&app);
    SetMessageSink([](const MessageRecord &) {});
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
