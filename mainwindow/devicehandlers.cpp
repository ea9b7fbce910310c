// The main window's request handlers: each records the kind of answer it
// expects, clears the field the answer will fill, and sends the request.
#include "frmmain.h"

#include "ccomm.h"
#include "devicerequests.h"
#include "moduleregisters.h"
#include "showmessage.h"

#include <QComboBox>
#include <QLineEdit>

using namespace DeviceRequests;

namespace {

const QString Blank = QStringLiteral(" ");
const QString SelectFirst = QStringLiteral("请先选择\r\n");
const QString SelectChannelFirst = QStringLiteral("请先选择通道");
const QString BadStationAddress = QStringLiteral("站地址无效，请输入整数");
const QString BadNewAddress = QStringLiteral("站地址设置值无效，请输入数字");
const QString BadOffset = QStringLiteral("偏移值无效，请输入 -3276.8~3276.7 之间的数字");

} // namespace

std::optional<std::int32_t> frmMain::BeginRequest(std::int32_t kind)
{
    // Anything but a whole number would put a made-up station on the line;
    // such a request changes nothing.
    const auto station = ParseWholeNumber(Slaveaddr->text());
    if (!station) {
        ShowMessage(this, BadStationAddress, QMessageBox::Information);
        return std::nullopt;
    }
    m_PendingCmd = kind;
    return station;
}

bool frmMain::ChannelSelected(const QString &message)
{
    if (CHx->currentIndex() >= 0)
        return true;
    ShowMessage(this, message, QMessageBox::NoIcon);
    return false;
}

// ---- Temperatures ----

void frmMain::ReadChannel(int channel)
{
    const auto station = BeginRequest(ChannelKind(channel));
    if (!station)
        return;
    PT_T[static_cast<std::size_t>(channel - 1)]->setText(Blank);
    SendCommand(DeviceRequests::ReadChannel(*station, channel));
}

void frmMain::Command45_Click()
{
    const auto station = BeginRequest(AllChannels);
    if (!station)
        return;
    for (QLineEdit *field : PT_T)
        field->setText(Blank);
    SendCommand(ReadAllChannels(*station));
}

void frmMain::Command37_Click()
{
    const auto station = BeginRequest(ColdJunction);
    if (!station)
        return;
    device_Temp->setText(Blank);
    SendCommand(ReadRegisters(*station, ModuleRegisters::ColdJunction, 1));
}

// ---- Module communication settings ----

void frmMain::Command20_Click()
{
    const auto station = BeginRequest(PendingKind::StationAddress);
    if (!station)
        return;
    fhGPRSaddr->setText(Blank);
    SendCommand(ReadRegisters(*station, ModuleRegisters::StationAddress, 1));
}

void frmMain::Command21_Click()
{
    const auto address = ParseRoundedNumber(fhGPRSaddr->text());
    if (!address) {
        ShowMessage(this, BadNewAddress, QMessageBox::Information);
        return;
    }
    const auto station = BeginRequest(WriteOnly);
    if (!station)
        return;
    SendCommand(WriteStationAddress(*station, *address));
}

void frmMain::Command7_Click()
{
    const auto station = BeginRequest(ModuleBaud);
    if (!station)
        return;
    bt->setCurrentIndex(-1);
    SendCommand(ReadRegisters(*station, ModuleRegisters::BaudIndex, 1));
}

void frmMain::Command6_Click()
{
    WriteListIndex(bt, ModuleRegisters::BaudIndex);
}

void frmMain::Command65_Click()
{
    const auto station = BeginRequest(ModuleStopBits);
    if (!station)
        return;
    usart_stop->setCurrentIndex(-1);
    SendCommand(ReadRegisters(*station, ModuleRegisters::StopBitsIndex, 1));
}

void frmMain::Command64_Click()
{
    WriteListIndex(usart_stop, ModuleRegisters::StopBitsIndex);
}

void frmMain::Command55_Click()
{
    const auto station = BeginRequest(ModuleParity);
    if (!station)
        return;
    usart_PS->setCurrentIndex(-1);
    SendCommand(ReadRegisters(*station, ModuleRegisters::ParityIndex, 1));
}

void frmMain::Command60_Click()
{
    WriteListIndex(usart_PS, ModuleRegisters::ParityIndex);
}

void frmMain::WriteListIndex(QComboBox *list, std::uint16_t reg)
{
    if (list->currentIndex() < 0) {
        ShowMessage(this, SelectFirst, QMessageBox::NoIcon);
        return;
    }
    const auto station = BeginRequest(WriteOnly);
    if (!station)
        return;
    SendCommand(WriteRegister(*station, reg, static_cast<std::uint16_t>(list->currentIndex())));
}

void frmMain::bt_Change()
{
    // The PC side has no 43000 or 56000: such an entry, chosen or reported by
    // the module, is shown as 9600.
    constexpr int Baud43000 = 8;
    constexpr int Baud56000 = 9;
    constexpr int Baud9600 = 5;
    const int index = bt->currentIndex();
    if (index == Baud43000 || index == Baud56000)
        bt->setCurrentIndex(Baud9600);
}

// ---- Calibration, identity and restart ----

void frmMain::Command11_Click()
{
    if (!ChannelSelected(SelectChannelFirst))
        return;
    const auto station = BeginRequest(ChannelOffset);
    if (!station)
        return;
    TM_User_revise->setText(QString());
    SendCommand(ReadOffset(*station, CHx->currentIndex()));
}

void frmMain::Command10_Click()
{
    if (!ChannelSelected(SelectChannelFirst + QStringLiteral("\r\n")))
        return;
    const auto tenths = ParseTenths(TM_User_revise->text());
    if (!tenths) {
        ShowMessage(this, BadOffset, QMessageBox::Information);
        return;
    }
    m_PendingCmd = WriteOnly;
    SendCommand(WriteOffset(CHx->currentIndex(), *tenths));
}

void frmMain::Command29_Click()
{
    const auto station = BeginRequest(PendingKind::HardwareNumber);
    if (!station)
        return;
    random_ID->setText(Blank);
    SendCommand(ReadRegisters(*station, ModuleRegisters::HardwareNumber, 1));
}

void frmMain::Command38_Click()
{
    const auto station = BeginRequest(WriteOnly);
    if (!station)
        return;
    SendCommand(Restart(*station));
}

void frmMain::Command30_Click()
{
    const auto station = BeginRequest(PendingKind::InputType);
    if (!station)
        return;
    IN_Type->setCurrentIndex(-1);
    SendCommand(ReadInputType(*station, CHx->currentIndex()));
}

void frmMain::Command31_Click()
{
    if (IN_Type->currentIndex() < 0) {
        ShowMessage(this, SelectFirst, QMessageBox::NoIcon);
        return;
    }
    std::uint8_t code = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(IN_Type->currentIndex()), code);
    const auto station = BeginRequest(WriteOnly);
    if (!station)
        return;
    SendCommand(WriteInputType(*station, CHx->currentIndex(), code));
}
