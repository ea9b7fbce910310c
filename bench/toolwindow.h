#pragma once

#include "showmessage.h"

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

class QAbstractButton;
class frmMain;

// The tool as a user has it: the real main window on the real serial layer,
// shown under the offscreen platform and clicked with mouse events. Settings
// go to a temporary place and message boxes are recorded instead of shown, so
// that nothing blocks and nothing of the user's is touched.
class ToolWindow
{
public:
    ToolWindow();
    ~ToolWindow();
    ToolWindow(const ToolWindow &) = delete;
    ToolWindow &operator=(const ToolWindow &) = delete;

    frmMain &Window() { return *m_window; }
    const QStringList &Messages() const { return m_messages; }

    // Selects "COMn" and the rate, one stop bit, no parity, and clicks "打开".
    bool OpenPort(int port, int baud);
    void ClosePort();
    static void Click(QAbstractButton *button);
    // Runs the event loop for a while, as a user's pause would. Never a
    // sleep: timers and the poll go on meanwhile.
    static void Pause(std::chrono::milliseconds duration);

private:
    QTemporaryDir m_settings;
    MessageSink m_previousSink;
    QStringList m_messages;
    std::unique_ptr<frmMain> m_window;
};
