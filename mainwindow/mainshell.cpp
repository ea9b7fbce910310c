/*
 * Wraps the form in a main window with a menu bar and opens the tool windows for readings,
 * configuration, bus scan and calibration. The windows share the form's engine and get the station
 * from its address field through callbacks, so the form stays the one place where port and station
 * are chosen. Each tool window is made on first use and then kept, except saved logs, which get a
 * window each. Port search runs in the form, started through its hidden button, and reports back
 * by signals. On closing, the tool windows go first and the form last, because they use its
 * engine.
 */
#include "mainshell.h"

#include "modulelists.h"

#include "appinfo.h"
#include "connectionpanel.h"
#include "everymodulequestion.h"
#include "fieldformats.h"
#include "cautocomm.h"
#include "frmmain.h"
#include "lineports.h"
#include "modulelink.h"
#include "networkportdialog.h"
#include "readingswindow.h"
#include "screencentre.h"
#include "showmessage.h"
#include "valuepolicy.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QtGlobal>

#include <algorithm>

namespace {

// A function, so that tr() runs after the translation is installed and not before main().
QString AboutTitle()
{
    return MainShell::tr("关于");
}

const QString Licence = QStringLiteral("GPL-3.0-or-later");
const QString MonitorFileStem = QStringLiteral("monitor-");
const QString MonitorFileTime = QStringLiteral("yyyyMMdd-HHmmss");
// Said in both languages: whoever chose the wrong one by mistake still reads
// what happens next.
const QString LanguageAfterRestart = QStringLiteral("新的语言在本程序重新启动后生效。\n"
                                                    "The new language takes effect when the program starts again.");

} // namespace

