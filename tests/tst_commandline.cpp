// The tool's command line: unattended readings with a log, and arguments
// that make no sense refused with a sentence.
#include "commandline.h"

#include <QProcess>
#include <QtTest>

using namespace std::chrono_literals;

// Parses argument lists into a CommandLine value and checks what each one leads to: readings to a
// log, saved logs to open, help, or an error sentence. Parse judges the arguments alone;
// TakeRememberedStation then fills in or refuses a missing station, and AnsweredWithoutWindows
// tells whether the program can end before it opens a window. Most cases call these in-process
// with the program's name as first element, while answeredWithoutDisplay starts the built tool and
// checks its exit code and output. The functions ending in _data supply the rows that their
// namesakes fetch.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void readingsWithLog();
    void savedLogsToOpen();
    void refused_data();
    void refused();
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
    void qtOptionsLeftToQt();
    void stationOfTheLastReadings();
};

void tst_CommandLine::readingsWithLog()
{
    const auto plain = CommandLine::Parse({QStringLiteral("htx7520")});
    QVERIFY(plain.Error.isEmpty() && !plain.Readings && !plain.HelpShown);

    // Options and values are separate elements here, where the next case joins them with "=". COM3
    // becomes port 3, and 0.25 seconds becomes 250 ms.
    const auto full = CommandLine::Parse({QStringLiteral("htx7520"), QStringLiteral("--log"), QStringLiteral("a.csv"),
                                          QStringLiteral("--port"), QStringLiteral("COM3"), QStringLiteral("--baud"),
                                          QStringLiteral("115200"), QStringLiteral("--station"), QStringLiteral("12"),
                                          QStringLiteral("--interval"), QStringLiteral("0.25")});
    QVERIFY2(full.Error.isEmpty(), qPrintable(full.Error));
    // QVERIFY leaves the function on failure, so the lines below never dereference an empty
    // Readings.
    QVERIFY(full.Readings);
    QCOMPARE(full.Readings->LogPath, QStringLiteral("a.csv"));
    QCOMPARE(full.Readings->Port, 3);
    QCOMPARE(full.Readings->Baud, 115200);
    QCOMPARE(full.Readings->Station, std::optional<std::int32_t>(12));
    QCOMPARE(full.Readings->Interval, std::optional<std::chrono::milliseconds>(250ms));

    const auto least = CommandLine::Parse({QStringLiteral("htx7520"), QStringLiteral("--log=b.csv"),
                                           QStringLiteral("--port=2"), QStringLiteral("--baud=9600")});
    QVERIFY2(least.Error.isEmpty(), qPrintable(least.Error));
    // What was not given stays empty instead of taking a default, so a later step can tell a
    // missing station from station 0.
    QVERIFY(!least.Readings->Station && !least.Readings->Interval);

    const auto line = CommandLine::Parse({QStringLiteral("htx7520"), QStringLiteral("--log=c.csv"),
                                          QStringLiteral("--port=2"), QStringLiteral("--baud=9600"),
                                          QStringLiteral("--station=17,3,200")});
    QVERIFY2(line.Error.isEmpty(), qPrintable(line.Error));
    QCOMPARE(line.Readings->Station, std::optional<std::int32_t>(17));
    // The list keeps the order given, 17, 3, 200, without sorting; Station is its first entry.
    QCOMPARE(line.Readings->Stations, (std::vector<std::int32_t>{17, 3, 200}));
}

void tst_CommandLine::savedLogsToOpen()
{
    const auto two = CommandLine::Parse({QStringLiteral("htx7520"), QStringLiteral("--open"), QStringLiteral("a.csv"),
                                         QStringLiteral("--open=b c.csv")});
    QVERIFY2(two.Error.isEmpty(), qPrintable(two.Error));
    // A repeated --open adds to the list instead of replacing the earlier file. The space in "b
    // c.csv" is kept, since the arguments arrive already split.
    QCOMPARE(two.SavedLogs, QStringList({QStringLiteral("a.csv"), QStringLiteral("b c.csv")}));
    QVERIFY(!two.Readings);
    const auto none = CommandLine::Parse({QStringLiteral("htx7520"), QStringLiteral("--open")});
    QVERIFY(none.Error.contains(QStringLiteral("open")));
    QVERIFY(CommandLine::HelpText().contains(QStringLiteral("--open <FILE>")));
}

// --log without --station logs at the station the window's readings ran at
// last; with none remembered it is refused rather than run at station 0,
// which every module answers at once. A station given stays.
void tst_CommandLine::stationOfTheLastReadings()
{
    const QStringList unnamed{QStringLiteral("htx7520"), QStringLiteral("--log=b.csv"), QStringLiteral("--port=2"),
                              QStringLiteral("--baud=9600")};
    // Parse accepts the missing station, as it cannot know what is remembered; the call after it
    // settles the matter.
    auto remembered = CommandLine::Parse(unnamed);
    remembered.TakeRememberedStation(5);
    QVERIFY(remembered.Error.isEmpty() && remembered.Readings);
    QCOMPARE(remembered.Readings->Station, std::optional<std::int32_t>(5));

    // An explicit 0 must win over the remembered 5, so the test for "given" has to be whether a
    // value is present, not whether it is nonzero.
    auto named = CommandLine::Parse(unnamed + QStringList{QStringLiteral("--station=0")});
    named.TakeRememberedStation(5);
    QCOMPARE(named.Readings->Station, std::optional<std::int32_t>(0));

    auto fresh = CommandLine::Parse(unnamed);
    fresh.TakeRememberedStation(std::nullopt);
    QVERIFY(!fresh.Readings);
    QVERIFY2(fresh.Error.startsWith(QStringLiteral("--log needs --station")), qPrintable(fresh.Error));
    // An error set after parsing counts as well: the refusal is told without opening a window.
    QVERIFY(fresh.AnsweredWithoutWindows(unnamed));
}

