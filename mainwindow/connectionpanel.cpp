#include "connectionpanel.h"

#include "appinfo.h"
#include "lineports.h"
#include "modulelink.h"
#include "portfailure.h"
#include "showmessage.h"
#include "valuepolicy.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace {

const QString ConfigGroup = QStringLiteral("Config");
const QString ComPortKey = QStringLiteral("ComPort");
const QString BaudrateKey = QStringLiteral("Baudrate");
// The serial device servers added from the menu, comma-separated device paths.
const QString NetworkPortsKey = QStringLiteral("NetworkPorts");
const QString StationKey = QStringLiteral("Station");
// The far end of a network port sets the line: a serial device server, or
// a Modbus TCP gateway in front of the line.
QString LineSettingsElsewhere(bool gateway)
{
    if (gateway)
        return ConnectionPanel::tr("网络串口: 波特率、停止位和校验在网关上设置，此处的设置不起作用");
    return ConnectionPanel::tr("网络串口: 波特率、停止位和校验在设备服务器上设置，此处的设置不起作用");
}
const QString PortPrefix = QStringLiteral("COM");

constexpr int NoSelection = -1;

// A stored list position, or the first entry when it is missing, not a
// number or not a position of the list. Where noneAllowed, -1 (no entry
// chosen, as a list stores it) stays none.
int storedIndex(const QString &key, int entries, bool noneAllowed = false)
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    bool ok = false;
    const int index = settings.value(key, 0).toString().trimmed().toInt(&ok);
    if (ok && noneAllowed && index == NoSelection)
        return NoSelection;
    return ok && index >= 0 && index < entries ? index : 0;
}

void storeIndex(const QString &key, int index)
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    settings.setValue(key, QString::number(index));
}

std::int32_t itemNumber(const QComboBox *list, int index)
{
    return index < 0 ? 0 : list->itemData(index).toInt();
}

QSettings configSettings()
{
    return QSettings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
}

// Connecting to a device server may take up to the channel's bounded wait;
// the user sees that the tool is busy, not stuck.
class BusyCursor
{
public:
    explicit BusyCursor(bool busy)
        : m_busy(busy)
    {
        if (m_busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_busy;
};

} // namespace

ConnectionPanel::ConnectionPanel(const Controls &controls, ModuleLink *link, QObject *parent)
    : QObject(parent)
    , m(controls)
    , m_Link(link)
{
    m_LineToolTips = {m.Combt->toolTip(), m.StopBit->toolTip(), m.Parity->toolTip()};
    m.ComboPort->installEventFilter(this);
    connect(m.ComboPort, &QComboBox::activated, this, [this] { m_WantedPort = SelectedPort(); });
    m.ComboPort->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m.ComboPort, &QWidget::customContextMenuRequested, this, &ConnectionPanel::PortList_ContextMenu);
    LinePorts::WhenChanged(this, [this] { RefreshPorts(); });
}

// The list is taken again when the user opens it, so an adapter plugged in a
// moment ago is there.
bool ConnectionPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m.ComboPort && m.ComboPort->isEnabled()) {
        const bool click = event->type() == QEvent::MouseButtonPress;
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        const bool popupKey = key
            && (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space
                || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier));
        if (click || popupKey)
            RefreshPorts();
    }
    return QObject::eventFilter(watched, event);
}

// The port the user chose stays chosen across listings, also while its
// adapter is away (the list then shows none chosen rather than another
// port), and is chosen again when the adapter comes back under its number.
void ConnectionPanel::RefreshPorts()
{
    // Listing opens and closes every number: never under an open port or a
    // running search.
    if (m_Link->IsOpen() || m_Link->Searching())
        return;
    const std::int32_t wanted = m_WantedPort != NoPort ? m_WantedPort : SelectedPort();
    const std::vector<std::int32_t> ports = m_Link->ListPorts();
    const QSignalBlocker quiet(m.ComboPort);
    FillPortList(ports);
    const int index = m.ComboPort->findData(wanted);
    m.ComboPort->setCurrentIndex(index >= 0 || m_WantedPort != NoPort || ports.empty() ? index : 0);
}

