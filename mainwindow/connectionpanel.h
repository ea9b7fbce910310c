#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class QComboBox;
class QEvent;
class QPushButton;
class QWidget;
class cComm;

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

    ConnectionPanel(const Controls &controls, cComm *comm, QObject *parent = nullptr);

    // Lists the openable ports and restores the remembered positions.
    void Load();
    // True when the port is open afterwards.
    bool Open();
    void Close();
    void SetButtonState();
    // Takes the port list again (ports came or went, or the user opens the
    // list), keeping the chosen port when it is still there. Only while the
    // port is closed: listing probes every number.
    void RefreshPorts();
    // While the port search runs, the list is not taken again.
    void SetSearching(bool searching);
    // The open port's device went away: tells the user and returns what to
    // log, the port and its device.
    QString PortLost();

    // The search's findings: the port it answered on and the rate, when the
    // lists have them; otherwise the selection stays.
    void SelectPort(std::int32_t port);
    void SelectRate(std::int32_t rate);
    // Whether the rate list has an entry that opens at the rate.
    bool ListsRate(std::int32_t rate) const;

    std::int32_t SelectedPort() const;
    std::int32_t SelectedRate() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillPortList(const std::vector<std::int32_t> &ports, std::int32_t count);
    QString PortName() const;
    void RestoreSelections(bool portsFound);
    // Why an open failed, as a sentence for the user.
    QString OpenFailureText(std::int32_t status) const;

    Controls m;
    cComm *oComm;
    // The device path of the port open now, for telling its loss.
    QString m_OpenDevice;
    static constexpr std::int32_t NoPort = 0;
    // The port last chosen by the user, opened, or found by the search.
    std::int32_t m_WantedPort = NoPort;
    bool m_Searching = false;
};
