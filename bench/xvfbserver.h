#pragma once

#include "childprocess.h"

#include <QString>

// A private Xvfb on the first free display number, for as long as this object
// lives. No window manager runs on it: a window is mapped the moment its
// program asks, so what is measured is the program, not a window manager.
class XvfbServer
{
public:
    // Starts the server and waits until it accepts connections.
    bool Start(QString &error);
    // ":N", once started.
    QString Display() const { return m_display; }

private:
    bool ReadDisplay(int input, QString &error);

    ChildProcess m_server;
    QString m_display;
};
