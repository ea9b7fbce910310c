#include "frmmain.h"

#include "appinfo.h"
#include "cautocomm.h"
#include "ccomm.h"
#include "devicerequests.h"
#include "framecodec.h"
#include "moduleregisters.h"
#include "pcomm.h"
#include "showmessage.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QTimer>

using namespace DeviceRequests;

namespace {

const QString ConfigGroup = QStringLiteral("Config");
const QString ComPortKey = QStringLiteral("ComPort");
const QString BaudrateKey = QStringLiteral("Baudrate");
const QString PortPrefix = QStringLiteral("COM");
const QString SendPrefix = QStringLiteral("发送: \r\n");
const QString ReceivePrefix = QStringLiteral("接收: \r\n");
const QString CrLf = QStringLiteral("\r\n");
// The module is searched for by reading its probe area at station 0.
const QString SearchProbe = QStringLiteral("00 03 00 00 00 05");
constexpr int MinAnswerLength = 2;

// Near its block limit the monitor drops its oldest lines a hundredth of the
// limit at a time. Left to the limit, the text document drops the top line
// on every entry once the monitor is full, and that costs as much again as
// the entry itself. Trimming through the limit also frees the dropped text.
constexpr int MonitorTrimParts = 100;

void makeRoomInMonitor(QPlainTextEdit *monitor, int newLines)
{
    const int limit = monitor->maximumBlockCount();
    const int step = limit / MonitorTrimParts;
    if (step == 0 || monitor->blockCount() + newLines <= limit)
        return;
    monitor->setMaximumBlockCount(limit - step);
    monitor->setMaximumBlockCount(limit);
}

// A stored list position, or the first entry when it is missing, not a
// number or not a position of the list.
int storedIndex(const QString &key, int entries)
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    bool ok = false;
    const int index = settings.value(key, 0).toString().trimmed().toInt(&ok);
    return ok && index >= 0 && index < entries ? index : 0;
}

void storeIndex(const QString &key, int index)
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    settings.setValue(key, QString::number(index));
}

} // namespace

frmMain::frmMain(QWidget *parent)
    : QWidget(parent)
{
    BuildLayout();
    ConnectHandlers();
    Form_Load();
}

frmMain::~frmMain()
{
    Form_Unload();
}

std::vector<std::int32_t> frmMain::initArr_Long(const QString &sArr)
{
    return ::initArr_Long(sArr);
}

void frmMain::ConnectHandlers()
{
    // The window's response-delay handler must run before a search's own
    // handler of the same tick: it stops the timer that the search restarts.
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    for (int row = 0; row < ModuleRegisters::ChannelCount; ++row)
        connect(ChannelButtons[row], &QPushButton::clicked, this, [this, row] { ReadChannel(row + 1); });
    connect(Command45, &QPushButton::clicked, this, &frmMain::Command45_Click);
    connect(Command37, &QPushButton::clicked, this, &frmMain::Command37_Click);
    connect(Command20, &QPushButton::clicked, this, &frmMain::Command20_Click);
    connect(Command21, &QPushButton::clicked, this, &frmMain::Command21_Click);
    connect(Command7, &QPushButton::clicked, this, &frmMain::Command7_Click);
    connect(Command6, &QPushButton::clicked, this, &frmMain::Command6_Click);
    connect(Command65, &QPushButton::clicked, this, &frmMain::Command65_Click);
    connect(Command64, &QPushButton::clicked, this, &frmMain::Command64_Click);
    connect(Command55, &QPushButton::clicked, this, &frmMain::Command55_Click);
    connect(Command60, &QPushButton::clicked, this, &frmMain::Command60_Click);
    // Every change of selection, by the user or by a decoded answer, passes
    // the guard; activated covers a click on the entry already shown.
    connect(bt, &QComboBox::currentIndexChanged, this, &frmMain::bt_Change);
    connect(bt, &QComboBox::activated, this, &frmMain::bt_Change);
    connect(Command11, &QPushButton::clicked, this, &frmMain::Command11_Click);
    connect(Command10, &QPushButton::clicked, this, &frmMain::Command10_Click);
    connect(Command29, &QPushButton::clicked, this, &frmMain::Command29_Click);
    connect(Command38, &QPushButton::clicked, this, &frmMain::Command38_Click);
    connect(Command30, &QPushButton::clicked, this, &frmMain::Command30_Click);
    connect(Command31, &QPushButton::clicked, this, &frmMain::Command31_Click);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
}

// ---- Life cycle and connection panel ----

