// Renders the tool's windows to PNG files, for the documentation:
//   htx7520-windowshot main|shell|splash|network|configuration|calibration|furnace OUTPUT.png
//   htx7520-windowshot readings STATIONS SECONDS OUTPUT.png
//   htx7520-windowshot log FILE OUTPUT.png
// in the language of the per-user settings, as the tool starts. "readings"
// opens COM1 at 9600 baud and reads the stations ("3,7") for SECONDS; "log"
// opens a saved readings log. "furnace" is the readings window fed as the
// sampler feeds it with a furnace warming up: ten minutes of samples, an
// open sensor for a while, limits, both markers and the cursor; the module
// at station 1 on COM1 at 9600 baud (the simulator) gives its hardware
// number, as the readings' start reads it.
// Ports come from the system and HTX7520_PORTS as in the tool; messages that
// would block (no port found) are skipped, questions answered yes.
// calibration runs a calibration of channels 1 to 4 of the module at
// station 1 on COM1 at 9600 baud (the simulator, its channels held at
// 25.0 °C) and shows the window at its end.
// configuration: COM1 opened at 9600, station 1 read, then its offsets and
// input types written to station 2 (two simulated modules on COM1).
#include "calibrationwindow.h"
#include "configurationwindow.h"
#include "confirmation.h"
#include "connectionpanel.h"
#include "frmmain.h"
#include "frmsplash.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "modulelink.h"
#include "networkportdialog.h"
#include "readingschart.h"
#include "readingssampler.h"
#include "readingswindow.h"
#include "showmessage.h"
#include "songfont.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int CalibratedChannels = 4;
constexpr std::chrono::minutes CalibrationLimit{2};
constexpr std::chrono::seconds StartLimit{10};
// The table's statistics come a quarter of a second after the last sample.
constexpr std::chrono::milliseconds StatisticsSettle{600};