// The form is created first, since the window flags, the title, the icon, the menus and the size
// are all taken from it.
MainShell::MainShell(QWidget *parent)
    : QMainWindow(parent)
    , m_Form(new frmMain(this))
{
    setObjectName(QStringLiteral("MainShell"));
    // The form's window frame (fixed size, no minimise or maximise button)
    // becomes the shell's; the form itself becomes a plain child.
    setWindowFlags(m_Form->windowFlags());
    // Must follow the copying of the flags above. As a window of its own the form could not sit
    // inside the scroll area.
    m_Form->setWindowFlags(Qt::Widget);
    // On a screen smaller than the form (a high scale factor), the form
    // scrolls inside the shell rather than reaching past the screen's edge.
    auto *scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("formScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the form's parent and owns it from here on; m_Form only points to
    // it.
    scroller->setWidget(m_Form);
    setCentralWidget(scroller);
    setWindowTitle(m_Form->windowTitle());
    setWindowIcon(m_Form->windowIcon());
    // Before FitToScreen, which adds the height of the finished menu bar to the form's.
    BuildMenus();
    FitToScreen();
}

// The form is fixed in size; the shell is the form plus its menu bar, or as
// much of it as the screen's available area holds.
void MainShell::FitToScreen()
{
    // The menu bar's sizeHint is used because the bar has not been laid out yet when the
    // constructor calls this.
    const QSize whole(m_Form->width(), menuBar()->sizeHint().height() + m_Form->height());
    const QSize room = RoomOnScreen(this);
    // Takes the smaller value in each direction. With room for 1000 by 600, a form of 561 by 649
    // with a 22 high menu bar gives 561 by 600.
    QSize fitted = whole.boundedTo(room);
    // A scroll bar takes room from the other direction.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Too low, so a vertical bar will appear and would cover part of the width. In the example
    // above, a bar of 17 makes the width 561 + 17 = 578, and no horizontal bar is needed.
    if (fitted.height() < whole.height())
        fitted.setWidth(std::min(whole.width() + bar, room.width()));
    // Tested after the width was corrected: if the screen had no room to widen, a horizontal bar
    // still appears only when the width is below the form's own.
    if (fitted.width() < whole.width())
        fitted.setHeight(std::min(fitted.height() + bar, room.height()));
    setFixedSize(fitted);
}

MainShell::~MainShell() = default;

// Passing this as the context ends the connection with the shell. The object name is independent
// of the language, so an action can be found by it whatever its text says.
void MainShell::AddShortcutAction(QMenu *menu, const QString &text, const char *name, const QKeySequence &keys,
                                  const std::function<void()> &slot)
{
    QAction *action = menu->addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
}

void MainShell::BuildMenus()
{
    m_FileMenu = menuBar()->addMenu(tr("文件(&F)"));
    m_FileMenu->setObjectName(QStringLiteral("fileMenu"));
    AddShortcutAction(m_FileMenu, tr("保存监视记录…"), "saveMonitorAction", QKeySequence::Save,
                      [this] { SaveMonitor_Click(); });
    m_FileMenu->addAction(tr("打开采集记录…"), this, &MainShell::OpenReadingsLog_Click)
        ->setObjectName(QStringLiteral("openReadingsLogAction"));
    m_FileMenu->addAction(tr("读取模块配置…"), this, &MainShell::ReadConfiguration_Click)
        ->setObjectName(QStringLiteral("readConfigurationAction"));
    m_FileMenu->addAction(tr("将配置写入模块…"), this, &MainShell::ApplyConfiguration_Click)
        ->setObjectName(QStringLiteral("applyConfigurationAction"));
    m_FileMenu->addSeparator();
    // Goes through closeEvent like the window's close button, so the tool windows are closed in
    // the same order.
    m_FileMenu->addAction(tr("退出"), this, &QWidget::close)->setObjectName(QStringLiteral("quitAction"));

    m_ToolsMenu = menuBar()->addMenu(tr("工具(&T)"));
    m_ToolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    // The form's everyday buttons, for the keyboard: each goes through its
    // button, so a disabled button (no port open, say) does nothing here.
    AddShortcutAction(m_ToolsMenu, tr("打开串口"), "openPortAction", QKeySequence(Qt::CTRL | Qt::Key_O),
                      [this] { m_Form->cmdOpenPort->click(); });
    AddShortcutAction(m_ToolsMenu, tr("关闭串口"), "closePortAction", QKeySequence(Qt::CTRL | Qt::Key_W),
                      [this] { m_Form->cmdClosePort->click(); });
    AddShortcutAction(m_ToolsMenu, tr("读取全部"), "readAllAction", QKeySequence(Qt::Key_F5),
                      [this] { m_Form->Command45->click(); });
    m_ToolsMenu->addSeparator();
    AddShortcutAction(m_ToolsMenu, tr("连续采集…"), "readingsAction", QKeySequence(Qt::CTRL | Qt::Key_R),
                      [this] { Readings_Click(); });
    m_SearchAction = m_ToolsMenu->addAction(tr("自动搜索端口和波特率"), this, &MainShell::Search_Click);
    m_SearchAction->setObjectName(QStringLiteral("searchAction"));
    m_ToolsMenu->addAction(tr("扫描总线…"), this, &MainShell::BusScan_Click)
        ->setObjectName(QStringLiteral("scanAction"));
    m_ToolsMenu->addAction(tr("校准…"), this, &MainShell::Calibration_Click)
        ->setObjectName(QStringLiteral("calibrationAction"));
    m_AddNetworkPortAction = m_ToolsMenu->addAction(tr("添加网络串口…"), this,
                                                    &MainShell::AddNetworkPort_Click);
    m_AddNetworkPortAction->setObjectName(QStringLiteral("addNetworkPortAction"));
    m_ToolsMenu->addSeparator();
    // The way back from the question's 不再询问.
    QAction *askEveryModule = m_ToolsMenu->addAction(tr("偏移值写入所有模块前询问"));
    askEveryModule->setObjectName(QStringLiteral("askEveryModuleAction"));
    askEveryModule->setCheckable(true);
    // Connected to triggered, not toggled: setChecked below emits toggled but not triggered, so
    // refreshing the tick never writes the setting back.
    connect(askEveryModule, &QAction::triggered, this, [](bool on) { EveryModuleQuestion::SetAsking(on); });
    // The question's own 不再询问 can change the setting at any time, so the tick is read afresh
    // whenever the menu opens.
    connect(m_ToolsMenu, &QMenu::aboutToShow, askEveryModule,
            [askEveryModule] { askEveryModule->setChecked(EveryModuleQuestion::Asking()); });
    // As the search button: only while no port is open and no search runs.
    // The port list is taken again for a new port, which it only is then.
    connect(m_ToolsMenu, &QMenu::aboutToShow, this, [this] {
        // Only as fresh as the last opening of the menu, so Search_Click and AddNetworkPort_Click
        // test the button again.
        m_SearchAction->setEnabled(m_Form->Command1->isEnabled());
        m_AddNetworkPortAction->setEnabled(m_Form->Command1->isEnabled());
    });
    connect(m_Form, &frmMain::SearchStep, this, &MainShell::Form_SearchStep);
    connect(m_Form, &frmMain::SearchEnded, this, &MainShell::Form_SearchEnded);

    m_HelpMenu = menuBar()->addMenu(tr("帮助(&H)"));
    m_HelpMenu->setObjectName(QStringLiteral("helpMenu"));
    // Needs m_HelpMenu, to which it adds the submenu.
    BuildLanguageMenu();
    m_HelpMenu->addAction(AboutTitle(), this, &MainShell::About_Click)->setObjectName(QStringLiteral("aboutAction"));
}

// 帮助 → 语言. The languages are named in their own script, so that a user
// who cannot read the window's present language still finds his own.
void MainShell::BuildLanguageMenu()
{
    using Choice = LanguageSetting::Choice;
    m_LanguageMenu = m_HelpMenu->addMenu(tr("语言"));
    m_LanguageMenu->setObjectName(QStringLiteral("languageMenu"));
    // An action group is exclusive by default: ticking one language clears the others without
    // further code.
    auto *group = new QActionGroup(m_LanguageMenu);
    const Choice stored = LanguageSetting::Stored();
    // The outer lambda may capture by reference, as it is used only inside this method. The inner
    // one is called long afterwards and therefore copies the choice.
    const auto add = [&](const QString &text, const char *name, Choice choice) {
        QAction *action = m_LanguageMenu->addAction(text, this, [this, choice] { Language_Chosen(choice); });
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        // setChecked does not emit triggered, so marking the stored choice does not call
        // Language_Chosen.
        action->setChecked(choice == stored);
        group->addAction(action);
    };
    add(tr("跟随系统"), "systemLanguageAction", Choice::System);
    add(QStringLiteral("中文"), "chineseAction", Choice::Chinese);
    add(QStringLiteral("English"), "englishAction", Choice::English);
}

void MainShell::Language_Chosen(LanguageSetting::Choice choice)
{
    // Choosing the ticked entry again changes nothing, so no message about a restart appears. The
    // comparison is with the stored choice, not with the language now on screen.
    if (choice == LanguageSetting::Stored())
        return;
    LanguageSetting::Store(choice);
    ShowMessage(this, LanguageAfterRestart, QMessageBox::Information);
}

QString MainShell::AboutText()
{
    // All six values go into one arg() call, so a percent sign inside a value is not taken for a
    // placeholder. A translation has to keep %1 to %6. %4 is the Qt library running now, %5 the
    // one compiled against; the two can differ.
    return tr("%1 %2\n\n"
                          "许可证: %3 (GNU 通用公共许可证第 3 版或更新版本)\n"
                          "本程序不提供任何担保。\n\n"
                          "Qt 版本: %4 (编译时 %5)\n%6")
        .arg(AppInfo::ApplicationTitle(), AppInfo::Version, Licence, QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR), AppInfo::MakerWebAddress);
}

