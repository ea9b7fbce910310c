#pragma once

#include "linevalues.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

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

    QRadioButton *RawTcpButton = nullptr;
    QRadioButton *ModbusTcpButton = nullptr;
    QLineEdit *HostEdit = nullptr;
    QLineEdit *PortEdit = nullptr;
    QLineEdit *AllowanceEdit = nullptr;

private:
    NetworkAddress::Kind Kind() const;
    void ShowKind();
};