void tst_CommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // Both lists are valid in themselves, so in the rows that use both only the added option can
    // cause the refusal.
    const QStringList log{QStringLiteral("--log"), QStringLiteral("x.csv")};
    const QStringList line{QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--baud"),
                           QStringLiteral("9600")};
    QTest::newRow("no port") << log + QStringList{QStringLiteral("--baud"), QStringLiteral("9600")} << "--port";
    QTest::newRow("port not a number") << log + QStringList{QStringLiteral("--port"), QStringLiteral("ttyS0"),
                                                            QStringLiteral("--baud"), QStringLiteral("9600")}
                                       << "--port";
    QTest::newRow("rate not the module's") << log + QStringList{QStringLiteral("--port"), QStringLiteral("1"),
                                                                QStringLiteral("--baud"), QStringLiteral("14400")}
                                           << "--baud";
    // Station 0 is accepted on its own, as stationOfTheLastReadings shows, but not as a member of
    // a list.
    QTest::newRow("station 0 in a list") << log + line + QStringList{QStringLiteral("--station"), QStringLiteral("1,0")}
                                         << "--station";
    QTest::newRow("station too high") << log + line + QStringList{QStringLiteral("--station"), QStringLiteral("248")}
                                      << "--station";
    // 0.05 seconds is 50 ms, half the least interval of 0.1 seconds.
    QTest::newRow("interval too short") << log + line + QStringList{QStringLiteral("--interval"), QStringLiteral("0.05")}
                                        << "--interval";
    // A number conversion may accept "nan", and comparisons such as "below 0.1" or "above 3600"
    // are both false for it, so a range check made of those alone would let it through.
    QTest::newRow("interval not a number") << log + line + QStringList{QStringLiteral("--interval"), QStringLiteral("nan")}
                                           << "--interval";
    // Beyond any count of milliseconds, and beyond what a timer takes.
    QTest::newRow("interval 1e20 s") << log + line + QStringList{QStringLiteral("--interval"), QStringLiteral("1e20")}
                                     << "--interval: '1e20' is not a number of seconds from 0.1 to 3600.";
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a 32-bit int holds.
    QTest::newRow("interval 30 days") << log + line + QStringList{QStringLiteral("--interval"), QStringLiteral("2592000")}
                                      << "--interval: '2592000' is not a number of seconds from 0.1 to 3600.";
    // The error names the option that is missing, not the ones given.
    QTest::newRow("line options without a log") << line << "--log";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")} << "colour";
    QTest::newRow("stray argument") << QStringList{QStringLiteral("file.csv")} << "file.csv";
}

void tst_CommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const auto result = CommandLine::Parse(QStringList{QStringLiteral("htx7520")} + arguments);
    // A refusal must leave no Readings behind, even when the rest of the line was right, so no
    // caller can start logging from it.
    QVERIFY(!result.Readings);
    // Looking for a part of the text lets a row give just an option's name or a whole sentence.
    QVERIFY2(result.Error.contains(named), qPrintable(result.Error));
}

// The program itself, with no display to connect to: help, the version and
// refused arguments are answered all the same.
void tst_CommandLine::answeredWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << "--log <FILE>";
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << "htx7520 V1.0\n";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")} << 2 << "Unknown option 'colour'";
    QTest::newRow("log without a rate") << QStringList{QStringLiteral("--log=a.csv"), QStringLiteral("--port=1")} << 2
                                        << "--log needs --port and --baud.";
    QTest::newRow("log without a station, none remembered")
        << QStringList{QStringLiteral("--log=a.csv"), QStringLiteral("--port=1"), QStringLiteral("--baud=9600")} << 2
        << "--log needs --station";
}

void tst_CommandLine::answeredWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
#ifdef Q_OS_WIN
    QSKIP("Windows needs no display server.");
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both must go: either one left in place could lead the tool to a working display, and the
    // test would prove nothing.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // Fresh settings: nothing remembered from the developer's own window.
    QTemporaryDir home;
    // Both variables are redirected, because an inherited XDG_CONFIG_HOME would take precedence
    // over the .config folder under HOME. The row with no station remembered depends on this.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // The xcb platform cannot start without an X server, so a tool that created its window
    // application before answering would fail here. An inherited "offscreen" would hide that.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(HTX_TOOL_PATH), arguments);
    QVERIFY(tool.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    // Help and version belong on standard output, refusals with code 2 on standard error; text on
    // the wrong stream fails the row.
    const QString output = QString::fromLocal8Bit(exitCode == 0 ? tool.readAllStandardOutput() : tool.readAllStandardError());
    QVERIFY2(output.contains(printed), qPrintable(output));
}

void tst_CommandLine::qtOptionsLeftToQt()
{
    const QStringList withQtOption{QStringLiteral("htx7520"), QStringLiteral("-style"), QStringLiteral("fusion")};
    // The raw arguments are passed again beside the parsed result. A Qt option such as -style must
    // not end the program here, since the application object created later takes it.
    QVERIFY(!CommandLine::Parse(withQtOption).AnsweredWithoutWindows(withQtOption));
    const QStringList shortHelp{QStringLiteral("htx7520"), QStringLiteral("-h")};
    QVERIFY(CommandLine::Parse(shortHelp).AnsweredWithoutWindows(shortHelp));
    const QStringList plain{QStringLiteral("htx7520")};
    QVERIFY(!CommandLine::Parse(plain).AnsweredWithoutWindows(plain));
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