void frmMain::Form_Load()
{
    AllowMonitor = true;
    oAC = std::make_unique<cAutoComm>();
    oComm = std::make_unique<cComm>();
    connect(oComm.get(), &cComm::OnComm, this, &frmMain::oComm_OnComm);
    oComm->InitObject(timerPCComm);
    StopBit->setCurrentIndex(0);
    Parity->setCurrentIndex(0);
    SetButtonState();

    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm->GetComPortList(ports);
    if (count == 0) {
        ShowMessage(this, QStringLiteral("未发现串口!"), QMessageBox::Information, QStringLiteral("警告"));
    } else {
        ComboPort->clear();
        for (std::int32_t i = 0; i < count; ++i) {
            const int port = ports[static_cast<std::size_t>(i)];
            ComboPort->addItem(PortPrefix + QString::number(port));
            ComboPort->setItemData(i, PComm::PortDescription(port), Qt::ToolTipRole);
        }
    }
    RestoreSelections(count > 0);
}

void frmMain::RestoreSelections(bool portsFound)
{
    if (portsFound)
        ComboPort->setCurrentIndex(storedIndex(ComPortKey, ComboPort->count()));
    Combt->setCurrentIndex(storedIndex(BaudrateKey, Combt->count()));
}

void frmMain::Form_Unload()
{
    if (m_Unloaded)
        return;
    m_Unloaded = true;
    oComm->CloseComm();
    ReleaseDetector();
    oComm.reset();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_Centred)
        return;
    m_Centred = true;
    if (const QScreen *display = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(display->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmMain::SetButtonState()
{
    const bool open = oComm->PortOpen();
    ComboPort->setEnabled(!open);
    cmdOpenPort->setEnabled(!open);
    cmdClosePort->setEnabled(open);
}

void frmMain::cmdOpenPort_Click()
{
    const QString portText = ComboPort->currentText();
    if (portText.isEmpty())
        return;
    const int port = portText.mid(PortPrefix.size()).toInt();
    // "不支持" is no rate: the channel finds no code for it and opens nothing.
    const int rate = Combt->currentText().toInt();
    oComm->OpenComm(port, rate, StopBit->currentIndex(), Parity->currentIndex());
    SetButtonState();
    storeIndex(ComPortKey, ComboPort->currentIndex());
    storeIndex(BaudrateKey, Combt->currentIndex());
    Command1->setEnabled(false);
}

void frmMain::cmdClosePort_Click()
{
    oComm->CloseComm();
    SetButtonState();
    Command1->setEnabled(true);
}

// ---- Request cycle and monitor ----

void frmMain::SendCommand(const QString &text)
{
    const ByteArray bytes = Module1::FrameWithCRC(text);
    if (!oComm->PortOpen()) {
        ShowMessage(this, QStringLiteral("串口未打开!"), QMessageBox::Information);
        return;
    }
    oComm->SendData(bytes);
    if (AllowMonitor)
        AppendMonitor(SendPrefix + Module1::GetHEXString(bytes));
}

void frmMain::AppendMonitor(const QString &text)
{
    QString entry = text + CrLf;
    // The text box keeps a line break as a paragraph end; MonitorText gives
    // the CRLFs back.
    entry.replace(CrLf, QStringLiteral("\n"));
    makeRoomInMonitor(txtMonitor, static_cast<int>(entry.count(u'\n')));
    QTextCursor cursor(txtMonitor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(entry);
    txtMonitor->moveCursor(QTextCursor::End);
    txtMonitor->verticalScrollBar()->setValue(txtMonitor->verticalScrollBar()->maximum());
}

QString frmMain::MonitorText() const
{
    QString text = txtMonitor->toPlainText();
    text.replace(u'\n', CrLf);
    return text;
}

void frmMain::Command23_Click()
{
    txtMonitor->setPlainText(QStringLiteral(" "));
}

void frmMain::oComm_OnComm()
{
    if (m_PendingCmd == Detecting)
        return;
    // Restart so that the delay counts from this end of answer.
    Timer1->stop();
    Timer1->start();
}

void frmMain::Timer1_Timer()
{
    Timer1->stop();
    if (m_PendingCmd != Detecting)
        HandleResponse();
}

void frmMain::HandleResponse()
{
    if (m_PendingCmd == Detecting)
        return;
    m_RespData = oComm->GetData();
    if (m_RespData.size() < MinAnswerLength)
        return;
    if (!Module1::CheckCRC(m_RespData, static_cast<std::int16_t>(m_RespData.size())))
        return;
    DecodeResponse();
    if (AllowMonitor)
        AppendMonitor(ReceivePrefix + Module1::GetHEXString(m_RespData));
}

void frmMain::ShowReading(QLineEdit *field, int position)
{
    // A word the answer does not carry leaves the field as the request left it.
    if (const auto word = DataWord(m_RespData, position)) {
        m_ValueWord = *word;
        field->setText(ReadingText(m_ValueWord));
    }
}

void frmMain::SelectFromLowByte(QComboBox *list)
{
    // A position past the list's end leaves it without a selection.
    const auto value = DataByte(m_RespData, LowBytePosition);
    if (value && *value < list->count())
        list->setCurrentIndex(*value);
}

void frmMain::DecodeResponse()
{
    if (const int channel = ChannelOfKind(m_PendingCmd)) {
        ShowReading(PT_T[static_cast<std::size_t>(channel - 1)], SingleRegisterPosition);
        return;
    }
    switch (m_PendingCmd) {
    case AllChannels:
        for (int k = 1; k <= ModuleRegisters::ChannelCount; ++k)
            ShowReading(PT_T[static_cast<std::size_t>(k - 1)], AllChannelsPosition(k));
        break;
    case ColdJunction:
        ShowReading(device_Temp, SingleRegisterPosition);
        break;
    case StationAddress:
        if (const auto value = DataByte(m_RespData, LowBytePosition))
            fhGPRSaddr->setText(QString::number(*value));
        break;
    case ModuleBaud:
        SelectFromLowByte(bt);
        break;
    case ModuleStopBits:
        SelectFromLowByte(usart_stop);
        break;
    case ModuleParity:
        SelectFromLowByte(usart_PS);
        break;
    case ChannelOffset:
        if (const auto word = DataWord(m_RespData, SingleRegisterPosition)) {
            m_ValueWord = *word;
            TM_User_revise->setText(OffsetText(m_ValueWord));
        }
        break;
    case HardwareNumber: {
        const auto high = DataByte(m_RespData, SingleRegisterPosition);
        const auto low = DataByte(m_RespData, LowBytePosition);
        if (high && low)
            random_ID->setText(HardwareNumberText(*high, *low));
        break;
    }
    case InputType: {
        // A code the module's table does not have is no type to show.
        constexpr std::uint8_t NoIndex = 0xFF;
        std::uint8_t index = NoIndex;
        if (const auto code = DataByte(m_RespData, LowBytePosition))
            type_to_ListIndex(*code, index);
        if (index != NoIndex)
            IN_Type->setCurrentIndex(index);
        break;
    }
    default:
        break;
    }
}

// ---- Search ----

void frmMain::Command1_Click()
{
    bt->setCurrentIndex(0);
    fhGPRSaddr->setText(QStringLiteral(" "));
    const ByteArray probe = Module1::FrameWithCRC(SearchProbe);
    Command1->setEnabled(false);
    m_PendingCmd = Detecting;
    ReleaseDetector();
    oAC = std::make_unique<cAutoComm>();
    connect(oAC.get(), &cAutoComm::StartDetect, this, &frmMain::oAC_StartDetect);
    connect(oAC.get(), &cAutoComm::RecvData, this, &frmMain::oAC_RecvData, Qt::DirectConnection);
    connect(oAC.get(), &cAutoComm::EndDetect, this, &frmMain::oAC_EndDetect);
    connect(oAC.get(), &cAutoComm::AllOK, this, &frmMain::oAC_AllOK);
    oAC->InitComm(oComm.get(), Timer1, probe);
    oAC->StartAutoDetect();
}

void frmMain::oAC_StartDetect(int CurCommPort, int CurBaudrate)
{
    AppendMonitor(QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(CurCommPort).arg(CurBaudrate));
}

void frmMain::oAC_RecvData(const ByteArray &outData, bool &isContinue)
{
    AppendMonitor(QStringLiteral("收到: \r\n    ") + oAC->GetHEXString(outData));
    isContinue = false;
    const int portIndex = ComboPort->findText(PortPrefix + QString::number(oAC->ComPort()));
    if (portIndex >= 0)
        ComboPort->setCurrentIndex(portIndex);
    for (int i = 0; i < Combt->count(); ++i) {
        bool isNumber = false;
        const int rate = Combt->itemText(i).toInt(&isNumber);
        if (isNumber && rate == oAC->Baudrate()) {
            Combt->setCurrentIndex(i);
            break;
        }
    }
}

void frmMain::oAC_EndDetect(int CurCommPort, int CurBaudrate, bool isOK)
{
    AppendMonitor(QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3")
                      .arg(CurCommPort)
                      .arg(CurBaudrate)
                      .arg(isOK ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时")));
}

void frmMain::oAC_AllOK()
{
    AppendMonitor(QStringLiteral("检测完成!"));
    // Raised as the last step of the detector's tick: delete it once that
    // tick is over.
    ReleaseDetector(true);
    Command1->setEnabled(true);
}

void frmMain::ReleaseDetector(bool deferred)
{
    if (!oAC)
        return;
    // A released detector must not act on a later end of answer or tick.
    oAC->disconnect();
    if (oComm)
        oComm->disconnect(oAC.get());
    Timer1->disconnect(oAC.get());
    if (deferred)
        oAC.release()->deleteLater();
    else
        oAC.reset();
}
