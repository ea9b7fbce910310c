// htx7520-cli: the module's functions for scripts, a service engineer's
// shell and unattended test rigs, on the window's module layer.
#include "argumentparser.h"
#include "calibratecommand.h"
#include "console.h"
#include "exitstatus.h"
#include "language.h"
#include "logcommand.h"
#include "portscommand.h"
#include "profilecommands.h"
#include "scancommand.h"
#include "searchcommand.h"
#include "valuecommands.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

int run(const Invocation &invocation)
{
    static const std::map<QString, std::function<int(const Invocation &)>> commands{
        {QStringLiteral("ports"), &PortsCommand::Run},     {QStringLiteral("read"), &ValueCommands::Read},
        {QStringLiteral("get"), &ValueCommands::Get},      {QStringLiteral("set"), &ValueCommands::Set},
        {QStringLiteral("id"), &ValueCommands::Id},        {QStringLiteral("restart"), &ValueCommands::Restart},
        {QStringLiteral("profile"), &ProfileCommands::Run}, {QStringLiteral("scan"), &ScanCommand::Run},
        {QStringLiteral("search"), &SearchCommand::Run},   {QStringLiteral("log"), &LogCommand::Run},
        {QStringLiteral("calibrate"), &CalibrateCommand::Run},
    };
    return commands.at(invocation.Command)(invocation);
}

} // namespace

int main(int argc, char *argv[])
{
    // A run matches a few short words against a few patterns (a port's name,
    // an address): Qt's compiling of every pattern to machine code on its
    // first use costs a one-shot command more than it saves. Left to the
    // user when set.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    const std::unique_ptr<QCoreApplication> app = CalibrateCommand::Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("htx7520-cli"));
    // English is the command line's own language; a Chinese system gets its
    // messages in Chinese. What scripts parse (values, JSON, CSV) stays. The
    // module's messages are written once, in Chinese, and come in English
    // through the window's translation.
    if (Language::FromSystem(QLocale::system().uiLanguages()) == Language::Tongue::Chinese)
        Language::Install(app.get(), QStringLiteral("htx7520-cli_zh_CN"));
    else
        Language::Install(app.get(), QStringLiteral("htx7520_en"));

    const ArgumentParser::Result parsed = ArgumentParser::Parse(QCoreApplication::arguments());
    if (!parsed.Help.isEmpty()) {
        std::fputs(parsed.Help.toUtf8().constData(), stdout);
        return ExitStatus::Done;
    }
    if (!parsed.Parsed) {
        Console::Tell(parsed.Error + QCoreApplication::translate("main", " See htx7520-cli --help."));
        return ExitStatus::BadUsage;
    }
    return run(*parsed.Parsed);
}
