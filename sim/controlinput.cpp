#include "controlinput.h"

#include "modulefault.h"
#include "modulemodel.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype ReadBlock = 1024;
// A line longer than this is not a command; it is dropped.
constexpr qsizetype MaxLine = 4096;

QString ok(const QString &what)
{
    return QStringLiteral("htx7520-sim: ok ") + what;
}

QString failed(const QString &what)
{
    return QStringLiteral("htx7520-sim: error ") + what;
}

} // namespace

ControlInput::ControlInput(ModuleModel &model, int fd, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_fd(fd)
{
    // A program started with its standard input closed has no commands.
    if (fd < 0 || ::fcntl(fd, F_GETFD) == -1)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ControlInput::ReadLines);
}

void ControlInput::ReadLines()
{
    char block[ReadBlock];
    const ssize_t n = ::read(m_fd, block, sizeof block);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(block, static_cast<qsizetype>(n));
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            std::printf("%s\n", Execute(line).toLocal8Bit().constData());
    }
    if (m_pending.size() > MaxLine)
        m_pending.clear();
    std::fflush(stdout);
}

QString ControlInput::Execute(const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == QLatin1String("fault") && words.size() == 2)
        return SetFault(words[1]);
    if (command == QLatin1String("open-sensor") && words.size() == 2)
        return SetSensor(words[1], true);
    if (command == QLatin1String("connect-sensor") && words.size() == 2)
        return SetSensor(words[1], false);
    if (command == QLatin1String("temperature") && words.size() == 3)
        return SetTemperature(words);
    return failed(QStringLiteral("unknown command: %1").arg(line));
}

QString ControlInput::SetFault(const QString &argument)
{
    const std::optional<ModuleFaultSetting> fault = ModuleFaultSetting::Parse(argument);
    if (!fault)
        return failed(QStringLiteral("bad fault: %1").arg(argument));
    m_model.SetFault(*fault);
    return ok(QStringLiteral("fault %1").arg(fault->ToString()));
}

QString ControlInput::SetSensor(const QString &argument, bool open)
{
    bool isNumber = false;
    const int channel = argument.toInt(&isNumber);
    if (!isNumber || !ModuleRegisterBank::IsValidChannel(channel))
        return failed(QStringLiteral("bad channel: %1").arg(argument));
    m_model.Registers().SetOpenSensor(channel, open);
    return ok(QStringLiteral("%1 %2").arg(open ? "open-sensor" : "connect-sensor").arg(channel));
}

QString ControlInput::SetTemperature(const QStringList &words)
{
    bool channelOk = false;
    bool valueOk = false;
    const int channel = words[1].toInt(&channelOk);
    const short tenths = words[2].toShort(&valueOk);
    if (!channelOk || !valueOk || (channel != 0 && !ModuleRegisterBank::IsValidChannel(channel)))
        return failed(QStringLiteral("bad temperature: %1 %2").arg(words[1], words[2]));
    if (channel == 0)
        m_model.Registers().SetColdJunctionTemperature(tenths);
    else
        m_model.Registers().SetChannelTemperature(channel, tenths);
    return ok(QStringLiteral("temperature %1 %2").arg(channel).arg(tenths));
}
