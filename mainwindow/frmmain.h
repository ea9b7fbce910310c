#pragma once

#include "bytearray.h"
#include "devicefunctions.h"

#include <QWidget>

struct ReadingsSample;

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ConnectionPanel;
class ModuleLink;
class MonitorView;
class RequestEngine;
class StaleMarks;
class cAutoComm;
class cComm;

// The tool's working window: the port frame, the module's settings, the ten
// temperatures and the traffic monitor. Its handlers turn the controls into
// requests of the module's function table and hand them to the request
// engine; the engine's results come back here only to be shown.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Public as the search's owner offers it.
    static std::vector<std::int32_t> initArr_Long(const QString &sArr);

    bool AllowMonitor = false;

    std::int32_t PendingCmd() const;
    const ByteArray &RespData() const;
    ModuleLink *Link() const { return m_Link; }
    cComm *Comm() const { return oComm; }
    RequestEngine *Engine() const { return oEngine; }
    ConnectionPanel *Panel() const { return m_Panel.get(); }
    const StaleMarks *Stale() const { return m_Stale; }
    // The monitor's text with the line breaks it was given (CRLF).
    QString MonitorText() const;

    void AppendMonitor(const QString &text);
    // Writes MonitorText() to path as UTF-8, replacing the file only once all
    // of it is written. On failure, error (when given) says which file and why.
    bool SaveMonitor(const QString &path, QString *error);
    // Hands the request to the engine; says so when the port is not open.
    void SendCommand(const DeviceFunctions::DeviceRequest &request);
    // A sample of the continuous readings: when it is the station in 地址,
    // 实时温度 shows it, as a read of all channels would.
    void ShowReadingsSample(const ReadingsSample &sample);

    // The port and rate search, as the hidden search button starts it; a
    // running search can be called off, which closes the port it was trying.
    bool SearchRunning() const { return m_Searching; }
    void CancelSearch();

signals:
    // The search tries a port at a rate.
    void SearchStep(std::int32_t port, std::int32_t baudrate);
    // found: the port and rate that answered are selected in the lists.
    void SearchEnded(bool found);
    // The port went away by itself; emitted before its requests end.
    void PortLost();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void Command23_Click();
    // Connection panel.
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void oComm_OnLost();
    // Temperatures.
    void Command45_Click();
    void Command37_Click();
    // Module communication settings.
    void Command20_Click();
    void Command21_Click();
    void Command7_Click();
    void Command6_Click();
    void Command65_Click();
    void Command64_Click();
    void Command55_Click();
    void Command60_Click();
    void bt_Change();
    // Calibration, identity and restart.
    void Command11_Click();
    void Command10_Click();
    void Command29_Click();
    void Command38_Click();
    void Command30_Click();
    void Command31_Click();
    // Search.
    void Command1_Click();
    void oAC_StartDetect(int CurCommPort, int CurBaudrate);
    void oAC_RecvData(const ByteArray &outData, bool &isContinue);
    void oAC_EndDetect(int CurCommPort, int CurBaudrate, bool isOK);
    void oAC_AllOK();

private:
    // Layout.
    void BuildLayout();
    void BuildPortFrame();
    void BuildSelectionFrames();
    void BuildSettingFrames();
    void BuildTemperatureFrame();
    void BuildMonitor();
    void BuildHiddenFrames();
    void SetTabOrder();
    void WatchModuleValues();
    void ConnectHandlers();

    // Life cycle.
    void Form_Load();
    void Form_Unload();

    // The engine's results, shown.
    void ShowAnswer(const DeviceFunctions::DeviceFunction &function, const DeviceFunctions::DecodedAnswer &answer);
    void ShowRefusal(bool write, const QString &meaning);
    void ShowNoAnswer(bool write);
    void LogEntry(const QString &text);

    // Request handlers' shared steps.
    // The station of a new request; none (and a message) when the station
    // address is not a number.
    std::optional<std::int32_t> RequestStation();
    void Request(DeviceFunctions::FunctionId function, std::int32_t station, int channelIndex = 0,
                 std::int32_t value = 0);
    void ReadSingle(DeviceFunctions::FunctionId function, QLineEdit *field);
    void ReadIntoList(DeviceFunctions::FunctionId function, QComboBox *list);
    void ReadChannel(int channel);
    bool ChannelSelected(const QString &message);
    void WriteListIndex(QComboBox *list, DeviceFunctions::FunctionId function);
    void ReleaseDetector(bool deferred = false);
    void EndSearch();

public:
    // Controls keep their designer names; tests find them with findChild.
    QLabel *Label5 = nullptr;
    QPushButton *Command38 = nullptr;
    QGroupBox *StopBits = nullptr;
    QComboBox *ComboPort = nullptr;
    QComboBox *Combt = nullptr;
    QComboBox *StopBit = nullptr;
    QComboBox *Parity = nullptr;
    QPushButton *cmdClosePort = nullptr;
    QPushButton *cmdOpenPort = nullptr;
    QPushButton *Command1 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QComboBox *CHx = nullptr;
    QGroupBox *Frame15 = nullptr;
    QLineEdit *Slaveaddr = nullptr;
    QGroupBox *Frame5 = nullptr;
    QPushButton *Command21 = nullptr;
    QLineEdit *fhGPRSaddr = nullptr;
    QPushButton *Command20 = nullptr;
    QGroupBox *Frame7 = nullptr;
    QPushButton *Command6 = nullptr;
    QComboBox *bt = nullptr;
    QPushButton *Command7 = nullptr;
    QGroupBox *Frame24 = nullptr;
    QPushButton *Command64 = nullptr;
    QComboBox *usart_stop = nullptr;
    QPushButton *Command65 = nullptr;
    QGroupBox *Frame23 = nullptr;
    QPushButton *Command60 = nullptr;
    QComboBox *usart_PS = nullptr;
    QPushButton *Command55 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QPushButton *Command10 = nullptr;
    QLineEdit *TM_User_revise = nullptr;
    QPushButton *Command11 = nullptr;
    QGroupBox *Frame11 = nullptr;
    QLineEdit *random_ID = nullptr;
    QPushButton *Command29 = nullptr;
    QGroupBox *Frame20 = nullptr;
    std::array<QLineEdit *, 10> PT_T{};
    std::array<QPushButton *, 10> ChannelButtons{};
    QPushButton *Command45 = nullptr;
    MonitorView *txtMonitor = nullptr;
    QPushButton *Command23 = nullptr;
    QGroupBox *Frame16 = nullptr;
    QLineEdit *device_Temp = nullptr;
    QPushButton *Command37 = nullptr;
    QGroupBox *Frame12 = nullptr;
    QPushButton *Command31 = nullptr;
    QComboBox *IN_Type = nullptr;
    QPushButton *Command30 = nullptr;
    // The link's poll and response delay, under the form's names.
    QTimer *timerPCComm = nullptr;
    QTimer *Timer1 = nullptr;

private:
    // The line outlives the form's unloading: a tick of its response delay
    // that is already due finds the form gone from its receivers, not a
    // timer that is gone.
    ModuleLink *m_Link = nullptr;
    cComm *oComm = nullptr;
    RequestEngine *oEngine = nullptr;
    std::unique_ptr<ConnectionPanel> m_Panel;
    std::unique_ptr<cAutoComm> oAC;
    StaleMarks *m_Stale = nullptr;
    bool m_Unloaded = false;
    bool m_Searching = false;
    bool m_SearchFound = false;
    bool m_Centred = false;
};
