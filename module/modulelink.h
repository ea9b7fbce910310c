#pragma once

#include "linesettings.h"
#include "linevalues.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class RequestEngine;
class cAutoComm;
class cComm;

// The line to the modules, built once: the channel, its poll timer, the
// window's response delay and the request engine that owns every request on
// it. The window, the command line, the tests and the benchmarks construct
// this one object; none of them assembles a channel and an engine of its own,
// so the engine is always the first to hear the channel and the delay.
//
// Opened and closed with one LineSettings value. Closing, and the loss of
// the port's device, end whatever waits on the line before anyone else hears
// of it. The port search borrows the channel through StartSearch and drives
// it on a timer of its own, never on the response delay.
class ModuleLink : public QObject
{
    Q_OBJECT

public:
    // The window's wait between the end of an answer and its handling.
    static constexpr std::chrono::milliseconds ResponseDelay{300};

    explicit ModuleLink(QObject *parent = nullptr);
    ~ModuleLink() override;

    // True when the port is open afterwards; LastOpenFailure says why not.
    bool Open(const LineSettings &line);
    // Closes the port; requests on the line or waiting end as PortClosed.
    void Close();
    bool IsOpen() const;
    // What the line was last opened with.
    const LineSettings &Settings() const { return m_Settings; }
    // Why the last open failed (Reason::NoRate: no code for the rate).
    const OpenFailure &LastOpenFailure() const;
    // The open port is a serial device server's: the line settings are the
    // server's, and the rate only sets the answer time-outs.
    bool OnNetwork() const;
    // The time a device server's network adds to every answer's wait, for the
    // open port (its address's own, or the default, until set).
    void SetNetworkAllowance(std::chrono::milliseconds allowance);

    // The numbers of the ports that open now, the numbering taken anew.
    // Listing opens and closes every number: not while a port is open.
    std::vector<std::int32_t> ListPorts();

    // The search takes the line: the response delay stops, programs are
    // refused, and the search drives the channel on the link's search timer
    // with the module's probe. EndSearch gives the line back; a port the
    // search left open stays open until Close.
    void StartSearch(cAutoComm &search);
    void EndSearch();
    bool Searching() const;

    // How often the channel reads the port (cComm::PollInterval unless a
    // caller that waits on its answers reads sooner).
    void SetPollInterval(std::chrono::milliseconds interval);

    cComm *Comm() const { return m_Comm.get(); }
    RequestEngine *Engine() const { return m_Engine.get(); }
    // The poll (timerPCComm) and the response delay (Timer1), named as the
    // form names them.
    QTimer *PollTimer() { return &m_Poll; }
    QTimer *ResponseTimer() { return &m_Response; }

signals:
    // The open port's device is going away: raised before its requests end,
    // so that their owners can tell a loss from a close.
    void Losing();
    // The open port's device went away (unplugged, hung up, connection
    // lost): the port is closed and every request has ended already.
    void Lost();

private:
    void PortLost();

    QTimer m_Poll;
    QTimer m_Response;
    QTimer m_SearchTimer;
    std::unique_ptr<cComm> m_Comm;
    std::unique_ptr<RequestEngine> m_Engine;
    LineSettings m_Settings;
    QPointer<cAutoComm> m_Search;
};
