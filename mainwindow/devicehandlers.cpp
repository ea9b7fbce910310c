// The main window's request handlers and the showing of what comes back. Each
// handler clears the field the answer will fill and hands a request of the
// module's function table to the engine, which decodes its answer by it.
#include "frmmain.h"

#include "everymodulequestion.h"
#include "fieldformats.h"
#include "stalemarks.h"
#include "modulelists.h"
#include "readingssample.h"
#include "requestengine.h"
#include "showmessage.h"
#include "valuepolicy.h"

#include <QComboBox>
#include <QLineEdit>

using namespace DeviceFunctions;
using namespace FieldFormats;

namespace {

const QString Blank = QStringLiteral(" ");
QString SelectFirst()
{
    return frmMain::tr("请先选择\r\n");
}

QString SelectChannelFirst()
{
    return frmMain::tr("请先选择通道");
}

QString BadStationAddress()
{
    return frmMain::tr("站地址无效，请输入数字");
}

// The form sends any number typed, as it always has; its messages still ask
// for what the module takes.
QString BadNewAddress()
{
    return frmMain::tr("站地址设置值无效，请输入 %1 之间的数字").arg(ValuePolicy::ValidText(ValuePolicy::Kind::StationAddress));
}

QString BadOffset()
{
    return frmMain::tr("偏移值无效，请输入 %1 之间的数字").arg(ValuePolicy::ValidText(ValuePolicy::Kind::Offset));
}

QString WriteRefused()
{
    return frmMain::tr("模块拒绝了设置: %1");
}

QString WriteNotAnswered()
{
    return frmMain::tr("模块没有应答，设置未被确认");
}

void showReading(QLineEdit *field, const std::optional<Reading> &reading)
{
    // A word the answer does not carry leaves the field as the request left it.
    if (reading)
        field->setText(ReadingText(reading->Tenths, reading->OpenSensor()));
}

void selectPosition(QComboBox *list, const std::optional<std::int32_t> &position)
{
    if (position && *position < list->count())
        list->setCurrentIndex(*position);
}

} // namespace

std::optional<std::int32_t> frmMain::RequestStation()
{
    // Anything but a number would put a made-up station on the line; such a
    // request changes nothing. A number is rounded half to even, as the new
    // station address is.
    const auto station = ParseRoundedNumber(Slaveaddr->text());
    if (!station) {
        ShowMessage(this, BadStationAddress(), QMessageBox::Information);
        return std::nullopt;
    }
    return station;
}

void frmMain::ShowReadingsSample(const ReadingsSample &sample)
{
    if (ParseRoundedNumber(Slaveaddr->text()) != sample.Station)
        return;
    // A value the sample lacks (no answer, a refused or a damaged one) is
    // shown as a failed read leaves its field: blank, so that an earlier
    // sample's number does not pass for the module's present one.
    const auto show = [&sample](QLineEdit *field, int value) {
        const ReadingsSample::ValueState state = sample.States[value];
        field->setText(state == ReadingsSample::ValueState::Missing
                           ? Blank
                           : ReadingText(sample.Tenths[value], state == ReadingsSample::ValueState::OpenSensor));
    };
    for (int channel = 0; channel < ReadingsSample::ChannelCount; ++channel)
        show(PT_T[static_cast<std::size_t>(channel)], channel);
    show(device_Temp, ReadingsSample::ColdJunction);
}

void frmMain::Request(FunctionId function, std::int32_t station, int channelIndex, std::int32_t value)
{
    SendCommand(DeviceRequest{function, station, channelIndex, value});
}

bool frmMain::ChannelSelected(const QString &message)
{
    if (CHx->currentIndex() >= 0)
        return true;
    ShowMessage(this, message, QMessageBox::NoIcon);
    return false;
}

void frmMain::ReadSingle(FunctionId function, QLineEdit *field)
{
    const auto station = RequestStation();
    if (!station)
        return;
    field->setText(Blank);
    Request(function, *station);
}

void frmMain::ReadIntoList(FunctionId function, QComboBox *list)
{
    const auto station = RequestStation();
    if (!station)
        return;
    list->setCurrentIndex(-1);
    Request(function, *station);
}

// ---- The engine's results ----

void frmMain::ShowAnswer(const DeviceFunction &function, const DecodedAnswer &answer)
{
    const auto id = function.Id;
    if (function.Decode == Decoding::Readings && id != FunctionId::ReadColdJunction) {
        // The channel reads stand first in the table, channel 1 to 10.
        const std::size_t first = id == FunctionId::ReadAllChannels ? 0 : static_cast<std::size_t>(id);
        for (std::size_t k = 0; k < answer.Readings.size() && first + k < PT_T.size(); ++k)
            showReading(PT_T[first + k], answer.Readings[k]);
        return;
    }
    switch (id) {
    case FunctionId::ReadColdJunction:
        showReading(device_Temp, answer.Readings.front());
        break;
    case FunctionId::ReadStationAddress:
        if (answer.Value)
            fhGPRSaddr->setText(QString::number(*answer.Value));
        break;
    case FunctionId::ReadBaudIndex:
        selectPosition(bt, answer.Value);
        break;
    case FunctionId::ReadStopBits:
        selectPosition(usart_stop, answer.Value);
        break;
    case FunctionId::ReadParity:
        selectPosition(usart_PS, answer.Value);
        break;
    case FunctionId::ReadOffset:
        if (answer.Value)
            TM_User_revise->setText(OffsetText(static_cast<std::int16_t>(*answer.Value)));
        break;
    case FunctionId::ReadHardwareNumber:
        if (answer.Value)
            random_ID->setText(QString::number(*answer.Value));
        break;
    case FunctionId::ReadInputType:
        selectPosition(IN_Type, answer.Value);
        break;
    default:
        break;
    }
}