// The window is built and connected once, then only brought to the front. Keeping the connections
// inside the first-use branch prevents a second opening from doubling them.
ReadingsWindow *MainShell::ShowReadings()
{
    if (!m_Readings) {
        m_Readings = new ReadingsWindow(m_Form->Engine(), this);
        m_Readings->setWindowIcon(windowIcon());
        FitAndCentre(m_Readings);
        // The station the readings run at is the one a later start from the
        // command line without --station means.
        m_Readings->SetStationSource([this] {
            // Runs each time the window asks, so a changed address field counts at once. The
            // station is returned even if it is not addressable, but only an addressable one is
            // remembered.
            const auto station = FormStation();
            if (station && ValuePolicy::IsAddressable(*station))
                ConnectionPanel::RememberStation(*station);
            return station;
        });
        m_Readings->SetScannedStations([this] {
            std::vector<std::int32_t> stations;
            // Looked up at the time of the call, so a scan made after the readings window was
            // opened is found too. Without a scan window the list is empty.
            if (m_BusScan) {
                for (const BusStation &found : m_BusScan->FoundStations())
                    stations.push_back(found.Station);
            }
            return stations;
        });
        m_Readings->SetSettingsSource([] {
            // A new settings object for each request, owned by the caller.
            return std::make_unique<QSettings>(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
        });
        connect(m_Form, &frmMain::PortLost, m_Readings, &ReadingsWindow::NotePortLost);
        connect(m_Readings, &ReadingsWindow::SampleShown, m_Form, &frmMain::ShowReadingsSample);
    }
    m_Readings->show();
    m_Readings->raise();
    m_Readings->activateWindow();
    return m_Readings;
}

// Makes a new window per log, without an engine, so several logs can be open beside the live
// readings. The window deletes itself when closed, so the returned pointer is good only until
// then. On failure the result is null and the reason is in error, which must not be null.
ReadingsWindow *MainShell::OpenReadingsLog(const QString &path, QString *error)
{
    auto *window = new ReadingsWindow(nullptr, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(windowIcon());
    FitAndCentre(window);
    window->show();
    if (!window->OpenSavedLog(path)) {
        *error = window->ProblemText();
        window->close();
        return nullptr;
    }
    window->raise();
    window->activateWindow();
    return window;
}

// Wires the window to the shell through callbacks: the station from the form, messages shown over
// the configuration window, and ReopenPort for moving the port to new settings. They capture this,
// so they see the shell's state at the time of the call.
ConfigurationWindow *MainShell::ShowConfiguration()
{
    if (!m_Configuration) {
        m_Configuration = new ConfigurationWindow(m_Form->Engine(), this);
        m_Configuration->setWindowIcon(windowIcon());
        m_Configuration->SetStationSource([this] { return FormStation(); });
        m_Configuration->SetMessenger(
            [this](const QString &text, QMessageBox::Icon icon) { ShowMessage(m_Configuration, text, icon); });
        m_Configuration->SetPortReopener(
            [this](const ConfigurationWindow::PortSettings &settings, QString *error) {
                return ReopenPort(settings, error);
            });
        FitAndCentre(m_Configuration);
    }
    m_Configuration->show();
    m_Configuration->raise();
    m_Configuration->activateWindow();
    return m_Configuration;
}

BusScanWindow *MainShell::ShowBusScan()
{
    if (!m_BusScan) {
        m_BusScan = new BusScanWindow(m_Form->Engine(), this);
        m_BusScan->setWindowIcon(windowIcon());
        // Puts a station picked in the scan into the form's address field. From there FormStation
        // hands it to the other windows.
        m_BusScan->SetStationTaker(
            [this](std::int32_t station) { m_Form->Slaveaddr->setText(QString::number(station)); });
        FitAndCentre(m_BusScan);
    }
    m_BusScan->show();
    m_BusScan->raise();
    m_BusScan->activateWindow();
    return m_BusScan;
}

// The form's lists are the channel's: its parity positions are the module's,
// its stop bits those a PC's port has.
bool MainShell::ReopenPort(const ConfigurationWindow::PortSettings &settings, QString *error)
{
    ConnectionPanel *panel = m_Form->Panel();
    // Both rate checks come before Close(), so a rate that is refused leaves the open port and the
    // lists as they were.
    if (settings.Rate && !panel->ListsRate(*settings.Rate)) {
        *error = tr("波特率 %1 不在列表中").arg(*settings.Rate);
        return false;
    }
    if (settings.Rate && !ValuePolicy::PcCanUseRate(*settings.Rate)) {
        *error = ValuePolicy::UnusableRateWarning(*settings.Rate);
        return false;
    }
    // Closed before the lists change. Settings that are absent keep their list's present row.
    panel->Close();
    if (settings.Rate)
        panel->SelectRate(*settings.Rate);
    // The module's stop bit index has to be converted, as the PC's list has only two rows; the
    // parity index below fits as it is.
    if (settings.StopBitsIndex)
        m_Form->StopBit->setCurrentIndex(ModuleLists::ChannelStopBits(*settings.StopBitsIndex));
    if (settings.ParityIndex)
        m_Form->Parity->setCurrentIndex(*settings.ParityIndex);
    // If this fails the port stays closed with the new settings selected, and the address field
    // keeps the old station.
    if (!panel->Open()) {
        *error = tr("COM%1 无法打开").arg(panel->SelectedPort());
        return false;
    }
    m_Form->Slaveaddr->setText(QString::number(settings.Station));
    return true;
}

// Goes through the same panel, fields and window as a user would, and stops at the first step that
// fails, with the reason in error. Steps already taken are not undone: a failed start can leave
// the port open and the readings window on screen.
bool MainShell::StartUnattendedReadings(const UnattendedReadings &request, QString *error)
{
    ConnectionPanel *panel = m_Form->Panel();
    panel->SelectPort(request.Port);
    panel->SelectRate(request.Baud);
    // Whether a selection took effect is found by reading it back; a port or rate missing from the
    // list shows up as a different value.
    if (panel->SelectedPort() != request.Port) {
        *error = tr("COM%1 不在端口列表中").arg(request.Port);
        return false;
    }
    if (panel->SelectedRate() != request.Baud) {
        *error = tr("波特率 %1 不在列表中").arg(request.Baud);
        return false;
    }
    // A port that is already open is used as it stands, without a second Open().
    if (!m_Form->Link()->IsOpen() && !panel->Open()) {
        *error = tr("COM%1 无法打开").arg(request.Port);
        return false;
    }
    if (request.Station)
        m_Form->Slaveaddr->setText(QString::number(*request.Station));
    ReadingsWindow *readings = ShowReadings();
    // A single station is not entered in the list field. The readings then take the form's
    // address, which is why request.Station was written there first.
    if (request.Stations.size() > 1) {
        QStringList stations;
        for (const std::int32_t station : request.Stations)
            stations << QString::number(station);
        readings->stationsEdit->setText(stations.join(QStringLiteral(", ")));
    }
    if (request.Interval)
        readings->SetInterval(*request.Interval);
    // Append keeps the samples of an earlier run in the same file. Interval and file are set
    // before Start().
    readings->SetLogFile(request.LogPath, ReadingsLog::OpenMode::Append);
    readings->Start();
    // Start() is judged by its effect: if the readings are not running, ProblemText says why.
    if (!readings->Running()) {
        *error = readings->ProblemText();
        return false;
    }
    return true;
}

// Empty when the text is not a number. The range is not checked here; a caller that needs an
// addressable station has to test for it, as ShowReadings does.
std::optional<std::int32_t> MainShell::FormStation() const
{
    return FieldFormats::ParseRoundedNumber(m_Form->Slaveaddr->text());
}

void MainShell::SaveMonitor_Click()
{
    // Year, month, day and then the time in fixed widths, so that file names sorted by name are
    // also in order of time.
    const QString suggested = MonitorFileStem + QDateTime::currentDateTime().toString(MonitorFileTime) + ".txt";
    const QString path = QFileDialog::getSaveFileName(this, tr("保存监视记录"), suggested,
                                                      tr("文本文件 (*.txt);;所有文件 (*)"));
    // An empty path means the dialog was cancelled, which is no error and gets no message.
    if (path.isEmpty())
        return;
    QString error;
    if (!m_Form->SaveMonitor(path, &error))
        ShowMessage(this, error, QMessageBox::Warning);
}

void MainShell::OpenReadingsLog_Click()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("打开采集记录"), QString(),
                                                      tr("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // Only a null result matters here; a window that opened looks after its own lifetime.
    if (!OpenReadingsLog(path, &error))
        ShowMessage(this, error, QMessageBox::Warning);
}

void MainShell::Readings_Click()
{
    ShowReadings();
}

void MainShell::ReadConfiguration_Click()
{
    // The window is shown before the reading starts, so progress and messages have a visible
    // window.
    ShowConfiguration()->ReadModule();
}

void MainShell::ApplyConfiguration_Click()
{
    ShowConfiguration()->ShowApplyPart();
}

void MainShell::BusScan_Click()
{
    ShowBusScan();
}

// The calibration starts at the form's 地址; the window is made on first use.
void MainShell::Calibration_Click()
{
    if (!m_Calibration) {
        m_Calibration = new CalibrationWindow(m_Form->Engine(), this);
        m_Calibration->setWindowIcon(windowIcon());
        FitAndCentre(m_Calibration);
    }
    // If the address field holds no number, the window keeps the station it already has.
    if (const auto station = FormStation())
        m_Calibration->SetStation(*station);
    m_Calibration->show();
    m_Calibration->raise();
    m_Calibration->activateWindow();
}

void MainShell::AddNetworkPort_Click()
{
    // Asked again here because the menu's enabled state dates from when it was opened.
    if (!m_Form->Command1->isEnabled()) {
        ShowMessage(this, tr("请先关闭串口，再添加网络串口。"), QMessageBox::Information);
        return;
    }
    NetworkPortDialog dialog(this);
    dialog.SetRememberedPorts(ConnectionPanel::RememberedNetworkPorts());
    // The lambda may hold a reference to the local dialog, since the connection ends when the
    // dialog, its sender, is destroyed. After a removal the list is read again from what is
    // remembered, not edited in place.
    connect(&dialog, &NetworkPortDialog::RemoveRequested, this, [this, &dialog](const QString &path) {
        m_Form->Panel()->RemoveNetworkPort(path);
        dialog.SetRememberedPorts(ConnectionPanel::RememberedNetworkPorts());
    });
    if (dialog.exec() == QDialog::Accepted)
        AddNetworkPort(dialog.Address());
}

std::int32_t MainShell::AddNetworkPort(const NetworkAddress &address)
{
    return m_Form->Panel()->AddNetworkPort(address);
}

void MainShell::About_Click()
{
    ShowMessage(this, AboutText(), QMessageBox::Information, AboutTitle());
}

// Sets up the progress dialog completely and only then clicks the form's button, because the
// form's signals are ignored while there is no dialog.
void MainShell::Search_Click()
{
    if (!m_Form->Command1->isEnabled())
        return;
    // The maximum is the number of steps in the whole search; Form_SearchStep supplies the
    // position through StepIndex.
    m_SearchProgress = new QProgressDialog(tr("正在自动搜索端口和波特率…"), tr("取消"), 0,
                                           cAutoComm::StepCount(), this);
    m_SearchProgress->setObjectName(QStringLiteral("searchProgress"));
    m_SearchProgress->setWindowTitle(tr("自动搜索"));
    m_SearchProgress->setAttribute(Qt::WA_DeleteOnClose);
    m_SearchProgress->setWindowModality(Qt::WindowModal);
    // Shown at once, without the delay QProgressDialog otherwise waits to see whether the work
    // takes long.
    m_SearchProgress->setMinimumDuration(0);
    // With the automatic close and reset on, the dialog would vanish on reaching its maximum,
    // before Form_SearchEnded has asked it about a cancellation.
    m_SearchProgress->setAutoClose(false);
    m_SearchProgress->setAutoReset(false);
    connect(m_SearchProgress, &QProgressDialog::canceled, m_Form, &frmMain::CancelSearch);
    m_SearchProgress->show();
    m_Form->Command1->click();
}

void MainShell::Form_SearchStep(std::int32_t port, std::int32_t baudrate)
{
    // No dialog means the search was not started from the menu.
    if (!m_SearchProgress)
        return;
    m_SearchProgress->setLabelText(tr("正在检测 COM%1, 波特率 %2").arg(port).arg(baudrate));
    // Last on purpose: setValue on a modal progress dialog handles waiting events, so a click on
    // 取消 can be dealt with inside this call. Code after it could not count on the dialog still
    // being there.
    m_SearchProgress->setValue(cAutoComm::StepIndex(port, baudrate));
}

void MainShell::Form_SearchEnded(bool found)
{
    // Started from the hidden button, the search says nothing but its log.
    if (!m_SearchProgress)
        return;
    // Read before close(): closing a QProgressDialog emits canceled, which sets this flag as well,
    // and every search would then look cancelled. The signal also reaches CancelSearch, which is
    // therefore called after a search has ended too.
    const bool cancelled = m_SearchProgress->wasCanceled();
    m_SearchProgress->close();
    if (cancelled)
        return;
    // The port and rate named in the message are the panel's current selection, not values carried
    // by the signal.
    const ConnectionPanel *panel = m_Form->Panel();
    if (found)
        ShowMessage(this,
                    tr("找到模块: COM%1, 波特率 %2。端口和波特率已选好, 点\"打开\"即可。")
                        .arg(panel->SelectedPort())
                        .arg(panel->SelectedRate()),
                    QMessageBox::Information);
    else
        ShowMessage(this, tr("没有找到模块: 所有端口和波特率都没有应答。"), QMessageBox::Information);
}

// A window that was never opened is null and skipped. The results of the close() calls are not
// looked at, and the event is accepted in any case, so none of them can keep the program open.
void MainShell::closeEvent(QCloseEvent *event)
{
    // The readings stop before the form takes the engine with it.
    if (m_Readings)
        m_Readings->close();
    if (m_Configuration)
        m_Configuration->close();
    if (m_BusScan)
        m_BusScan->close();
    if (m_Calibration)
        m_Calibration->close();
    m_Form->close();
    event->accept();
}

void MainShell::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown. Only the first one sizes and
    // centres it, so a position the user chose later is kept.
    if (m_Centred)
        return;
    m_Centred = true;
    // Repeated from the constructor, which ran before the window was shown on a screen. It has to
    // precede the centring, which depends on the final size.
    FitToScreen();
    CentreOnScreen(this);
}
