/*
 * Drives the real form for tests, with a fake serial backend below it and a virtual clock beside
 * it. A typical test opens the port, queues an answer, clicks a control, waits for handling and
 * then looks at the frames written and the messages recorded. The settings functions are static
 * and share one per-user store, so redirect that store before building a window that should read
 * from it.
 */
#include "windowfixture.h"

#include "appinfo.h"
#include "ccomm.h"
#include "framecodec.h"
#include "mainshell.h"
#include "requestengine.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>


WindowFixture::WindowFixture(std::set<int> openablePorts, Placement placement)
{
    m_backend.fake.OpenablePorts = std::move(openablePorts);
    // The sink captures this, so the destructor has to put the previous one back.
    m_previousSink = SetMessageSink([this](const MessageRecord &record) { Messages.push_back(record); });
    if (placement == Placement::InShell) {
        auto shell = std::make_unique<MainShell>();
        // The raw pointers are borrowed; m_window owns the outermost widget, and through it the
        // form.
        m_shell = shell.get();
        m_form = shell->Form();
        m_window = std::move(shell);
    } else {
        auto form = std::make_unique<frmMain>();
        m_form = form.get();
        m_window = std::move(form);
    }
    m_clock.WatchAll(m_window.get());
    m_clock.WatchAll(m_form->Engine());
    m_form->Comm()->SetTickSource(m_clock.TickSource());
    m_handled = std::make_unique<QSignalSpy>(m_form->Timer1, &QTimer::timeout);
}

WindowFixture::~WindowFixture()
{
    // The spy goes before the form whose timer it watches, and the sink is restored last, so
    // messages raised during teardown are still recorded.
    m_handled.reset();
    m_window.reset();
    SetMessageSink(std::move(m_previousSink));
}

bool WindowFixture::OpenPort()
{
    m_form->Combt->setCurrentIndex(m_form->Combt->findText(QStringLiteral("9600")));
    m_form->cmdOpenPort->click();
    return m_form->Comm()->PortOpen();
}

void WindowFixture::Click(const QString &name)
{
    auto *button = m_form->findChild<QPushButton *>(name);
    Q_ASSERT(button);
    // Hidden buttons cannot be clicked with the mouse; their handlers are
    // wired all the same.
    if (button->isVisibleTo(m_form))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
}

QStringList WindowFixture::TakeWritten()
{
    QStringList frames;
    const auto &written = m_backend.fake.Written;
    // The index persists between calls: with three frames written and one already taken, this
    // returns the second and third.
    for (; m_written < written.size(); ++m_written)
        frames << Module1::GetHEXString(written[m_written].second);
    return frames;
}

void WindowFixture::AnswerNextWith(const QString &hexAnswer)
{
    const ByteArray answer = Module1::GetByteArrForHexString(hexAnswer, QStringLiteral(" "));
    // Serves one write only, then removes itself; a second call before that write replaces the
    // first answer.
    m_backend.fake.OnWrite = [this, answer](int port, const ByteArray &) {
        m_backend.fake.QueueRead(port, answer);
        m_backend.fake.OnWrite = nullptr;
    };
}

bool WindowFixture::WaitForHandling(int timeoutMs)
{
    // Forgets earlier timeouts, so only one that fires during this wait counts.
    m_handled->clear();
    return m_clock.AdvanceUntil([this] { return !m_handled->isEmpty(); }, std::chrono::milliseconds{timeoutMs});
}

void WindowFixture::UseTemporarySettings()
{
    // One directory serves the whole process, so it is the clearing below that gives later calls
    // an empty store.
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    ClearSettings();
}

void WindowFixture::StoreSetting(const QString &key, const QString &value)
{
    QSettings s(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    s.setValue(QStringLiteral("Config/") + key, value);
}

QString WindowFixture::StoredSetting(const QString &key)
{
    QSettings s(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    // A missing key reads as an empty string.
    return s.value(QStringLiteral("Config/") + key).toString();
}

void WindowFixture::ClearSettings()
{
    QSettings s(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    s.clear();
}
