#include "appinfo.h"
#include "frmmain.h"
#include "frmsplash.h"
#include "module1.h"
#include "songfont.h"

#include <QApplication>

namespace {

// The main window lives until the user closes it; the splash only starts it.
QWidget *CreateMainWindow()
{
    auto *window = new frmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace

// Program entry: the splash first, shown without waiting for it; the splash
// opens the main window. The program ends when its last window has closed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The per-user settings are addressed by the executable's name alone.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(AppInfo::ExecutableName);
    SongFont::InstallSubstitutions();

    Module1::SplashActive = true;
    frmSplash splash(CreateMainWindow);
    splash.show();
    return app.exec();
}
