#include "frmmain.h"

#include "appinfo.h"
#include "cautocomm.h"
#include "connectionpanel.h"
#include "fieldformats.h"
#include "modulelink.h"
#include "requestengine.h"
#include "screencentre.h"
#include "showmessage.h"

#include "monitorview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

using namespace DeviceFunctions;

namespace {

const QString CrLf = QStringLiteral("\r\n");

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
    connect(Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    for (int row = 0; row < static_cast<int>(ChannelButtons.size()); ++row)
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

// ---- Life cycle ----

void frmMain::Form_Load()
{
    AllowMonitor = true;
    oAC = std::make_unique<cAutoComm>();
    m_Link = new ModuleLink(this);
    timerPCComm = m_Link->PollTimer();
    Timer1 = m_Link->ResponseTimer();
    oComm = m_Link->Comm();
    oEngine = m_Link->Engine();
    connect(oEngine, &RequestEngine::MonitorEntry, this, &frmMain::LogEntry);
    connect(oEngine, &RequestEngine::Answered, this, &frmMain::ShowAnswer);
    connect(oEngine, &RequestEngine::Refused, this, &frmMain::ShowRefusal);
    connect(oEngine, &RequestEngine::NotAnswered, this, &frmMain::ShowNoAnswer);
    m_Panel = std::make_unique<ConnectionPanel>(
        ConnectionPanel::Controls{this, ComboPort, Combt, StopBit, Parity, cmdOpenPort, cmdClosePort, Command1},
        m_Link);
    connect(m_Panel.get(), &ConnectionPanel::Note, this, &frmMain::AppendMonitor);
    m_Panel->Load();
    // Those whose requests the loss ends hear of it first, so that they can
    // tell it from a close.
    connect(m_Link, &ModuleLink::Losing, this, &frmMain::PortLost);
    connect(m_Link, &ModuleLink::Lost, this, &frmMain::oComm_OnLost);
}

// The link has ended every request already.
void frmMain::oComm_OnLost()
{
    const QString lost = m_Panel->PortLost();
    AppendMonitor(lost);
}

void frmMain::Form_Unload()
{
    if (m_Unloaded)
        return;
    m_Unloaded = true;
    Timer1->stop();
    ReleaseDetector();
    m_Link->Close();
    // The form shows nothing more of the line; the link itself goes with
    // the form's children.
    oEngine->disconnect(this);
    m_Link->disconnect(this);
    m_Panel.reset();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Inside the menu shell the shell centres itself; the form stays put.
    if (m_Centred || !isWindow())
        return;
    m_Centred = true;
    CentreOnScreen(this);
}

void frmMain::cmdOpenPort_Click()
{
    // The next thing to give is the station; Tab from 打开 would head for
    // 重启模块, which restarts the module at once.
    if (m_Panel->Open())
        Slaveaddr->setFocus();
}

void frmMain::cmdClosePort_Click()
{
    m_Panel->Close();
}

// ---- Request cycle and monitor ----

std::int32_t frmMain::PendingCmd() const
{
    return oEngine ? oEngine->PendingCmd() : WriteOnly;
}

const ByteArray &frmMain::RespData() const
{
    static const ByteArray None;
    return oEngine ? oEngine->RespData() : None;
}

void frmMain::SendCommand(const DeviceRequest &request)
{
    if (oEngine->SendCommand(request) == RequestEngine::SendResult::PortClosed)
        ShowMessage(this, tr("串口未打开!"), QMessageBox::Information);
}

void frmMain::LogEntry(const QString &text)
{
    if (AllowMonitor)
        AppendMonitor(text);
}

void frmMain::AppendMonitor(const QString &text)
{
    txtMonitor->Append(text + CrLf);
}

QString frmMain::MonitorText() const
{
    return txtMonitor->Text(CrLf);
}

bool frmMain::SaveMonitor(const QString &path, QString *error)
{
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(MonitorText().toUtf8()) >= 0 && file.commit();
    if (!saved && error)
        *error = tr("无法将监视内容保存到 %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return saved;
}

void frmMain::Command23_Click()
{
    txtMonitor->SetText(QStringLiteral(" "));
}

// ---- Search ----

void frmMain::Command1_Click()
{
    bt->setCurrentIndex(-1);
    fhGPRSaddr->setText(QStringLiteral(" "));
    Command1->setEnabled(false);
    m_Searching = true;
    m_SearchFound = false;
    ReleaseDetector();
    oAC = std::make_unique<cAutoComm>();
    connect(oAC.get(), &cAutoComm::StartDetect, this, &frmMain::oAC_StartDetect);
    connect(oAC.get(), &cAutoComm::RecvData, this, &frmMain::oAC_RecvData, Qt::DirectConnection);
    connect(oAC.get(), &cAutoComm::EndDetect, this, &frmMain::oAC_EndDetect);
    connect(oAC.get(), &cAutoComm::AllOK, this, &frmMain::oAC_AllOK);
    m_Link->StartSearch(*oAC);
    oAC->StartAutoDetect();
}

void frmMain::oAC_StartDetect(int CurCommPort, int CurBaudrate)
{
    AppendMonitor(tr("开始检测: COM-%1, 波特率 = %2").arg(CurCommPort).arg(CurBaudrate));
    emit SearchStep(CurCommPort, CurBaudrate);
}

void frmMain::oAC_RecvData(const ByteArray &, bool &isContinue)
{
    // The monitor shows the bytes as they came over the wire.
    AppendMonitor(tr("收到: \r\n    ") + oAC->GetHEXString(oAC->ReplyOnWire()));
    isContinue = false;
    m_SearchFound = true;
    m_Panel->SelectPort(oAC->ComPort());
    m_Panel->SelectRate(oAC->Baudrate());
}

void frmMain::oAC_EndDetect(int CurCommPort, int CurBaudrate, bool isOK)
{
    AppendMonitor(tr("完成检测: COM-%1, 波特率 = %2, %3")
                      .arg(CurCommPort)
                      .arg(CurBaudrate)
                      .arg(isOK ? tr("通讯正常") : tr("通讯超时")));
}

void frmMain::oAC_AllOK()
{
    AppendMonitor(tr("检测完成!"));
    // Raised as the last step of the detector's tick: delete it once that
    // tick is over.
    ReleaseDetector(true);
    EndSearch();
    emit SearchEnded(m_SearchFound);
}

void frmMain::CancelSearch()
{
    if (!m_Searching)
        return;
    // Deferred: the detector may be inside its own tick, letting events run.
    ReleaseDetector(true);
    // The port under test was the search's, not the user's.
    m_Link->Close();
    AppendMonitor(tr("检测已取消"));
    EndSearch();
    emit SearchEnded(false);
}

void frmMain::EndSearch()
{
    m_Searching = false;
    Command1->setEnabled(true);
}

void frmMain::ReleaseDetector(bool deferred)
{
    if (!oAC)
        return;
    // A released detector must not act on a later end of answer or tick.
    oAC->disconnect();
    m_Link->EndSearch();
    if (deferred)
        oAC.release()->deleteLater();
    else
        oAC.reset();
}