QString ConnectionPanel::PortLost()
{
    const QString lost = tr("串口已断开: %1 (%2)").arg(PortName(), m_OpenDevice);
    QString advice = tr("。请检查适配器与连线；插回后重新打开即可。");
    if (m_OpenOnNetwork)
        advice = m_OpenOnGateway ? tr("。与网关的连接已中断: 请检查网络与网关；恢复后重新打开即可。")
                                 : tr("。与设备服务器的连接已中断: 请检查网络与设备服务器；恢复后重新打开即可。");
    ShowLineSettingsApply(true);
    SetButtonState();
    m.Command1->setEnabled(true);
    ShowMessage(m.Window, lost + advice, QMessageBox::Warning);
    return lost;
}

QStringList ConnectionPanel::RememberedNetworkPorts()
{
    QSettings settings = configSettings();
    settings.beginGroup(ConfigGroup);
    return LinePorts::SplitList(settings.value(NetworkPortsKey).toString());
}

std::optional<std::int32_t> ConnectionPanel::RememberedStation()
{
    QSettings settings = configSettings();
    settings.beginGroup(ConfigGroup);
    bool ok = false;
    const int station = settings.value(StationKey).toString().trimmed().toInt(&ok);
    return ok && ValuePolicy::IsAddressable(station) ? std::optional<std::int32_t>(station) : std::nullopt;
}

void ConnectionPanel::RememberStation(std::int32_t station)
{
    QSettings settings = configSettings();
    settings.beginGroup(ConfigGroup);
    settings.setValue(StationKey, QString::number(station));
}

void ConnectionPanel::StoreNetworkPorts(const QStringList &paths)
{
    QSettings settings = configSettings();
    settings.beginGroup(ConfigGroup);
    settings.setValue(NetworkPortsKey, paths.join(u','));
}

std::int32_t ConnectionPanel::AddNetworkPort(const NetworkAddress &address)
{
    const QString path = address.Path();
    const std::int32_t port = LinePorts::Add(path);
    QStringList remembered = RememberedNetworkPorts();
    if (!remembered.contains(path))
        StoreNetworkPorts(remembered << path);
    m_WantedPort = port;
    RefreshPorts();
    SelectPort(port);
    emit Note(tr("已添加网络串口 %1 (%2)。").arg(PortPrefix + QString::number(port), path));
    return port;
}

bool ConnectionPanel::RemoveNetworkPort(const QString &path)
{
    // The open port's server stays until the port is closed.
    if (m_Link->IsOpen() && LinePorts::DevicePath(m_Link->Settings().Port) == path)
        return false;
    QStringList remembered = RememberedNetworkPorts();
    if (!remembered.removeAll(path))
        return false;
    StoreNetworkPorts(remembered);
    LinePorts::Remove(path);
    if (m_WantedPort != NoPort && LinePorts::DevicePath(m_WantedPort).isEmpty())
        m_WantedPort = NoPort;
    RefreshPorts();
    emit Note(tr("已移除网络串口 %1。").arg(path));
    return true;
}

QMenu *ConnectionPanel::PortListMenu()
{
    const QString path = LinePorts::DevicePath(SelectedPort());
    // Listing probes every number: the list changes only while closed.
    if (m_Link->IsOpen() || m_Link->Searching() || path.isEmpty() || !RememberedNetworkPorts().contains(path))
        return nullptr;
    auto *menu = new QMenu(m.ComboPort);
    menu->setObjectName(QStringLiteral("portListMenu"));
    QAction *remove = menu->addAction(tr("移除网络串口 %1 (%2)").arg(PortName(), path));
    remove->setObjectName(QStringLiteral("removeNetworkPortAction"));
    connect(remove, &QAction::triggered, this, [this, path] { RemoveNetworkPort(path); });
    return menu;
}

void ConnectionPanel::PortList_ContextMenu(const QPoint &at)
{
    QMenu *menu = PortListMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m.ComboPort->mapToGlobal(at));
}

QString ConnectionPanel::PortName() const
{
    return m.ComboPort->currentText();
}

void ConnectionPanel::Load()
{
    // Before the first listing, so that they keep their numbers after it.
    for (const QString &path : RememberedNetworkPorts()) {
        const NetworkAddress address = NetworkAddress::FromPath(path);
        if (address.IsValid())
            LinePorts::Add(address.Path());
    }
    m.StopBit->setCurrentIndex(0);
    m.Parity->setCurrentIndex(0);
    SetButtonState();
    const std::vector<std::int32_t> ports = m_Link->ListPorts();
    if (ports.empty())
        ShowMessage(m.Window, tr("未发现串口!"), QMessageBox::Information, tr("警告"));
    else
        FillPortList(ports);
    RestoreSelections(!ports.empty());
}

