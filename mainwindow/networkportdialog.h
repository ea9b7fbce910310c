#pragma once

#include "linevalues.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QListWidget;
class QPushButton;

// 添加网络串口: the kind of the far end (a serial device server in raw TCP
// mode, or a Modbus TCP gateway), its host and TCP port, and what its
// network adds to every answer's wait. OK takes them only when they make an
// address; otherwise a message says what is wrong and the dialog stays.
class NetworkPortDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NetworkPortDialog(QWidget *parent = nullptr);

    // The address taken; valid once the dialog was accepted.
    NetworkAddress Address() const;
    // What is wrong with an address, as a sentence for the user.
    static QString ProblemText(NetworkAddress::Problem problem);

    void accept() override;

    // The servers added before, each of which can be removed here.
    void SetRememberedPorts(const QStringList &paths);

    QRadioButton *RawTcpButton = nullptr;
    QRadioButton *ModbusTcpButton = nullptr;
    QLineEdit *HostEdit = nullptr;
    QLineEdit *PortEdit = nullptr;
    QLineEdit *AllowanceEdit = nullptr;
    QListWidget *PortList = nullptr;
    QPushButton *RemoveButton = nullptr;

signals:
    // 移除 for the server chosen in the list.
    void RemoveRequested(const QString &path);

private:
    NetworkAddress::Kind Kind() const;
    void ShowKind();
    QWidget *BuildPortList();
    void Remove_Click();
};
