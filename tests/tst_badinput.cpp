// Careless typing in the window's number fields: each text either gives a
// whole, correct frame or a message and nothing on the line, and leaves the
// rest of the window as it was.
#include "windowfixture.h"

#include "ccomm.h"
#include "framecodec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

const QString BadStation = QStringLiteral("站地址无效，请输入数字");
const QString BadNewAddress = QStringLiteral("站地址设置值无效，请输入 1 到 247 之间的数字");
const QString BadOffset = QStringLiteral("偏移值无效，请输入 -12.8 到 12.7 °C 之间的数字");

QString withCrc(const QString &request)
{
    return Module1::GetHEXString(Module1::FrameWithCRC(request));
}

// The request each field feeds: CH1 read (station), address write (new
// address), CH1 offset write (offset).
QString buttonFor(const QString &field)
{
    if (field == u"Slaveaddr")
        return QStringLiteral("Command41");
    if (field == u"fhGPRSaddr")
        return QStringLiteral("Command21");
    return QStringLiteral("Command10");
}

} // namespace

class tst_BadInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedText_data();
    void typedText();
    void numbersRoundTripInTheUsersLocale_data();
    void numbersRoundTripInTheUsersLocale();
};

void tst_BadInput::initTestCase()
{
    WindowFixture::UseTemporarySettings();
}

void tst_BadInput::typedText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The frame sent (without its CRC), or empty when the message is shown.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("message");

    const QString fullWidth = QStringLiteral("１２");
    const QString manyDigits(100000, u'9');
    const QString leadingZeros = QString(1000, u'0') + u'7';
    struct Field
    {
        const char *name;
        QString refused;
    };
    const Field fields[] = {{"Slaveaddr", BadStation}, {"fhGPRSaddr", BadNewAddress}, {"TM_User_revise", BadOffset}};
    const QList<std::pair<const char *, QString>> refusedEverywhere{
        {"empty", QString()},
        {"blank", QStringLiteral(" ")},
        {"letters", QStringLiteral("abc")},
        {"1e99", QStringLiteral("1e99")},
        {"2147483648", QStringLiteral("2147483648")},
        {"-2147483649", QStringLiteral("-2147483649")},
        {"hex", QStringLiteral("0x10")},
        {"full-width digits", fullWidth},
        {"100000 digits", manyDigits},
    };
    for (const Field &f : fields) {
        for (const auto &[tag, text] : refusedEverywhere)
            QTest::addRow("%s %s", f.name, tag) << f.name << text << QString() << f.refused;
    }

    // Station and new address round half to even; the offset is sent in
    // tenths.
    QTest::newRow("Slaveaddr 12.5") << "Slaveaddr" << "12.5" << "0C 03 00 28 00 01" << QString();
    QTest::newRow("fhGPRSaddr 12.5") << "fhGPRSaddr" << "12.5" << "01 06 00 1E 00 0C" << QString();
    QTest::newRow("TM_User_revise 12.5") << "TM_User_revise" << "12.5" << "00 06 02 F8 00 7D" << QString();
    // A number is a number however many zeros lead it.
    QTest::newRow("Slaveaddr leading zeros") << "Slaveaddr" << leadingZeros << "07 03 00 28 00 01" << QString();
    QTest::newRow("fhGPRSaddr leading zeros") << "fhGPRSaddr" << leadingZeros << "01 06 00 1E 00 07" << QString();
    QTest::newRow("TM_User_revise leading zeros") << "TM_User_revise" << leadingZeros << "00 06 02 F8 00 46" << QString();
    // Rounding that carries the address out of the 32-bit range refuses it.
    QTest::newRow("fhGPRSaddr 2147483647.5") << "fhGPRSaddr" << "2147483647.5" << QString() << BadNewAddress;
    QTest::newRow("fhGPRSaddr 2147483647.4") << "fhGPRSaddr" << "2147483647.4" << "01 06 00 1E FF FF" << QString();
}

void tst_BadInput::typedText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, request);
    QFETCH(QString, message);

    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.CHx->setCurrentIndex(0);
    // A request before, so that a refused one visibly changes nothing.
    f.Click(QStringLiteral("Command29"));
    QCOMPARE(f.TakeWritten().size(), 1);
    const std::int32_t pendingBefore = w.PendingCmd();
    const QString monitorBefore = w.MonitorText();
    const QString channel1Before = w.PT_T[0]->text();

    auto *edit = w.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setText(text);
    const QString typed = edit->text();
    f.Click(buttonFor(field));

    const QStringList written = f.TakeWritten();
    QCOMPARE(edit->text(), typed);
    if (message.isEmpty()) {
        // One whole frame: the request and its CRC, nothing cut short.
        QCOMPARE(written, QStringList{withCrc(request)});
        QVERIFY(f.Messages.empty());
        QVERIFY(w.MonitorText().startsWith(monitorBefore));
        QVERIFY(w.MonitorText().endsWith(withCrc(request) + QStringLiteral("\r\n")));
        return;
    }
    QVERIFY(written.isEmpty());
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QCOMPARE(f.Messages[0].Text, message);
    QCOMPARE(f.Messages[0].Title, QStringLiteral("HTX7520 调试软件"));
    QCOMPARE(f.Messages[0].Icon, QMessageBox::Information);
    QCOMPARE(w.PendingCmd(), pendingBefore);
    QCOMPARE(w.MonitorText(), monitorBefore);
    QCOMPARE(w.PT_T[0]->text(), channel1Before);
    QVERIFY(w.Comm()->PortOpen());
}

void tst_BadInput::numbersRoundTripInTheUsersLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("offset");
    QTest::newRow("C") << "C" << "-0.5" << "-1.5";
    // A comma for the decimal mark.
    QTest::newRow("German") << "de_DE" << "-0,5" << "-1,5";
    // Native digits, the Arabic decimal separator and a minus sign of its own
    // in the locale's own format: only the decimal mark is taken from it.
    QTest::newRow("Arabic (Egypt)") << "ar_EG" << QStringLiteral("-0٫5") << QStringLiteral("-1٫5");
    QTest::newRow("Persian") << "fa_IR" << QStringLiteral("-0٫5") << QStringLiteral("-1٫5");
}

// A value shown in a field can be sent back as it stands, whatever the
// user's number settings.
void tst_BadInput::numbersRoundTripInTheUsersLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, reading);
    QFETCH(QString, offset);
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.CHx->setCurrentIndex(0);
    f.AnswerNextWith(withCrc(QStringLiteral("01 03 02 FF FB")));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    f.AnswerNextWith(withCrc(QStringLiteral("01 03 02 FF F1")));
    f.Click(QStringLiteral("Command11"));
    QVERIFY(f.WaitForHandling());
    QLocale::setDefault(previous);
    QCOMPARE(w.PT_T[0]->text(), reading);
    QCOMPARE(w.TM_User_revise->text(), offset);

    QLocale::setDefault(QLocale(locale));
    f.TakeWritten();
    f.Click(QStringLiteral("Command10"));
    QLocale::setDefault(previous);
    QCOMPARE(f.TakeWritten(), QStringList{withCrc(QStringLiteral("00 06 02 F8 FF F1"))});
    QVERIFY(f.Messages.empty());
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
