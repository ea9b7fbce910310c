#pragma once

#include "cautocomm.h"
#include "ccomm.h"
#include "devicefunctions.h"
#include "framecodec.h"
#include "pcomm.h"
#include "portmap.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

// The port search on its own channel, with a network port named in
// HTX7520_PORTS, so that it is among the ports the search tries (Port()).
// Device paths that open nowhere may be named before it, to number it after
// COM16.
class NetworkSearch
{
public:
    explicit NetworkSearch(const QString &path, int pathsBefore = 0)
    {
        QStringList named;
        for (int i = 0; i < pathsBefore; ++i)
            named << QStringLiteral("/nonexistent/htx7520-port-%1").arg(i);
        named << path;
        qputenv(PortMap::EnvVar, named.join(QLatin1Char(',')).toLocal8Bit());
        Comm.InitObject(&m_poll);
        std::vector<std::int32_t> ports;
        Comm.GetComPortList(ports);
        m_port = PComm::AddPort(path);
    }
    ~NetworkSearch() { qunsetenv(PortMap::EnvVar); }
    NetworkSearch(const NetworkSearch &) = delete;
    NetworkSearch &operator=(const NetworkSearch &) = delete;

    int Port() const { return m_port; }
    // With the module's own probe.
    void Start()
    {
        Search.InitComm(&Comm, &m_searchTimer, Module1::FrameWithCRC(DeviceFunctions::SearchProbeText()));
        Search.StartAutoDetect();
    }

    cComm Comm;
    cAutoComm Search;

private:
    QTimer m_poll;
    QTimer m_searchTimer;
    int m_port = 0;
};
