/*
 * Reads command lines from a descriptor when the event loop reports it readable, runs each on the
 * simulated modules and prints one reply line. ReadLines cuts the input into lines, Execute
 * chooses the modules, and ExecuteFor chooses the handler. Each handler checks its arguments
 * before it touches the first module, so a refused command changes nothing. Replies are built from
 * the parsed values, with the scope in front.
 */
#include "controlinput.h"

#include "modulebus.h"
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

ControlInput::ControlInput(ModuleBus &bus, int fd, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_fd(fd)
{
    // A program started with its standard input closed has no commands.
    if (fd < 0 || ::fcntl(fd, F_GETFD) == -1)
        return;
    // Without a notifier nothing calls ReadLines, which relies on m_notifier being set; Execute
    // works either way.
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ControlInput::ReadLines);
}

void ControlInput::ReadLines()
{
    char block[ReadBlock];
    // One read for each activation: the notifier fires again while bytes are left, whereas a
    // second read here could block the event loop.
    const ssize_t n = ::read(m_fd, block, sizeof block);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so a notifier left on would fire without
        // pause. EINTR and EAGAIN pass, and the next activation tries again.
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(block, static_cast<qsizetype>(n));
    qsizetype end = 0;
    // A read may end inside a line or bring several. "noise 2 1" followed later by "5" and a
    // newline runs once, as "noise 2 15". Decoding waits for the whole line, so a multi-byte
    // character split between two reads stays intact.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            std::printf("%s\n", Execute(line).toLocal8Bit().constData());
    }
    if (m_pending.size() > MaxLine)
        m_pending.clear();
    // Standard output to a pipe is buffered in blocks; without the flush a program waiting for its
    // reply would not see it.
    std::fflush(stdout);
}

QString ControlInput::Execute(const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    // value() gives an empty string where a word is absent, so an empty line passed in directly
    // ends as an unknown command instead of reading past the list.
    if (words.value(0) == QLatin1String("module"))
        return ExecuteAtStation(words);
    Modules every;
    for (std::size_t i = 0; i < m_bus.Count(); ++i)
        every.push_back(&m_bus.Module(i));
    return ExecuteFor(words, every, QString());
}

QString ControlInput::ExecuteAtStation(const QStringList &words)
{
    bool isNumber = false;
    const int station = words.value(1).toInt(&isNumber);
    // The range is checked before the cast to 16 bits below, where an unchecked 65539 would turn
    // into station 3. A missing station word is not a number and ends here too.
    if (!isNumber || station < ModuleLineSettings::MinAddress || station > ModuleLineSettings::MaxAddress)
        return failed(QStringLiteral("bad station: %1").arg(words.value(1)));
    const Modules modules = m_bus.AtStation(static_cast<std::uint16_t>(station));
    if (modules.empty())
        return failed(QStringLiteral("no module at station %1").arg(station));
    // "module 3 noise 2 5" goes on as "noise 2 5" with the scope "module 3 ", which the
    // acknowledgement puts back in front. A second "module" inside the command is unknown there.
    return ExecuteFor(words.mid(2), modules, QStringLiteral("module %1 ").arg(station));
}

QString ControlInput::ExecuteFor(const QStringList &words, const Modules &modules, const QString &scope)
{
    // The word count is part of the match: "noise 2" or a command with a word too many falls
    // through to the unknown command reply.
    const QString command = words.value(0);
    if (command == QLatin1String("fault") && words.size() == 2)
        return SetFault(words[1], modules, scope);
    if (command == QLatin1String("open-sensor") && words.size() == 2)
        return SetSensor(words[1], true, modules, scope);
    if (command == QLatin1String("connect-sensor") && words.size() == 2)
        return SetSensor(words[1], false, modules, scope);
    if ((command == QLatin1String("temperature") || command == QLatin1String("hold")) && words.size() == 3)
        return SetTemperature(words, modules, scope);
    if (command == QLatin1String("noise") && words.size() == 3)
        return SetNoise(words, modules, scope);
    return failed(QStringLiteral("unknown command: %1").arg(words.join(u' ')));
}

QString ControlInput::SetFault(const QString &argument, const Modules &modules, const QString &scope)
{
    const std::optional<ModuleFaultSetting> fault = ModuleFaultSetting::Parse(argument);
    if (!fault)
        return failed(QStringLiteral("bad fault: %1").arg(argument));
    for (ModuleModel *module : modules)
        module->SetFault(*fault);
    // The reply shows the setting as it was parsed, not the text as typed.
    return ok(scope + QStringLiteral("fault %1").arg(fault->ToString()));
}

QString ControlInput::SetSensor(const QString &argument, bool open, const Modules &modules, const QString &scope)
{
    bool isNumber = false;
    const int channel = argument.toInt(&isNumber);
    if (!isNumber || !ModuleRegisterBank::IsValidChannel(channel))
        return failed(QStringLiteral("bad channel: %1").arg(argument));
    for (ModuleModel *module : modules)
        module->Registers().SetOpenSensor(channel, open);
    return ok(scope + QStringLiteral("%1 %2").arg(open ? "open-sensor" : "connect-sensor").arg(channel));
}

QString ControlInput::SetTemperature(const QStringList &words, const Modules &modules, const QString &scope)
{
    bool channelOk = false;
    bool valueOk = false;
    const int channel = words[1].toInt(&channelOk);
    // toShort refuses what does not fit 16 bits, so 40000 is an error and does not wrap to a
    // negative temperature.
    const short tenths = words[2].toShort(&valueOk);
    if (!channelOk || !valueOk || (channel != 0 && !ModuleRegisterBank::IsValidChannel(channel)))
        return failed(QStringLiteral("bad temperature: %1 %2").arg(words[1], words[2]));
    const bool hold = words[0] == QLatin1String("hold");
    // Channel 0 passed the check above as the cold junction, which has no hold. Let through, "hold
    // 0" would set it like a plain "temperature 0", as the loop tests the channel first.
    if (hold && channel == 0)
        return failed(QStringLiteral("bad channel: %1").arg(words[1]));
    for (ModuleModel *module : modules) {
        if (channel == 0)
            module->Registers().SetColdJunctionTemperature(tenths);
        else if (hold)
            module->Registers().HoldChannelTemperature(channel, tenths);
        else
            module->Registers().SetChannelTemperature(channel, tenths);
    }
    return ok(scope + QStringLiteral("%1 %2 %3").arg(words[0]).arg(channel).arg(tenths));
}

QString ControlInput::SetNoise(const QStringList &words, const Modules &modules, const QString &scope)
{
    bool channelOk = false;
    bool valueOk = false;
    const int channel = words[1].toInt(&channelOk);
    const short tenths = words[2].toShort(&valueOk);
    // The noise is a size that applies either way, so a negative one is refused.
    if (!channelOk || !valueOk || !ModuleRegisterBank::IsValidChannel(channel) || tenths < 0
        || tenths > ModuleRegisterBank::MaxNoise)
        return failed(QStringLiteral("bad noise: %1 %2").arg(words[1], words[2]));
    for (ModuleModel *module : modules)
        module->Registers().SetNoise(channel, tenths);
    return ok(scope + QStringLiteral("noise %1 %2").arg(channel).arg(tenths));
}
