#pragma once

#include <QCoreApplication>
#include <QString>

// Names the tool shows about itself.
namespace AppInfo {

// The executable's name, also the application name of its settings.
inline const QString ExecutableName = QStringLiteral("htx7520");
// Title of every message box that names no title of its own.
inline QString ApplicationTitle()
{
    return QCoreApplication::translate("AppInfo", "HTX7520 调试软件");
}
inline const QString MakerWebAddress = QStringLiteral("www.htx7520.example");
inline const QString MakerWebLink = QStringLiteral("http://www.htx7520.example");
inline const QString Version = QStringLiteral("V1.0");

// "HTX7520 调试软件 " + the web address in capitals + " V1.0".
inline QString MainWindowCaption()
{
    return ApplicationTitle() + u' ' + MakerWebAddress.toUpper() + u' ' + Version;
}

} // namespace AppInfo