// A finished calibration against the simulator, its offsets confirmed.
std::unique_ptr<QWidget> calibrationWindow(ModuleLink &link)
{
    link.ListPorts();
    if (!link.Open({1, LineSettings::DefaultBaud, 0, 0}))
        return nullptr;
    auto window = std::make_unique<CalibrationWindow>(link.Engine());
    for (int row = CalibratedChannels; row < CalibrationWindow::ChannelCount; ++row)
        window->channelChecks[row]->setChecked(false);
    window->technicianEdit->setText(QStringLiteral("Li Wei"));
    window->instrumentEdit->setText(QStringLiteral("Fluke 9142 SN B23412"));
    QObject::connect(window.get(), &CalibrationWindow::OffsetsComputed, window.get(),
                     [w = window.get()] { w->writeButton->click(); });
    QEventLoop loop;
    QObject::connect(window.get(), &CalibrationWindow::CalibrationEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(CalibrationLimit, &loop, &QEventLoop::quit);
    window->show();
    window->StartCalibration();
    loop.exec();
    return window;
}

// Waits for the window's read or apply to end.
void runToEnd(ConfigurationWindow *window, void (ConfigurationWindow::*start)())
{
    QEventLoop loop;
    QObject::connect(window, &ConfigurationWindow::OperationFinished, &loop, &QEventLoop::quit);
    (window->*start)();
    if (window->Busy())
        loop.exec();
}

// The configuration window after a read at station 1 and a write at
// station 2: the table shows the module written.
ConfigurationWindow *configurationAfterWrite(std::unique_ptr<MainShell> &shell)
{
    shell = std::make_unique<MainShell>();
    frmMain *form = shell->Form();
    form->Combt->setCurrentIndex(form->Combt->findText(QStringLiteral("9600")));
    form->cmdOpenPort->click();
    form->Slaveaddr->setText(QStringLiteral("1"));
    ConfigurationWindow *window = shell->ShowConfiguration();
    runToEnd(window, &ConfigurationWindow::ReadModule);
    form->Slaveaddr->setText(QStringLiteral("2"));
    runToEnd(window, &ConfigurationWindow::ApplyToModule);
    return window;
}

const QSize ReadingsShotSize{1100, 640};

bool save(QWidget *window, const QString &path)
{
    window->resize(ReadingsShotSize);
    QCoreApplication::processEvents();
    if (window->grab().save(path))
        return true;
    QTextStream(stderr) << "htx7520-windowshot: cannot write " << path << '\n';
    return false;
}

// The readings window after a while of readings on the simulator's line.
int shootReadings(const QString &stations, int seconds, const QString &path)
{
    MainShell shell;
    frmMain *form = shell.Form();
    form->ComboPort->setCurrentIndex(form->ComboPort->findText(QStringLiteral("COM1")));
    form->Combt->setCurrentIndex(form->Combt->findText(QStringLiteral("9600")));
    form->cmdOpenPort->click();
    ReadingsWindow *readings = shell.ShowReadings();
    readings->stationsEdit->setText(stations);
    readings->Start();
    QTimer::singleShot(seconds * 1000, &shell, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    readings->Pause();
    return save(readings, path) ? 0 : 1;
}

int shootLog(const QString &log, const QString &path)
{
    MainShell shell;
    QString error;
    ReadingsWindow *window = shell.OpenReadingsLog(log, &error);
    if (!window) {
        QTextStream(stderr) << "htx7520-windowshot: " << error << '\n';
        return 1;
    }
    return save(window, path) ? 0 : 1;
}

constexpr int Station = 1;
constexpr int Seconds = 600;
constexpr int OpenFrom = 240;
constexpr int OpenTo = 300;
constexpr int OpenChannel = 2;
constexpr std::int16_t HighLimitTenths = 1800;
constexpr std::int16_t LowLimitTenths = 200;

// Two channels heat towards 200 °C, the others stay near the room's.
std::int16_t tenthsAt(int channel, int second)
{
    const double room = 215 + 7 * channel + 4 * std::sin(second / 40.0 + channel);
    if (channel > 1)
        return static_cast<std::int16_t>(room);
    const double heat = (1950 - 150 * channel) * (1 - std::exp(-second / (180.0 + 60 * channel)));
    return static_cast<std::int16_t>(room + heat);
}

ReadingsSample sampleAt(const QDateTime &start, int second)
{
    ReadingsSample sample;
    sample.Time = start.addSecs(second);
    sample.Station = Station;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        sample.Tenths[value] = tenthsAt(value, second);
        sample.States[value] = ReadingsSample::ValueState::Measured;
    }
    if (second >= OpenFrom && second < OpenTo)
        sample.States[OpenChannel] = ReadingsSample::ValueState::OpenSensor;
    return sample;
}

void hover(ReadingsWindow &window, const QDateTime &time, Qt::KeyboardModifiers modifiers, bool click)
{
    QWidget *plot = window.Chart()->Plot();
    const QPoint at(static_cast<int>(window.Chart()->XOf(time)), plot->height() / 2);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, at, plot->mapToGlobal(at), button, button, modifiers);
        QCoreApplication::sendEvent(plot, &event);
    };
    send(QEvent::MouseMove, Qt::NoButton);
    if (click) {
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton);
    }
}

// The readings start as on a line, so that the sampler reads the module's
// hardware number, and pause before the first sample is asked for.
bool startedOnTheLine(ReadingsWindow &window)
{
    QEventLoop loop;
    bool started = false;
    QObject::connect(window.Sampler(), &ReadingsSampler::Started, &loop,
                     [&](std::optional<std::int32_t> hardwareNumber) {
                         window.Pause();
                         started = hardwareNumber.has_value();
                         loop.quit();
                     });
    QObject::connect(window.Sampler(), &ReadingsSampler::Stopped, &loop, &QEventLoop::quit);
    QTimer::singleShot(StartLimit, &loop, &QEventLoop::quit);
    window.stationsEdit->setText(QString::number(Station));
    window.Start();
    loop.exec();
    return started;
}

