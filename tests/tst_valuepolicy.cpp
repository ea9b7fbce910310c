// The value policy every front end asks: which values the module takes,
// which rates the PC can open, which writes change how a module is reached
// and which requests reach every module.
#include "modulelists.h"
#include "profilefile.h"
#include "valuepolicy.h"

#include <QtTest>

using Kind = ConfigurationField::Kind;
Q_DECLARE_METATYPE(Kind)

class tst_ValuePolicy : public QObject
{
    Q_OBJECT

private slots:
    void validValues_data();
    void validValues();
    void refusalNamesTheRange_data();
    void refusalNamesTheRange();
    void ratesThePcCanOpen();
    void reachAndEveryModule();
    void profileSaysWhatItCannotApply();
};

void tst_ValuePolicy::validValues_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");
    const auto row = [](const char *name, Kind kind, int value, bool valid) {
        QTest::newRow(name) << kind << value << valid;
    };
    // Station 0 is every module's, never one module's own; Modbus reserves
    // 248 and above.
    row("station 0", Kind::StationAddress, 0, false);
    row("station 1", Kind::StationAddress, 1, true);
    row("station 247", Kind::StationAddress, 247, true);
    row("station 248", Kind::StationAddress, 248, false);
    row("station 254", Kind::StationAddress, 254, false);
    // A signed byte of tenths.
    row("offset -12.9", Kind::Offset, -129, false);
    row("offset -12.8", Kind::Offset, -128, true);
    row("offset 12.7", Kind::Offset, 127, true);
    row("offset 12.8", Kind::Offset, 128, false);
    row("offset 100", Kind::Offset, 1000, false);
    // Codes 11 to 15 are gaps in the module's sensor table.
    row("input type 0 (PT100)", Kind::InputType, 0, true);
    row("input type 10 (G53)", Kind::InputType, 10, true);
    row("input type 11", Kind::InputType, 11, false);
    row("input type 15", Kind::InputType, 15, false);
    row("input type 16 (K)", Kind::InputType, 16, true);
    row("input type 23 (N)", Kind::InputType, 23, true);
    row("input type 24", Kind::InputType, 24, false);
    row("input type 255", Kind::InputType, 255, false);
    // The module holds 43000 even though the PC cannot open it.
    row("baud 43000", Kind::BaudRate, 43000, true);
    row("baud 14400", Kind::BaudRate, 14400, false);
    row("stop bits 2", Kind::StopBits, 2, true);
    row("stop bits past the list", Kind::StopBits, 3, false);
    row("parity even", Kind::Parity, 2, true);
    row("parity before the list", Kind::Parity, -1, false);
    row("hardware number 65535", Kind::HardwareNumber, 65535, true);
    row("hardware number 65536", Kind::HardwareNumber, 65536, false);
}

void tst_ValuePolicy::validValues()
{
    QFETCH(Kind, kind);
    QFETCH(int, value);
    QFETCH(bool, valid);
    QCOMPARE(ValuePolicy::IsValid(ConfigurationField(kind, 1), value), valid);
}

void tst_ValuePolicy::refusalNamesTheRange_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("offset") << Kind::Offset << 1000 << "CH3 偏移值: 100.0 °C 超出模块的范围 -12.8 到 12.7 °C";
    QTest::newRow("station") << Kind::StationAddress << 248 << "站地址: 248 超出模块的范围 1 到 247";
    QTest::newRow("input type") << Kind::InputType << 11
                                << "CH3 输入类型: 11 不是模块的可选值 (PT100 (0), PT1000 (1), PT10 (2), PT500 (3), "
                                   "PT800 (4), CU10 (5), CU50 (6), CU100 (7), BA1 (8), BA2 (9), G53 (10), K (16), J (17), "
                                   "R (18), S (19), T (20), E (21), B (22), N (23))";
}

void tst_ValuePolicy::refusalNamesTheRange()
{
    QFETCH(Kind, kind);
    QFETCH(int, value);
    QFETCH(QString, sentence);
    QCOMPARE(ValuePolicy::Refusal(ConfigurationField(kind, 3), value), sentence);
}

void tst_ValuePolicy::ratesThePcCanOpen()
{
    // The serial library has codes for every rate of the module but two.
    for (std::size_t index = 0; index < ModuleLists::BaudRates.size(); ++index) {
        const std::int32_t rate = ModuleLists::BaudRates[index];
        const bool unusable = rate == 43000 || rate == 56000;
        QVERIFY2(ValuePolicy::PcCanUseRate(rate) != unusable, qPrintable(QString::number(rate)));
        QCOMPARE(ValuePolicy::UsableBaudIndex(int(index)), unusable ? ModuleLists::Baud9600Index : int(index));
    }
    QVERIFY(!ValuePolicy::PcCanUseBaudIndex(-1));
    QVERIFY(!ValuePolicy::PcCanUseBaudIndex(int(ModuleLists::BaudRates.size())));
}

void tst_ValuePolicy::reachAndEveryModule()
{
    QSet<Kind> reach;
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (ValuePolicy::ChangesReach(field))
            reach.insert(field.Type());
    }
    QCOMPARE(reach, (QSet<Kind>{Kind::StationAddress, Kind::BaudRate, Kind::StopBits, Kind::Parity}));
    QVERIFY(ValuePolicy::ReachesEveryModule(0));
    QVERIFY(!ValuePolicy::ReachesEveryModule(1));
    // Requests go to station 0 or a module's own station.
    QVERIFY(ValuePolicy::IsAddressable(0));
    QVERIFY(ValuePolicy::IsAddressable(247));
    QVERIFY(!ValuePolicy::IsAddressable(248));
    QVERIFY(!ValuePolicy::IsAddressable(-1));
}

// A module set outside the policy (by the form, which sends what is typed)
// is saved whole, and the values the file then refuses to load are named.
void tst_ValuePolicy::profileSaysWhatItCannotApply()
{
    ModuleConfiguration module;
    module.Set({Kind::StationAddress}, 250);
    module.Set({Kind::BaudRate}, 43000);
    module.Set({Kind::Offset, 2}, 1000);
    module.Set({Kind::InputType, 4}, 11);
    module.Set({Kind::Offset, 5}, -128);
    const std::vector<ConfigurationField> refused = ProfileFile::FieldsNotApplicable(module);
    QCOMPARE(refused, (std::vector<ConfigurationField>{{Kind::StationAddress}, {Kind::InputType, 4}, {Kind::Offset, 2}}));
    QString error;
    QVERIFY(!ProfileFile::FromJson(ProfileFile::ToJson(module), &error));
    module.Set({Kind::StationAddress}, 247);
    module.Set({Kind::Offset, 2}, 127);
    module.Set({Kind::InputType, 4}, 16);
    QVERIFY(ProfileFile::FieldsNotApplicable(module).empty());
    QVERIFY2(ProfileFile::FromJson(ProfileFile::ToJson(module), &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_ValuePolicy)
#include "tst_valuepolicy.moc"
