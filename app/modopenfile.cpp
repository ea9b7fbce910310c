#include "modopenfile.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace ModOpenFile {

namespace {

// "www.example.com" has no scheme; the shell still treats it as a web
// address, and so does QUrl::fromUserInput.
void OpenWithDesktop(const QString &file, const QString &dir, int)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(file, dir));
}

ShellOpenHandler &Handler()
{
    static ShellOpenHandler handler = OpenWithDesktop;
    return handler;
}

} // namespace

void ShellOpen(const QString &file, const QString &dir, int showMode)
{
    Handler()(file, dir, showMode);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    if (!handler)
        handler = OpenWithDesktop;
    return std::exchange(Handler(), std::move(handler));
}

} // namespace ModOpenFile
