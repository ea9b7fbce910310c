#pragma once

#include "fakeserialbackend.h"
#include "frmmain.h"
#include "showmessage.h"
#include "virtualclock.h"

#include <QSignalSpy>
#include <QString>

#include <memory>
#include <set>
#include <vector>

// The real main window over the fake serial library, with messages recorded
// instead of shown, on a virtual clock: the channel's poll, the response delay
// and the request time-outs fire only as the test moves the clock.
class MainShell;

class WindowFixture
{
public:
    // Alone: the form as a window of its own; InShell: inside the menu shell.
    enum class Placement { Alone, InShell };

    explicit WindowFixture(std::set<int> openablePorts = {1}, Placement placement = Placement::Alone);
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    frmMain &Window() { return *m_form; }
    // Only with Placement::InShell.
    MainShell &Shell() { return *m_shell; }
    FakeSerialBackend &Fake() { return m_backend.fake; }
    VirtualClock &Clock() { return m_clock; }
    std::vector<MessageRecord> Messages;

    // Opens the first listed port at 9600, one stop bit, no parity.
    bool OpenPort();
    // Clicks a control found by its name.
    void Click(const QString &name);
    // Frames written since the last call, as text with CRC.
    QStringList TakeWritten();
    // Makes the module answer the next request with these bytes.
    void AnswerNextWith(const QString &hexAnswer);
    // Moves the clock until the response delay has elapsed and the answer was
    // handled; false when that does not happen within the virtual limit.
    bool WaitForHandling(int timeoutMs = 5000);

    // Points the per-user settings at a fresh temporary place.
    static void UseTemporarySettings();
    static void StoreSetting(const QString &key, const QString &value);
    static QString StoredSetting(const QString &key);
    static void ClearSettings();

private:
    ScopedFakeBackend m_backend;
    VirtualClock m_clock;
    MessageSink m_previousSink;
    std::unique_ptr<QWidget> m_window;
    MainShell *m_shell = nullptr;
    frmMain *m_form = nullptr;
    std::size_t m_written = 0;
    std::unique_ptr<QSignalSpy> m_handled;
};
