/*
 * Builds the form, turns its fields into a NetworkAddress and keeps a list of ports added earlier.
 * The widgets hold all the state: Address() reads the fields anew at each call, so nothing has to
 * be kept in step with them. OK leads to accept(), which checks that address and either closes the
 * dialog or sends the user back to the field at fault. The list works apart from the form:
 * SetRememberedPorts() fills it, and removing a port is only requested by a signal.
 */
#include "networkportdialog.h"

#include "showmessage.h"

#include <QDialogButtonBox>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Raw TCP ports of serial device servers start here, one per serial line.
const QString PortPlaceholder = QStringLiteral("4001");
const QString HostPlaceholder = QStringLiteral("192.168.127.254");
// Five digits are the most a TCP port has, and the most an allowance in
// milliseconds takes.
constexpr int PortDigits = 5;
constexpr int AllowanceDigits = 5;
// Room for a full IPv6 address or a fully qualified host name without
// scrolling: what is typed must be seen whole before it is added.
constexpr int HostCharacters = 40;

} // namespace

NetworkPortDialog::NetworkPortDialog(QWidget *parent)
    : QDialog(parent)
    , RawTcpButton(new QRadioButton(tr("串口设备服务器 (RTU over TCP)"), this))
    , ModbusTcpButton(new QRadioButton(tr("Modbus TCP 网关"), this))
    , HostEdit(new QLineEdit(this))
    , PortEdit(new QLineEdit(this))
    , AllowanceEdit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("networkPortDialog"));
    setWindowTitle(tr("添加网络串口"));
    RawTcpButton->setObjectName(QStringLiteral("rawTcpButton"));
    ModbusTcpButton->setObjectName(QStringLiteral("modbusTcpButton"));
    // Checked before the signal below is connected, so ShowKind() does not run for this first
    // choice; the raw TCP placeholder is therefore set by hand further down.
    RawTcpButton->setChecked(true);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(RawTcpButton);
    kinds->addButton(ModbusTcpButton);
    // Changing the kind toggles both buttons and so raises this twice. That does no harm, because
    // ShowKind() reads the buttons' state and ignores the signal's arguments.
    connect(kinds, &QButtonGroup::buttonToggled, this, &NetworkPortDialog::ShowKind);
    HostEdit->setObjectName(QStringLiteral("hostEdit"));
    HostEdit->setPlaceholderText(HostPlaceholder);
    // A minimum of forty times the width of "0" in the field's own font, so the room follows the
    // font size; the layout may still make the field wider.
    HostEdit->setMinimumWidth(HostEdit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * HostCharacters);
    PortEdit->setObjectName(QStringLiteral("portEdit"));
    PortEdit->setPlaceholderText(PortPlaceholder);
    // This limits only the length: 99999 can still be typed, so the range has to be checked when
    // the dialog is accepted.
    PortEdit->setMaxLength(PortDigits);
    // Blank: the default, which serves a link with a 200 ms round trip.
    AllowanceEdit->setObjectName(QStringLiteral("allowanceEdit"));
    // A placeholder is no text: a field left alone hands an empty string to WithAllowance(), not
    // this number.
    AllowanceEdit->setPlaceholderText(QString::number(NetworkAddress::DefaultAllowance.count()));
    AllowanceEdit->setMaxLength(AllowanceDigits);

    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(RawTcpButton);
    kindRow->addWidget(ModbusTcpButton);
    auto *form = new QFormLayout;
    form->addRow(tr("类型:"), kindRow);
    form->addRow(tr("主机 (名称或 IP 地址):"), HostEdit);
    form->addRow(tr("TCP 端口:"), PortEdit);
    form->addRow(tr("网络延时余量 (ms):"), AllowanceEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does not close the dialog by itself; it runs the accept() below, which may refuse.
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkPortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NetworkPortDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // PortList and RemoveButton are null until this call has created them.
    layout->addWidget(BuildPortList());
    layout->addWidget(buttons);
}

NetworkAddress::Kind NetworkPortDialog::Kind() const
{
    return ModbusTcpButton->isChecked() ? NetworkAddress::Kind::ModbusTcp : NetworkAddress::Kind::RawTcp;
}

// A gateway's port may be left blank: Modbus TCP's own port is meant.
void NetworkPortDialog::ShowKind()
{
    // Only the hint changes; a port already typed stays when the kind is switched.
    PortEdit->setPlaceholderText(Kind() == NetworkAddress::Kind::ModbusTcp
                                     ? QString::number(NetworkAddress::ModbusTcpPort)
                                     : PortPlaceholder);
}