void ConnectionPanel::FillPortList(const std::vector<std::int32_t> &ports)
{
    m.ComboPort->clear();
    for (const std::int32_t port : ports) {
        m.ComboPort->addItem(PortPrefix + QString::number(port), port);
        m.ComboPort->setItemData(m.ComboPort->count() - 1, LinePorts::Description(port), Qt::ToolTipRole);
    }
}

void ConnectionPanel::RestoreSelections(bool portsFound)
{
    if (portsFound)
        m.ComboPort->setCurrentIndex(storedIndex(ComPortKey, m.ComboPort->count(), true));
    m.Combt->setCurrentIndex(storedIndex(BaudrateKey, m.Combt->count()));
}

void ConnectionPanel::SetButtonState()
{
    const bool open = m_Link->IsOpen();
    m.ComboPort->setEnabled(!open);
    m.cmdOpenPort->setEnabled(!open);
    m.cmdClosePort->setEnabled(open);
}

std::int32_t ConnectionPanel::SelectedPort() const
{
    return itemNumber(m.ComboPort, m.ComboPort->currentIndex());
}

std::int32_t ConnectionPanel::SelectedRate() const
{
    return itemNumber(m.Combt, m.Combt->currentIndex());
}

bool ConnectionPanel::Open()
{
    if (m.ComboPort->currentIndex() < 0) {
        ShowMessage(m.Window, tr("请先选择串口"), QMessageBox::Information);
        return false;
    }
    // "不支持" carries no rate: the channel would find no code for it.
    if (SelectedRate() == NoRate) {
        ShowMessage(m.Window, tr("请先选择波特率 (\"不支持\"的波特率无法打开)"), QMessageBox::Information);
        return false;
    }
    const bool network = LinePorts::IsNetwork(SelectedPort());
    {
        const BusyCursor busy(network);
        m_Link->Open({SelectedPort(), SelectedRate(), m.StopBit->currentIndex(), m.Parity->currentIndex()});
    }
    SetButtonState();
    if (!m_Link->IsOpen()) {
        ShowMessage(m.Window, OpenFailureText(), QMessageBox::Warning);
        return false;
    }
    m_WantedPort = SelectedPort();
    // The map may lose the device once it is gone: name it now.
    m_OpenDevice = LinePorts::DevicePath(SelectedPort());
    // Only a port that opened is worth remembering.
    storeIndex(ComPortKey, m.ComboPort->currentIndex());
    storeIndex(BaudrateKey, m.Combt->currentIndex());
    m.Command1->setEnabled(false);
    m_OpenOnNetwork = network;
    m_OpenOnGateway = network && LinePorts::IsModbusTcpGateway(SelectedPort());
    if (network) {
        ShowLineSettingsApply(false);
        emit Note(tr("%1 (%2) 已连接。%3。").arg(PortName(), m_OpenDevice, LineSettingsElsewhere(m_OpenOnGateway)));
    }
    return true;
}

void ConnectionPanel::ShowLineSettingsApply(bool apply)
{
    const std::array<QComboBox *, 3> lists{m.Combt, m.StopBit, m.Parity};
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i]->setToolTip(apply ? m_LineToolTips[i] : LineSettingsElsewhere(m_OpenOnGateway));
    if (apply) {
        m_OpenOnNetwork = false;
        m_OpenOnGateway = false;
    }
}

QString ConnectionPanel::OpenFailureText() const
{
    return PortFailure::Sentence(PortName(), m_Link->LastOpenFailure(), SelectedRate());
}

void ConnectionPanel::Close()
{
    ShowLineSettingsApply(true);
    m_Link->Close();
    SetButtonState();
    m.Command1->setEnabled(true);
}

void ConnectionPanel::SelectPort(std::int32_t port)
{
    const int index = m.ComboPort->findData(port);
    if (index >= 0) {
        m.ComboPort->setCurrentIndex(index);
        m_WantedPort = port;
    }
}

void ConnectionPanel::SelectRate(std::int32_t rate)
{
    if (ListsRate(rate))
        m.Combt->setCurrentIndex(m.Combt->findData(rate));
}

// Entries that carry no rate ("不支持") never match.
bool ConnectionPanel::ListsRate(std::int32_t rate) const
{
    return rate != NoRate && m.Combt->findData(rate) >= 0;
}
