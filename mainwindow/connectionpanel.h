#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QMenu;
class QPoint;
class QEvent;
class QPushButton;
class QWidget;
class ModuleLink;
class NetworkAddress;

// The frame of the PC's port: the port and rate lists, stop bits and parity,
// open and close, and the positions remembered between runs. Each list entry
// carries its port number or rate as item data, so nothing is parsed back from
// the texts the user reads.
class ConnectionPanel : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QWidget *Window;
        QComboBox *ComboPort;
        QComboBox *Combt;
        QComboBox *StopBit;
        QComboBox *Parity;
        QPushButton *cmdOpenPort;
        QPushButton *cmdClosePort;
        QPushButton *Command1;
    };

    static constexpr int NoRate = 0;

    ConnectionPanel(const Controls &controls, ModuleLink *link, QObject *parent = nullptr);

    // Lists the openable ports and restores the remembered positions; the
    // serial device servers added before are added again first.
    void Load();
    // Maps a serial device server's port, remembers it for the next start,
    // takes the port list again and chooses it. Returns its number.
    std::int32_t AddNetworkPort(const NetworkAddress &address);
    // Forgets a device server added before: out of the settings, the map and
    // the port list. False when it is not one of those added.
    bool RemoveNetworkPort(const QString &path);
    // The device servers added and remembered, as device paths.
    static QStringList RememberedNetworkPorts();
    // The station the readings were last taken at, for readings started
    // from the command line without one; none before the first.
    static std::optional<std::int32_t> RememberedStation();
    static void RememberStation(std::int32_t station);
    // The port list's context menu: removal of the chosen device server, when
    // it is one added and the port is closed; none otherwise.
    QMenu *PortListMenu();
    // True when the port is open afterwards.
    bool Open();
    void Close();
    void SetButtonState();
    // Takes the port list again (ports came or went, or the user opens the
    // list), keeping the chosen port when it is still there. Only while the
    // port is closed: listing probes every number.
    void RefreshPorts();
    // The open port's device went away: tells the user and returns what to
    // log, the port and its device.
    QString PortLost();

    // The search's findings: the port it answered on and the rate, when the
    // lists have them; otherwise the selection stays.
    void SelectPort(std::int32_t port);
    void SelectRate(std::int32_t rate);
    // Whether the rate list has an entry that opens at the rate.
    bool ListsRate(std::int32_t rate) const;
    // The open port is a serial device server's: the line settings are the
    // server's and the form's lists change nothing.
    bool OpenOnNetwork() const { return m_OpenOnNetwork; }

    std::int32_t SelectedPort() const;
    std::int32_t SelectedRate() const;

signals:
    // A line for the monitor: what the user should know of the port just
    // opened.
    void Note(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillPortList(const std::vector<std::int32_t> &ports);
    void StoreNetworkPorts(const QStringList &paths);
    void PortList_ContextMenu(const QPoint &at);
    QString PortName() const;
    void RestoreSelections(bool portsFound);
    // Why an open failed, as a sentence for the user.
    QString OpenFailureText() const;
    // While a device server's port is open the line-setting lists say that
    // they do not apply; otherwise they say what they always say.
    void ShowLineSettingsApply(bool apply);

    Controls m;
    ModuleLink *m_Link;
    // The device path of the port open now, for telling its loss.
    QString m_OpenDevice;
    static constexpr std::int32_t NoPort = 0;
    // The port last chosen by the user, opened, or found by the search.
    std::int32_t m_WantedPort = NoPort;
    bool m_OpenOnNetwork = false;
    // The network port open now is a Modbus TCP gateway's, not a serial
    // device server's: the sentences name what the user has to check.
    bool m_OpenOnGateway = false;
    // The lists' own tooltips: rate, stop bits, parity.
    std::array<QString, 3> m_LineToolTips;
};