void frmMain::ShowRefusal(bool write, const QString &meaning)
{
    // A refused read leaves its field blank and says why in the monitor; a
    // refused write must not look taken.
    if (write)
        ShowMessage(this, WriteRefused().arg(meaning), QMessageBox::Warning);
}

void frmMain::ShowNoAnswer(bool write)
{
    if (!write)
        m_Stale->MarkAll();
    if (write)
        ShowMessage(this, WriteNotAnswered(), QMessageBox::Warning);
}

// ---- Temperatures ----

void frmMain::ReadChannel(int channel)
{
    ReadSingle(ChannelRead(channel).Id, PT_T[static_cast<std::size_t>(channel - 1)]);
}

void frmMain::Command45_Click()
{
    const auto station = RequestStation();
    if (!station)
        return;
    for (QLineEdit *field : PT_T)
        field->setText(Blank);
    Request(FunctionId::ReadAllChannels, *station);
}

void frmMain::Command37_Click()
{
    ReadSingle(FunctionId::ReadColdJunction, device_Temp);
}

// ---- Module communication settings ----

void frmMain::Command20_Click()
{
    ReadSingle(FunctionId::ReadStationAddress, fhGPRSaddr);
}

void frmMain::Command21_Click()
{
    const auto address = ParseRoundedNumber(fhGPRSaddr->text());
    if (!address) {
        ShowMessage(this, BadNewAddress(), QMessageBox::Information);
        return;
    }
    const auto station = RequestStation();
    if (!station)
        return;
    Request(FunctionId::WriteStationAddress, *station, 0, *address);
}

void frmMain::Command7_Click()
{
    ReadIntoList(FunctionId::ReadBaudIndex, bt);
}

void frmMain::Command6_Click()
{
    WriteListIndex(bt, FunctionId::WriteBaudIndex);
}

void frmMain::Command65_Click()
{
    ReadIntoList(FunctionId::ReadStopBits, usart_stop);
}

void frmMain::Command64_Click()
{
    WriteListIndex(usart_stop, FunctionId::WriteStopBits);
}

void frmMain::Command55_Click()
{
    ReadIntoList(FunctionId::ReadParity, usart_PS);
}

void frmMain::Command60_Click()
{
    WriteListIndex(usart_PS, FunctionId::WriteParity);
}

void frmMain::WriteListIndex(QComboBox *list, FunctionId function)
{
    if (list->currentIndex() < 0) {
        ShowMessage(this, SelectFirst(), QMessageBox::NoIcon);
        return;
    }
    const auto station = RequestStation();
    if (!station)
        return;
    Request(function, *station, 0, list->currentIndex());
}

void frmMain::bt_Change()
{
    // Such an entry, chosen or reported by the module, is shown as the one the
    // PC side can use.
    const int index = bt->currentIndex();
    const int usable = ValuePolicy::UsableBaudIndex(index);
    if (usable != index)
        bt->setCurrentIndex(usable);
}

// ---- Calibration, identity and restart ----

void frmMain::Command11_Click()
{
    if (!ChannelSelected(SelectChannelFirst()))
        return;
    const auto station = RequestStation();
    if (!station)
        return;
    TM_User_revise->setText(QString());
    Request(FunctionId::ReadOffset, *station, CHx->currentIndex());
}

void frmMain::Command10_Click()
{
    if (!ChannelSelected(SelectChannelFirst() + QStringLiteral("\r\n")))
        return;
    const auto tenths = ParseTenths(TM_User_revise->text());
    if (!tenths) {
        ShowMessage(this, BadOffset(), QMessageBox::Information);
        return;
    }
    // The calibration write goes to station 0 whatever 地址 holds, so a
    // station that is no number does not stop it.
    constexpr std::int32_t offsetStation = ValuePolicy::EveryModule;
    if (!EveryModuleQuestion::Agreed(this, offsetStation, oEngine->Heard()))
        return;
    Request(FunctionId::WriteOffset, offsetStation, CHx->currentIndex(), *tenths);
}

void frmMain::Command29_Click()
{
    ReadSingle(FunctionId::ReadHardwareNumber, random_ID);
}

void frmMain::Command38_Click()
{
    const auto station = RequestStation();
    if (!station)
        return;
    Request(FunctionId::Restart, *station);
}

void frmMain::Command30_Click()
{
    const auto station = RequestStation();
    if (!station)
        return;
    IN_Type->setCurrentIndex(-1);
    // No channel selected (-1) addresses the register below channel 1's.
    Request(FunctionId::ReadInputType, *station, CHx->currentIndex());
}

void frmMain::Command31_Click()
{
    const auto code = ModuleLists::InputTypeCode(IN_Type->currentIndex());
    if (!code) {
        ShowMessage(this, SelectFirst(), QMessageBox::NoIcon);
        return;
    }
    const auto station = RequestStation();
    if (!station)
        return;
    Request(FunctionId::WriteInputType, *station, CHx->currentIndex(), *code);
}
