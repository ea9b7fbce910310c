#pragma once

#include "busscanwindow.h"
#include "calibrationwindow.h"
#include "configurationwindow.h"
#include "languagesetting.h"
#include "readingswindow.h"
#include "unattendedreadings.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QProgressDialog;
class NetworkAddress;
class frmMain;

// The main window as the user sees it: the form, unchanged and where it was,
// with a menu bar above it for what grew around the form. It carries the
// form's caption and icon and is as fixed in size as the form.
class MainShell : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainShell(QWidget *parent = nullptr);
    ~MainShell() override;

    frmMain *Form() const { return m_Form; }
    QMenu *FileMenu() const { return m_FileMenu; }
    QMenu *ToolsMenu() const { return m_ToolsMenu; }
    QMenu *HelpMenu() const { return m_HelpMenu; }
    QMenu *LanguageMenu() const { return m_LanguageMenu; }

    // The continuous-readings window, made on first use and raised after.
    ReadingsWindow *ShowReadings();
    ReadingsWindow *Readings() const { return m_Readings; }
    // A saved readings log in a window of its own, read-only; none, with a
    // message, when the file is refused.
    ReadingsWindow *OpenReadingsLog(const QString &path, QString *error);
    // The configuration window, made on first use and raised after.
    ConfigurationWindow *ShowConfiguration();
    ConfigurationWindow *Configuration() const { return m_Configuration; }
    // The bus scan window, made on first use and raised after.
    BusScanWindow *ShowBusScan();
    BusScanWindow *BusScan() const { return m_BusScan; }

    // Opens the port and starts the readings with their log; false with a
    // sentence when the port or rate is not in the lists or the port does
    // not open (the form has said why).
    bool StartUnattendedReadings(const UnattendedReadings &request, QString *error);

    // Closes the port and opens it again at a module's new settings, to reach
    // it after a restart; false with a sentence when the rate is not in the
    // list or the port does not open.
    bool ReopenPort(const ConfigurationWindow::PortSettings &settings, QString *error);

    // What 工具 → 添加网络串口… does once the dialog gave an address: the
    // port is mapped, remembered, listed and chosen. Returns its number.
    std::int32_t AddNetworkPort(const NetworkAddress &address);

    static QString AboutText();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildMenus();
    void FitToScreen();
    // A menu entry with its shortcut, which the menu lists beside it.
    void AddShortcutAction(QMenu *menu, const QString &text, const char *name, const QKeySequence &keys,
                           const std::function<void()> &slot);
    void SaveMonitor_Click();
    void OpenReadingsLog_Click();
    void Readings_Click();
    void ReadConfiguration_Click();
    void ApplyConfiguration_Click();
    void BusScan_Click();
    void Calibration_Click();
    void AddNetworkPort_Click();
    void About_Click();
    void BuildLanguageMenu();
    void Language_Chosen(LanguageSetting::Choice choice);
    void Search_Click();
    void Form_SearchStep(std::int32_t port, std::int32_t baudrate);
    void Form_SearchEnded(bool found);
    std::optional<std::int32_t> FormStation() const;

    frmMain *m_Form = nullptr;
    QMenu *m_FileMenu = nullptr;
    QMenu *m_ToolsMenu = nullptr;
    QMenu *m_HelpMenu = nullptr;
    QMenu *m_LanguageMenu = nullptr;
    QAction *m_SearchAction = nullptr;
    QAction *m_AddNetworkPortAction = nullptr;
    QPointer<ReadingsWindow> m_Readings;
    QPointer<ConfigurationWindow> m_Configuration;
    QPointer<BusScanWindow> m_BusScan;
    QPointer<CalibrationWindow> m_Calibration;
    QPointer<QProgressDialog> m_SearchProgress;
    bool m_Centred = false;
};
