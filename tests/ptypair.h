#pragma once

#include "ptymaster.h"

#include <QByteArray>
#include <QString>

// A pseudo-terminal that the tool sees as port 1: opens a PtyMaster and puts
// its slave path in front of HTX7520_PORTS for the lifetime of the object,
// restoring the variable afterwards.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsOpen() const { return m_master.IsOpen(); }
    QString ErrorString() const { return m_master.ErrorString(); }
    QString SlavePath() const { return m_slavePath; }
    PtyMaster &Master() { return m_master; }

    // What the master receives until `count` bytes are in or timeoutMs have
    // passed.
    ByteArray ReadMaster(std::size_t count, int timeoutMs);

private:
    PtyMaster m_master;
    QString m_slavePath;
    bool m_hadVariable = false;
    QByteArray m_savedVariable;
};