void letEventsRun(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<QWidget> furnaceWindow(ModuleLink &link)
{
    link.ListPorts();
    if (!link.Open({1, LineSettings::DefaultBaud, 0, 0}))
        return nullptr;
    auto window = std::make_unique<ReadingsWindow>(link.Engine());
    window->resize(1280, 800);
    window->show();
    if (!startedOnTheLine(*window))
        return nullptr;
    ReadingsLimits limits;
    limits.Set({Station, 0}, {std::nullopt, HighLimitTenths});
    limits.Set({Station, 1}, {std::nullopt, HighLimitTenths});
    limits.Set({Station, ReadingsSample::ColdJunction}, {LowLimitTenths, std::nullopt});
    window->SetLimits(limits);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-Seconds);
    for (int second = 0; second < Seconds; ++second)
        emit window->Sampler()->SampleTaken(sampleAt(start, second));
    // All ten minutes in view, as a wheel turned out shows them.
    window->Chart()->SetFollowing(false);
    window->Chart()->Plot()->xAxis->setRange(ReadingsChart::KeyOf(start), ReadingsChart::KeyOf(start.addSecs(Seconds)));
    window->Chart()->Plot()->replot();
    QCoreApplication::processEvents();
    hover(*window, start.addSecs(Seconds / 4), Qt::ControlModifier, true);
    hover(*window, start.addSecs(Seconds * 3 / 4), Qt::ControlModifier, true);
    hover(*window, start.addSecs(Seconds / 2), Qt::NoModifier, false);
    letEventsRun(StatisticsSettle);
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SongFont::InstallSubstitutions();
    LanguageSetting::Apply(&app);
    SetMessageSink([](const MessageRecord &) {});
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("readings"))
        return shootReadings(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                             QString::fromLocal8Bit(argv[4]));
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("log"))
        return shootLog(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const QString which = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList windows{QStringLiteral("main"), QStringLiteral("shell"), QStringLiteral("splash"),
                              QStringLiteral("network"), QStringLiteral("configuration"),
                              QStringLiteral("calibration"), QStringLiteral("furnace")};
    if (!windows.contains(which)) {
        QTextStream(stderr) << "usage: htx7520-windowshot main|shell|splash|network|configuration|calibration|furnace OUTPUT.png\n"
                               "       htx7520-windowshot readings STATIONS SECONDS OUTPUT.png\n"
                               "       htx7520-windowshot log FILE OUTPUT.png\n";
        return 2;
    }
    SetConfirmationSink([](const QString &) { return true; });
    std::unique_ptr<MainShell> shell;
    std::unique_ptr<QWidget> window;
    // A window the shell owns.
    QWidget *shown = nullptr;
    ModuleLink link;
    if (which == QLatin1String("calibration")) {
        window = calibrationWindow(link);
        if (!window) {
            QTextStream(stderr) << "htx7520-windowshot: COM1 does not open\n";
            return 1;
        }
    } else if (which == QLatin1String("main")) {
        window = std::make_unique<frmMain>();
    } else if (which == QLatin1String("shell")) {
        window = std::make_unique<MainShell>();
    } else if (which == QLatin1String("furnace")) {
        window = furnaceWindow(link);
        if (!window) {
            QTextStream(stderr) << "htx7520-windowshot: no module with a hardware number at station 1 on COM1\n";
            return 1;
        }
    } else if (which == QLatin1String("network")) {
        auto dialog = std::make_unique<NetworkPortDialog>();
        dialog->SetRememberedPorts(ConnectionPanel::RememberedNetworkPorts());
        window = std::move(dialog);
    } else if (which == QLatin1String("configuration")) {
        shown = configurationAfterWrite(shell);
    } else {
        auto splash = std::make_unique<frmSplash>([] { return nullptr; });
        splash->Timer1->stop();
        window = std::move(splash);
    }
    if (!shown)
        shown = window.get();
    shown->show();
    QCoreApplication::processEvents();
    if (!shown->grab().save(QString::fromLocal8Bit(argv[2]))) {
        QTextStream(stderr) << "htx7520-windowshot: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