// A mistyped server would otherwise stay in the port list for good.
QWidget *NetworkPortDialog::BuildPortList()
{
    auto *group = new QGroupBox(tr("已添加的网络串口"), this);
    PortList = new QListWidget(group);
    PortList->setObjectName(QStringLiteral("portList"));
    RemoveButton = new QPushButton(tr("移除(&R)"), group);
    RemoveButton->setObjectName(QStringLiteral("removeButton"));
    RemoveButton->setEnabled(false);
    // The row is -1 when no item is current, which disables the button again.
    connect(PortList, &QListWidget::currentRowChanged, this,
            [this](int row) { RemoveButton->setEnabled(row >= 0); });
    connect(RemoveButton, &QPushButton::clicked, this, &NetworkPortDialog::Remove_Click);
    auto *layout = new QHBoxLayout(group);
    layout->addWidget(PortList, 1);
    layout->addWidget(RemoveButton, 0, Qt::AlignTop);
    return group;
}

// Replaces the whole list. Each path is shown exactly as given, because the item's text is what
// RemoveRequested later hands back.
void NetworkPortDialog::SetRememberedPorts(const QStringList &paths)
{
    PortList->clear();
    PortList->addItems(paths);
    // Set here too, so that the button's state after a refill does not depend on whether clearing
    // the list raised currentRowChanged.
    RemoveButton->setEnabled(false);
}

// The row stays in the list: whoever handles the signal has to forget the port and call
// SetRememberedPorts() with what remains. The text is sent as a copy, so the list may be refilled
// while the signal is being handled.
void NetworkPortDialog::Remove_Click()
{
    if (QListWidgetItem *item = PortList->currentItem())
        emit RemoveRequested(item->text());
}

NetworkAddress NetworkPortDialog::Address() const
{
    return NetworkAddress::FromParts(HostEdit->text(), PortEdit->text(), Kind()).WithAllowance(AllowanceEdit->text());
}

void NetworkPortDialog::accept()
{
    const NetworkAddress address = Address();
    if (!address.IsValid()) {
        ShowMessage(this, ProblemText(address.Fault()), QMessageBox::Warning);
        // The host problems lead to the host field and BadTimeout to the allowance; everything
        // else, such as NoPort or BadPort, falls to the port field. A new kind of problem would
        // land there too unless it is added here.
        QLineEdit *wrong = address.Fault() == NetworkAddress::Problem::NoHost
                || address.Fault() == NetworkAddress::Problem::BadHost
            ? HostEdit
            : address.Fault() == NetworkAddress::Problem::BadTimeout ? AllowanceEdit
                                                                     : PortEdit;
        wrong->setFocus();
        // With the text selected, the next key typed replaces the wrong value.
        wrong->selectAll();
        return;
    }
    // Reached only with a valid address; the fields keep their text, so the caller can still read
    // Address() afterwards.
    QDialog::accept();
}

QString NetworkPortDialog::ProblemText(NetworkAddress::Problem problem)
{
    switch (problem) {
    case NetworkAddress::Problem::NoHost:
        return tr("请填写设备服务器或网关的主机名或 IP 地址。");
    case NetworkAddress::Problem::BadHost:
        return tr("主机无效: 应为主机名 (字母、数字和连字符) 或 IP 地址 (如 192.168.1.10 或 fe80::1)。");
    case NetworkAddress::Problem::NoPort:
        return tr("请填写 TCP 端口号 (%1-%2)。").arg(NetworkAddress::MinPort).arg(NetworkAddress::MaxPort);
    case NetworkAddress::Problem::BadPort:
        return tr("TCP 端口号无效: 应为 %1 到 %2 之间的整数。")
            .arg(NetworkAddress::MinPort)
            .arg(NetworkAddress::MaxPort);
    case NetworkAddress::Problem::BadTimeout:
        return tr("网络延时余量无效: 应为 0 到 %1 之间的毫秒数，留空则为 %2。")
            .arg(NetworkAddress::MaxAllowance.count())
            .arg(NetworkAddress::DefaultAllowance.count());
    // Neither has a sentence for the user; both leave the switch and give an empty string.
    case NetworkAddress::Problem::NotNetwork:
    case NetworkAddress::Problem::None:
        break;
    }
    return {};
}
