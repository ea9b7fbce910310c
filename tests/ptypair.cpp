/*
 * Puts a pseudo-terminal's slave path ahead of the ports already named in the environment, and
 * collects what arrives at the master end.
 */
#include "ptypair.h"

#include "portmap.h"

#include <QDeadlineTimer>

PtyPair::PtyPair()
{
    // qgetenv returns an empty array for an unset variable as well as an empty one; the flag lets
    // the destructor restore either.
    m_hadVariable = qEnvironmentVariableIsSet(PortMap::EnvVar);
    m_savedVariable = qgetenv(PortMap::EnvVar);
    if (!m_master.Open())
        return;
    m_slavePath = m_master.SlavePath();
    QByteArray value = m_slavePath.toLocal8Bit();
    if (!m_savedVariable.isEmpty())
        value += ',' + m_savedVariable;
    qputenv(PortMap::EnvVar, value);
}

PtyPair::~PtyPair()
{
    if (m_hadVariable)
        qputenv(PortMap::EnvVar, m_savedVariable);
    else
        qunsetenv(PortMap::EnvVar);
}

ByteArray PtyPair::ReadMaster(std::size_t count, int timeoutMs)
{
    ByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
        // Waits only for what is left of the single deadline, so trickling bytes cannot extend it.
        if (m_master.WaitReadable(static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        const ByteArray more = m_master.ReadAvailable();
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}
