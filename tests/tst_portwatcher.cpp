#include "portwatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Generous = 5000; // ms; waits end as soon as the event comes

using Phases = QList<QStringList>;

// Carries out one change in the stand-in for /dev: "+name" makes a device
// node (an empty file), "+dir/" a directory, "-name" removes either, and
// "link>target" makes a symbolic link, as udev makes serial/by-id links.
bool apply(QDir &dev, const QString &step)
{
    const qsizetype arrow = step.indexOf(QLatin1Char('>'));
    if (arrow > 0)
        return QFile::link(step.mid(arrow + 1), dev.filePath(step.left(arrow)));
    const QString name = step.mid(1);
    if (step.startsWith(QLatin1Char('-')))
        return QFileInfo(dev.filePath(name)).isDir() ? dev.rmdir(name) : dev.remove(name);
    if (name.endsWith(QLatin1Char('/')))
        return dev.mkpath(name);
    QFile node(dev.filePath(name));
    return node.open(QIODevice::WriteOnly);
}

} // namespace

class tst_PortWatcher : public QObject
{
    Q_OBJECT

private slots:
    void changesOfSerialDevices_data();
    void changesOfSerialDevices();
};

void tst_PortWatcher::changesOfSerialDevices_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Phases>("phases");
    QTest::addColumn<QList<bool>>("raised");

    QTest::newRow("adapter plugged in") << QStringList{"+ttyS0", "+sda"} << Phases{{"+ttyUSB0"}} << QList<bool>{true};
    QTest::newRow("adapter pulled out") << QStringList{"+ttyUSB0"} << Phases{{"-ttyUSB0"}} << QList<bool>{true};
    QTest::newRow("other devices come and go")
        << QStringList{"+ttyS0"} << Phases{{"+sdb", "+sdb1", "+hidraw0"}, {"-sdb1"}} << QList<bool>{false, false};
    QTest::newRow("in and out again within the settle time")
        << QStringList{} << Phases{{"+ttyACM0", "-ttyACM0"}} << QList<bool>{false};
    QTest::newRow("adapter with its links at once, then another")
        << QStringList{}
        << Phases{{"+ttyUSB0", "+serial/by-id/", "serial/by-id/usb-FTDI_FT232R_A1-if00-port0>../../ttyUSB0"},
                  {"+ttyUSB1", "serial/by-id/usb-FTDI_FT232R_B2-if00-port0>../../ttyUSB1"}}
        << QList<bool>{true, true};
    // Only the link directory changes: udev had not made the link yet when
    // the node came.
    QTest::newRow("link made after its adapter's node")
        << QStringList{"+ttyUSB0", "+serial/by-id/"} << Phases{{"serial/by-id/usb-FTDI_FT232R_A1-if00-port0>../../ttyUSB0"}}
        << QList<bool>{true};
    QTest::newRow("link directory gone with the last adapter and back with the next")
        << QStringList{"+ttyUSB0", "+serial/by-id/", "serial/by-id/usb-A-if00-port0>../../ttyUSB0"}
        << Phases{{"-serial/by-id/usb-A-if00-port0", "-serial/by-id", "-serial", "-ttyUSB0"},
                  {"+ttyUSB1", "+serial/by-id/"},
                  {"serial/by-id/usb-B-if00-port0>../../ttyUSB1"}}
        << QList<bool>{true, true, true};
}

// Each phase's changes are made at once, as a plug-in makes them; the test
// then waits for the watcher to settle and sees whether it told of a change.
void tst_PortWatcher::changesOfSerialDevices()
{
    QFETCH(QStringList, before);
    QFETCH(Phases, phases);
    QFETCH(QList<bool>, raised);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QDir dev(temporary.path());
    for (const QString &step : before)
        QVERIFY2(apply(dev, step), qPrintable(step));

    PortWatcher watcher(dev.path());
    QSignalSpy changed(&watcher, &PortWatcher::PortsChanged);
    auto *settle = watcher.findChild<QTimer *>();
    QVERIFY(settle);
    QSignalSpy settled(settle, &QTimer::timeout);

    qsizetype expected = 0;
    for (qsizetype i = 0; i < phases.size(); ++i) {
        for (const QString &step : phases[i])
            QVERIFY2(apply(dev, step), qPrintable(step));
        QVERIFY2(settled.wait(Generous), qPrintable(QStringLiteral("phase %1 went unseen").arg(i)));
        expected += raised[i] ? 1 : 0;
        QVERIFY2(changed.count() == expected, qPrintable(QStringLiteral("phase %1").arg(i)));
    }
}

QTEST_GUILESS_MAIN(tst_PortWatcher)
#include "tst_portwatcher.moc"
