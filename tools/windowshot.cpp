// Renders the tool's windows to PNG files, for the documentation:
//   htx7520-windowshot main|shell|splash|network|readings OUTPUT.png
// in the language of the per-user settings, as the tool starts. The readings
// window shows a furnace warming up, fed as the sampler feeds it: ten
// minutes of samples, an open sensor for a while, limits, both markers and
// the cursor.
// Ports come from the system and HTX7520_PORTS as in the tool; messages that
// would block (no port found) are skipped.
#include "frmmain.h"
#include "frmsplash.h"
#include "languagesetting.h"
#include "mainshell.h"
#include "networkportdialog.h"
#include "readingschart.h"
#include "readingssampler.h"
#include "readingswindow.h"
#include "showmessage.h"
#include "songfont.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr int Station = 1;
constexpr int HardwareNumber = 13579;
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

std::unique_ptr<QWidget> readingsWindow()
{
    auto window = std::make_unique<ReadingsWindow>(nullptr);
    window->resize(1280, 800);
    window->show();
    ReadingsLimits limits;
    limits.Set({Station, 0}, {std::nullopt, HighLimitTenths});
    limits.Set({Station, 1}, {std::nullopt, HighLimitTenths});
    limits.Set({Station, ReadingsSample::ColdJunction}, {LowLimitTenths, std::nullopt});
    window->SetLimits(limits);
    emit window->Sampler()->Started(HardwareNumber);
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
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString which = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList windows{QStringLiteral("main"), QStringLiteral("shell"), QStringLiteral("splash"),
                              QStringLiteral("network"), QStringLiteral("readings")};
    if (!windows.contains(which)) {
        QTextStream(stderr) << "usage: htx7520-windowshot main|shell|splash|network|readings OUTPUT.png\n";
        return 2;
    }
    SongFont::InstallSubstitutions();
    LanguageSetting::Apply(&app);
    SetMessageSink([](const MessageRecord &) {});
    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("main")) {
        window = std::make_unique<frmMain>();
    } else if (which == QLatin1String("shell")) {
        window = std::make_unique<MainShell>();
    } else if (which == QLatin1String("readings")) {
        window = readingsWindow();
    } else if (which == QLatin1String("network")) {
        window = std::make_unique<NetworkPortDialog>();
    } else {
        auto splash = std::make_unique<frmSplash>([] { return nullptr; });
        splash->Timer1->stop();
        window = std::move(splash);
    }
    window->show();
    QCoreApplication::processEvents();
    if (!window->grab().save(QString::fromLocal8Bit(argv[2]))) {
        QTextStream(stderr) << "htx7520-windowshot: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
