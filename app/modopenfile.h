#pragma once

#include <QString>

#include <functional>

// Hands documents and web addresses to the desktop's default application.
namespace ModOpenFile {

// Show modes of the desktop shell. The desktop decides how the new window
// appears; the mode is passed on to the handler and otherwise not honoured.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;

using ShellOpenHandler = std::function<void(const QString &file, const QString &dir, int showMode)>;

// Opens file (a path, relative to dir when dir is given, or a web address)
// with its default action: a web address in the default browser. No owner
// window, no verb, no parameters; the result is ignored.
void ShellOpen(const QString &file, const QString &dir, int showMode);

// Replaces what ShellOpen does, so that tests record the call instead of
// starting a browser. Returns the handler it replaces; an empty handler
// restores the desktop's.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

} // namespace ModOpenFile
