/*
 * Starts Xvfb as a child process and learns its display number through a pipe. Start hands the
 * pipe's write end to the child as its standard output, and ReadDisplay waits on the read end
 * until a whole line has come. Both ends are closed again on success and on failure.
 */
#include "xvfbserver.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto StartLimit = 10s;
const QString Program = QStringLiteral("Xvfb");
// Larger than the splash, at the colour depth of a desktop.
const QString ScreenGeometry = QStringLiteral("1280x1024x24");
// -displayfd: the server picks the first free display number and writes it,
// with a line end, to this descriptor once it accepts connections.
const QString DisplayDescriptor = QStringLiteral("1");

} // namespace

bool XvfbServer::Start(QString &error)
{
    int numberPipe[2];
    if (::pipe2(numberPipe, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QStringList command{Program,
                              QStringLiteral("-displayfd"), DisplayDescriptor,
                              QStringLiteral("-screen"), QStringLiteral("0"), ScreenGeometry,
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    // Our copy of the write end is closed right after this. While it stayed open, a server that
    // died would never give end of file, and ReadDisplay would wait out the whole limit.
    const bool started = m_server.Start(command, QProcessEnvironment::systemEnvironment().toStringList(), error,
                                        numberPipe[1]);
    ::close(numberPipe[1]);
    const bool ready = started && ReadDisplay(numberPipe[0], error);
    ::close(numberPipe[0]);
    return ready;
}

bool XvfbServer::ReadDisplay(int input, QString &error)
{
    QByteArray text;
    const QDeadlineTimer deadline(StartLimit);
    // The line may arrive in pieces, so text grows until the line end is there: "9" and then
    // "99\n" give ":999".
    while (!text.contains('\n')) {
        pollfd p{input, POLLIN, 0};
        // Each poll gets only the time that is left, so several short reads together still keep to
        // StartLimit.
        if (deadline.hasExpired() || ::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) {
            error = QStringLiteral("Xvfb did not accept connections within %1 s").arg(StartLimit.count());
            return false;
        }
        char block[32];
        const ssize_t n = ::read(input, block, sizeof block);
        if (n <= 0) {
            error = QStringLiteral("Xvfb ended before accepting connections (its messages are above)");
            return false;
        }
        text.append(block, n);
    }
    bool number = false;
    const int display = text.trimmed().toInt(&number);
    if (!number) {
        error = QStringLiteral("Xvfb gave no display number: '%1'").arg(QString::fromLocal8Bit(text));
        return false;
    }
    m_display = QStringLiteral(":%1").arg(display);
    return true;
}
