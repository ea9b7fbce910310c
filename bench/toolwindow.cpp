/*
 * Drives the real main window for a benchmark. The constructor redirects settings and message
 * boxes before the window exists, and the destructor undoes the redirection of messages after the
 * window is gone. In between, OpenPort and ClosePort work through the window's own widgets and
 * buttons.
 */
#include "toolwindow.h"

#include "ccomm.h"
#include "frmmain.h"

#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

ToolWindow::ToolWindow()
{
    // Has to come before frmMain is built, because QSettings objects that already exist keep their
    // old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    m_previousSink = SetMessageSink([this](const MessageRecord &m) { m_messages << m.Text; });
    m_window = std::make_unique<frmMain>();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        m_messages << QStringLiteral("(the window was never exposed)");
}

ToolWindow::~ToolWindow()
{
    // The window goes while the recording sink is still installed, so a message raised during its
    // teardown is recorded too.
    m_window.reset();
    SetMessageSink(m_previousSink);
}

void ToolWindow::Click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void ToolWindow::Pause(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool ToolWindow::OpenPort(int port, int baud)
{
    const int portIndex = m_window->ComboPort->findText(QStringLiteral("COM%1").arg(port));
    const int baudIndex = m_window->Combt->findText(QString::number(baud));
    if (portIndex < 0 || baudIndex < 0)
        return false;
    m_window->ComboPort->setCurrentIndex(portIndex);
    m_window->Combt->setCurrentIndex(baudIndex);
    m_window->StopBit->setCurrentIndex(0);
    m_window->Parity->setCurrentIndex(0);
    Click(m_window->cmdOpenPort);
    return m_window->Comm()->PortOpen();
}

void ToolWindow::ClosePort()
{
    Click(m_window->cmdClosePort);
}
