// The module's functions through the real window: what each button puts on
// the line, and what each answer leaves in the fields and lists.
#include "windowfixture.h"

#include "stalemarks.h"

#include "ccomm.h"
#include "devicefunctions.h"
#include "framecodec.h"
#include "monitorview.h"
#include "readingssample.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace {

// Stands for a list whose current index is -1, so an expected value can tell "nothing selected"
// apart from an entry's text.
const QString NoSelection = QStringLiteral("<none>");
// Not an object name but a marker that controlValue tests before it looks for a widget; it asks
// for the ten channel fields in one string.
const QString AllChannels = QStringLiteral("PT_T*");

// Rows give a frame without its checksum; this adds it and prints the bytes back as spaced hex.
// "01 03 00 28 00 01" becomes "01 03 00 28 00 01 04 02". The expected checksum thus comes from the
// module's own code, so the tests that spell out whole frames are what pin the checksum bytes
// themselves.
QString withCrc(const QString &request)
{
    return Module1::GetHEXString(Module1::FrameWithCRC(request));
}

// A line edit's text, a list's entry, or all ten channel fields joined.
QString controlValue(frmMain &w, const QString &name)
{
    // This has to come before the lookups, because no single widget stands behind the marker. A
    // bar separates the texts, so a blank field still holds its place in the comparison.
    if (name == AllChannels) {
        QStringList texts;
        for (QLineEdit *field : w.PT_T)
            texts << field->text();
        return texts.join(u'|');
    }
    if (auto *edit = w.findChild<QLineEdit *>(name))
        return edit->text();
    // An index below zero has no entry text, so it is turned into the marker here instead of an
    // empty string that would say nothing in a failed comparison.
    if (auto *list = w.findChild<QComboBox *>(name))
        return list->currentIndex() < 0 ? NoSelection : list->currentText();
    // A mistyped name ends up in the failed comparison with the name in it, rather than in a null
    // pointer being used.
    return QStringLiteral("<no control %1>").arg(name);
}

// Puts a value into a text box, or selects an entry of a list (-1 clears it).
void setControl(frmMain &w, const QString &name, const QString &value)
{
    // Rows that need no extra control pass an empty name; returning here keeps findChild from
    // being asked for a widget without a name.
    if (name.isEmpty())
        return;
    // For a list the value is the entry's position, not its text: "5" selects the sixth entry and
    // "-1" leaves none selected.
    if (auto *edit = w.findChild<QLineEdit *>(name))
        edit->setText(value);
    else if (auto *list = w.findChild<QComboBox *>(name))
        list->setCurrentIndex(value.toInt());
}

} // namespace

// Drives the real window over a faked line and a clock the tests advance themselves. Qt Test runs
// initTestCase first and feeds a slot from the _data slot of the same name. The tests build their
// own WindowFixture, so they share no window, port or messages, and a new test must set up the
// station, channel and fields it depends on.
class tst_DeviceFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void answers_data();
    void answers();
    void requestWithPortClosed_data();
    void requestWithPortClosed();
    void sendAndReceiveAreLogged();
    void droppedAnswersLeaveNoTrace_data();
    void droppedAnswersLeaveNoTrace();
    void lateDuplicateIsNotTakenAgain();
    void adapterEchoIsRemoved();
    void answerToAnEarlierRequestIsNotShown();
    void nextRequestDuringTheDelay();
    void refusedOrUnansweredWrite_data();
    void refusedOrUnansweredWrite();
    void unansweredReadGreysEarlierValues();
    void sampleLackingValuesLeavesThemBlank();
    void clearLeavesOneSpace();
    void baudListGuard_data();
    void baudListGuard();
    void addressWriteKeepsStation();
    void monitorKeepsNewestLines();
};

void tst_DeviceFunctions::initTestCase()
{
    // Done once before the first test, and so before a test builds a window; a window built
    // earlier would not be covered by it.
    WindowFixture::UseTemporarySettings();
}

void tst_DeviceFunctions::requests_data()
{
    // The columns must stay in the order in which the row helper streams its values, and the types
    // must match those fetched in requests(). "request" is the frame without checksum, "pending"
    // the value of PendingCmd() after the click.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("message");

    // An empty message means the request must go out; a message means nothing may be written. The
    // station is read as UTF-8 because one row holds a full-width digit, which Latin-1 would break
    // into several characters.
    auto row = [](const char *tag, const char *button, const char *station, const char *control, const QString &value,
                  int channel, const char *request, int pending, const QString &message = {}) {
        QTest::newRow(tag) << QString::fromLatin1(button) << QString::fromUtf8(station) << QString::fromLatin1(control)
                           << value << channel << QString::fromLatin1(request) << pending << message;
    };
    const QString badStation = QStringLiteral("站地址无效，请输入数字");
    // The form sends any number, but asks for the module's range.
    const QString badAddress = QStringLiteral("站地址设置值无效，请输入 1 到 247 之间的数字");
    const QString badOffset = QStringLiteral("偏移值无效，请输入 -12.8 到 12.7 °C 之间的数字");
    const QString selectFirst = QStringLiteral("请先选择\r\n");

    // Temperatures.
    row("CH1", "Command41", "1", "", {}, -1, "01 03 00 28 00 01", 22);
    row("CH2", "Command43", "1", "", {}, -1, "01 03 00 29 00 01", 23);
    row("CH3", "Command2", "1", "", {}, -1, "01 03 00 2A 00 01", 24);
    row("CH4", "Command3", "1", "", {}, -1, "01 03 00 2B 00 01", 25);
    // CH5 goes on at 27 because 26 belongs to the read of all ten channels. The pending number
    // therefore cannot be worked out as 22 plus the channel's position past CH4, while the
    // register can: 28 hex plus 4 is 2C.
    row("CH5", "Command8", "1", "", {}, -1, "01 03 00 2C 00 01", 27);
    row("CH6", "Command9", "1", "", {}, -1, "01 03 00 2D 00 01", 28);
    row("CH7", "Command12", "1", "", {}, -1, "01 03 00 2E 00 01", 29);
    row("CH8", "Command13", "1", "", {}, -1, "01 03 00 2F 00 01", 30);
    row("CH9", "Command14", "1", "", {}, -1, "01 03 00 30 00 01", 31);
    row("CH10", "Command15", "1", "", {}, -1, "01 03 00 31 00 01", 32);
    // One request for 0A hex, ten registers, starting at CH1's register 28; the last one is CH10's
    // 31.
    row("read all", "Command45", "1", "", {}, -1, "01 03 00 28 00 0A", 26);
    row("cold junction", "Command37", "1", "", {}, -1, "01 03 00 20 00 01", 18);
    // The station prefix is the low byte of the address, whatever it holds.
    row("station 300 wraps", "Command41", "300", "", {}, -1, "2C 03 00 28 00 01", 22);
    row("station -1", "Command41", "-1", "", {}, -1, "FF 03 00 28 00 01", 22);
    // The largest signed 32-bit number is still taken, and its low byte is FF. One more is refused
    // further down, so the two rows mark both sides of the limit.
    row("station 2147483647", "Command41", "2147483647", "", {}, -1, "FF 03 00 28 00 01", 22);
    row("station with spaces", "Command41", " 7 ", "", {}, -1, "07 03 00 28 00 01", 22);
    // A refused station stops the request before it is recorded: nothing is written and the
    // pending number stays 0.
    row("station empty", "Command41", "", "", {}, -1, "", 0, badStation);
    row("station not a number", "Command45", "abc", "", {}, -1, "", 0, badStation);
    // A station that is no whole number is rounded half to even, as the new
    // station address is.
    row("station 12.5 rounds even", "Command41", "12.5", "", {}, -1, "0C 03 00 28 00 01", 22);
    // Both halves are needed to pin the rule. 12.5 goes down to 12 (0C) and 13.5 up to 14 (0E);
    // rounding halves upward would pass this row but turn 12.5 into 13.
    row("station 13.5 rounds even", "Command41", "13.5", "", {}, -1, "0E 03 00 28 00 01", 22);
    row("station too large", "Command41", "2147483648", "", {}, -1, "", 0, badStation);
    row("station too small", "Command41", "-2147483649", "", {}, -1, "", 0, badStation);
    row("station hex", "Command41", "0x10", "", {}, -1, "", 0, badStation);
    // The full-width digit reads as a 1 to the eye but is a different character, and it is refused
    // like other text.
    row("station full-width", "Command41", "１", "", {}, -1, "", 0, badStation);
    // Module communication settings.
    row("read address", "Command20", "1", "", {}, -1, "01 03 00 1E 00 01", 13);
    // In the rows that write a setting the pending number is 0: the answer brings no value that a
    // field would have to show.
    row("write address 5", "Command21", "1", "fhGPRSaddr", "5", -1, "01 06 00 1E 00 05", 0);
    // The new address keeps both bytes, 300 being 012C hex, unlike the station prefix, which keeps
    // the low byte alone.
    row("write address 300", "Command21", "1", "fhGPRSaddr", "300", -1, "01 06 00 1E 01 2C", 0);
    row("write address rounds half even", "Command21", "1", "fhGPRSaddr", "12.5", -1, "01 06 00 1E 00 0C", 0);
    // A negative address goes out as its low byte with a zero high byte, 00 FF, and not as the
    // sixteen-bit FF FF.
    row("write address -1", "Command21", "1", "fhGPRSaddr", "-1", -1, "01 06 00 1E 00 FF", 0);
    row("write address blank", "Command21", "1", "fhGPRSaddr", " ", -1, "", 0, badAddress);
    row("write address 1e99", "Command21", "1", "fhGPRSaddr", "1e99", -1, "", 0, badAddress);
    row("read baud", "Command7", "1", "", {}, -1, "01 03 00 1F 00 01", 10);
    // The register takes the entry's position in the list, not the rate: 9600 is entry 5, so 00 05
    // is sent.
    row("write baud 9600", "Command6", "1", "bt", "5", -1, "01 06 00 1F 00 05", 0);
    // Choosing entry 9 moves the list back to entry 5 before the button is clicked, so the write
    // sends 5. baudListGuard tests that step by itself.
    row("write baud 56000 is 9600", "Command6", "1", "bt", "9", -1, "01 06 00 1F 00 05", 0);
    row("write baud unselected", "Command6", "1", "bt", "-1", -1, "", 0, selectFirst);
    row("read stop bits", "Command65", "2", "", {}, -1, "02 03 00 22 00 01", 34);
    row("write stop bits 2.0", "Command64", "1", "usart_stop", "2", -1, "01 06 00 22 00 02", 0);
    row("write stop bits unselected", "Command64", "1", "usart_stop", "-1", -1, "", 0, selectFirst);
    row("read parity", "Command55", "1", "", {}, -1, "01 03 00 23 00 01", 35);
    row("write parity odd", "Command60", "1", "usart_PS", "1", -1, "01 06 00 23 00 01", 0);
    row("write parity unselected", "Command60", "1", "usart_PS", "-1", -1, "", 0, selectFirst);
    // Calibration, identity and restart.
    row("read offset CH10", "Command11", "1", "", {}, 9, "01 03 03 01 00 01", 9);
    // The register is 02F8 hex plus the zero-based channel. CH1 gives 02F8, and CH10 in the row
    // above gives 02F8 + 9 = 0301.
    row("read offset CH1", "Command11", "1", "", {}, 0, "01 03 02 F8 00 01", 9);
    row("read offset no channel", "Command11", "1", "", {}, -1, "", 0, QStringLiteral("请先选择通道"));
    // The station box holds 5, yet the frame starts with 00: offset writes do not use the box. The
    // offset travels in tenths, so 1.2 becomes 12, or 0C hex.
    row("write offset CH1 1.2 at station 0", "Command10", "5", "TM_User_revise", "1.2", 0, "00 06 02 F8 00 0C", 0);
    row("write offset CH9 0", "Command10", "1", "TM_User_revise", "0", 8, "00 06 03 00 00 00", 0);
    // Negative offsets are sent as sixteen-bit two's complement: -0.5 is -5 tenths, which is FFFB.
    row("write offset -0.5", "Command10", "1", "TM_User_revise", "-0.5", 0, "00 06 02 F8 FF FB", 0);
    row("write offset 0.25 rounds even", "Command10", "1", "TM_User_revise", "0.25", 0, "00 06 02 F8 00 02", 0);
    // The tenths are rounded half to even. 0.35 is 3.5 tenths and goes up to 4, while 0.25 above
    // is 2.5 tenths and goes down to 2.
    row("write offset 0.35 rounds even", "Command10", "1", "TM_User_revise", "0.35", 0, "00 06 02 F8 00 04", 0);
    row("write offset -12.8", "Command10", "1", "TM_User_revise", "-12.8", 0, "00 06 02 F8 FF 80", 0);
    row("write offset 100", "Command10", "1", "TM_User_revise", "100", 0, "00 06 02 F8 03 E8", 0);
    // 32767 tenths is the most a signed sixteen-bit register holds, so this is still sent. 3276.8
    // would be 32768 and is refused below. The narrower range named in the message is not what
    // decides.
    row("write offset 3276.7", "Command10", "1", "TM_User_revise", "3276.7", 0, "00 06 02 F8 7F FF", 0);
    // The text ends in a line break here and does not for the offset read; the comparison is
    // exact, so the two must stay different.
    row("write offset no channel", "Command10", "1", "TM_User_revise", "1", -1, "", 0, QStringLiteral("请先选择通道\r\n"));
    row("write offset 3276.8", "Command10", "1", "TM_User_revise", "3276.8", 0, "", 0, badOffset);
    row("write offset empty", "Command10", "1", "TM_User_revise", "", 0, "", 0, badOffset);
    row("write offset abc", "Command10", "1", "TM_User_revise", "abc", 0, "", 0, badOffset);
    row("read hardware number", "Command29", "1", "", {}, -1, "01 03 00 21 00 01", 8);
    row("restart", "Command38", "1", "", {}, -1, "01 06 00 25 55 AA", 0);
    row("read input type CH1", "Command30", "1", "", {}, 0, "01 03 00 DC 00 01", 7);
    row("read input type no channel", "Command30", "1", "", {}, -1, "01 03 00 DB 00 01", 7);
    // The list position and the module's code differ: J is entry 12 but is sent as 11 hex. The
    // register is DC hex plus the zero-based channel, which gives DD for CH2.
    row("write input type J on CH2", "Command31", "1", "IN_Type", "12", 1, "01 06 00 DD 00 11", 0);
    row("write input type unselected", "Command31", "1", "IN_Type", "-1", 1, "", 0, selectFirst);
}

void tst_DeviceFunctions::requests()
{
    QFETCH(QString, button);
    QFETCH(QString, station);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(int, channel);
    QFETCH(QString, request);
    QFETCH(int, pending);
    QFETCH(QString, message);

    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    // The boxes must be filled before the click, since the handler builds the frame while the
    // click is being handled.
    w.Slaveaddr->setText(station);
    w.CHx->setCurrentIndex(channel);
    setControl(w, control, value);
    f.Click(button);

    if (message.isEmpty()) {
        // Comparing whole lists proves that exactly one frame went out. The clock is not advanced
        // first, so the frame must be written during the click itself.
        QCOMPARE(f.TakeWritten(), QStringList{withCrc(request)});
        QVERIFY(f.Messages.empty());
    } else {
        QVERIFY(f.TakeWritten().isEmpty());
        // The count is checked before the first message is used: QCOMPARE leaves the test on
        // failure, so an empty list is not indexed.
        QCOMPARE(f.Messages.size(), std::size_t{1});
        QCOMPARE(f.Messages[0].Text, message);
        QCOMPARE(f.Messages[0].Title, QStringLiteral("HTX7520 调试软件"));
    }
    QCOMPARE(w.PendingCmd(), pending);
}

void tst_DeviceFunctions::answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("note");

    auto row = [](const char *tag, const char *button, int channel, const char *answer, const QString &control,
                  const QString &expected, const QString &note = {}) {
        // The checksum is added to exceptions and shortened answers too, so these rows get past
        // the checksum test and are judged on their content.
        QTest::newRow(tag) << QString::fromLatin1(button) << channel << withCrc(QString::fromLatin1(answer)) << control
                           << expected << note;
    };
    // What the monitor says after an answer it did not take.
    const QString illegalAddress = QStringLiteral("模块拒绝: 模块没有该寄存器，或该寄存器只读");
    const QString wrongCount = QStringLiteral("应答的数据长度与请求不符，未采用");
    // Nine blank fields joined by bars. Rows put " |" in front to make the ten that controlValue
    // returns when no channel shows a value.
    const QString blanks9 = QStringLiteral(" | | | | | | | | ");
    // Temperatures, in tenths with one decimal.
    row("CH1 25.0", "Command41", -1, "01 03 02 00 FA", "PT_T1", "25.0");
    row("CH1 -5.0", "Command41", -1, "01 03 02 FF CE", "PT_T1", "-5.0");
    // FFFB is -5 tenths. The whole part is zero, so the minus sign would be lost if whole and
    // decimal digits were formatted separately.
    row("CH1 -0.5", "Command41", -1, "01 03 02 FF FB", "PT_T1", "-0.5");
    row("CH1 0.0", "Command41", -1, "01 03 02 00 00", "PT_T1", "0.0");
    // F800 hex, -2048 as a signed number, marks an open sensor and is shown as a word. The next
    // value up, F801, is an ordinary reading of -204.7, which the CH5 row checks.
    row("CH3 open sensor", "Command2", -1, "01 03 02 F8 00", "PT_T3", QStringLiteral("错误"));
    row("CH10 123.4", "Command15", -1, "01 03 02 04 D2", "PT_T10", "123.4");
    row("CH5 -204.7", "Command8", -1, "01 03 02 F8 01", "PT_T5", "-204.7");
    row("cold junction", "Command37", -1, "01 03 02 00 FA", "device_Temp", "25.0");
    // 14 hex is twenty data bytes, two for each of ten registers. The open-sensor value sits in
    // the middle to show that it affects its own field and shifts none of the others.
    row("read all", "Command45", -1,
        "01 03 14 00 FA 00 FB 00 FC FF FB F8 00 00 00 04 D2 F8 01 00 01 7F FF", AllChannels,
        QStringLiteral("25.0|25.1|25.2|-0.5|错误|0.0|123.4|-204.7|0.1|3276.7"));
    // An answer that does not carry the registers asked for, or an
    // exception, shows nothing: the fields stay as the request left them.
    row("read all, one register", "Command45", -1, "01 03 02 00 FA", AllChannels, QStringLiteral(" |") + blanks9,
        wrongCount);
    // A Modbus exception repeats the function code with the top bit set, 03 becoming 83, followed
    // by a reason code; 02 gives the text about a missing or read-only register.
    row("CH2 exception", "Command43", -1, "01 83 02", "PT_T2", " ", illegalAddress);
    row("read all exception", "Command45", -1, "01 83 02", AllChannels, QStringLiteral(" |") + blanks9,
        illegalAddress);
    // Module communication settings: the low byte counts.
    row("address 5", "Command20", -1, "01 03 02 00 05", "fhGPRSaddr", "5");
    // A read shows the address the module reports even when it lies above the 247 that the form
    // asks for when writing.
    row("address 254", "Command20", -1, "01 03 02 00 FE", "fhGPRSaddr", "254");
    row("address exception", "Command20", -1, "01 83 02", "fhGPRSaddr", " ", illegalAddress);
    row("baud 2400", "Command7", -1, "01 03 02 00 03", "bt", "2400");
    row("baud 43000 shows 9600", "Command7", -1, "01 03 02 00 08", "bt", "9600");
    row("baud 56000 shows 9600", "Command7", -1, "01 03 02 00 09", "bt", "9600");
    row("baud high byte ignored", "Command7", -1, "01 03 02 01 05", "bt", "9600");
    // 14 hex is entry 20, past the end of the list. The list must then show no selection rather
    // than keep a rate that was not read.
    row("baud past the list", "Command7", -1, "01 03 02 00 14", "bt", NoSelection);
    row("baud exception", "Command7", -1, "01 83 02", "bt", NoSelection, illegalAddress);
    row("stop bits 2.0", "Command65", -1, "01 03 02 00 02", "usart_stop", "2.0");
    row("stop bits past the list", "Command65", -1, "01 03 02 00 03", "usart_stop", NoSelection);
    row("parity even", "Command55", -1, "01 03 02 00 02", "usart_PS", "EVEN");
    // Calibration, identity and input type.
    row("offset -0.5", "Command11", 0, "01 03 02 FF FB", "TM_User_revise", "-0.5");
    // Offsets drop a zero decimal, so 0 is shown as "0", while a temperature of zero is shown as
    // "0.0".
    row("offset 0", "Command11", 0, "01 03 02 00 00", "TM_User_revise", "0");
    row("offset 12.7", "Command11", 0, "01 03 02 00 7F", "TM_User_revise", "12.7");
    row("offset 1.5", "Command11", 0, "01 03 02 00 0F", "TM_User_revise", "1.5");
    row("offset -3276.8", "Command11", 0, "01 03 02 80 00", "TM_User_revise", "-3276.8");
    // The same F800 that marks an open sensor in a temperature is a plain number here, -2048
    // tenths, so the two decodings must not be merged.
    row("offset -2048 is a number", "Command11", 0, "01 03 02 F8 00", "TM_User_revise", "-204.8");
    row("offset exception", "Command11", 0, "01 83 02", "TM_User_revise", "", illegalAddress);
    row("hardware number 12345", "Command29", -1, "01 03 02 30 39", "random_ID", "12345");
    // The hardware number is unsigned: FFFF is 65535, where a temperature or offset would read -1
    // tenth.
    row("hardware number 65535", "Command29", -1, "01 03 02 FF FF", "random_ID", "65535");
    // The frame announces two data bytes and carries one. Its checksum is right, so the length
    // check alone can turn it away.
    row("hardware number short", "Command29", -1, "01 03 02 30", "random_ID", " ", wrongCount);
    row("input type J", "Command30", 0, "01 03 02 00 11", "IN_Type", "J");
    row("input type N", "Command30", 0, "01 03 02 00 17", "IN_Type", "N");
    row("input type PT100", "Command30", 0, "01 03 02 00 00", "IN_Type", "PT100");
    // Code 0C hex is 12, and entry 12 of the list is J. Using the code as a position would wrongly
    // select J; an unknown code must select nothing.
    row("input type unknown code", "Command30", 0, "01 03 02 00 0C", "IN_Type", NoSelection);
    row("input type short", "Command30", 0, "01 03 02 00", "IN_Type", NoSelection, wrongCount);
}

void tst_DeviceFunctions::answers()
{
    QFETCH(QString, button);
    QFETCH(int, channel);
    QFETCH(QString, answer);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    QFETCH(QString, note);

    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.CHx->setCurrentIndex(channel);
    // The answer is set up before the click so that it is ready when the request is written.
    f.AnswerNextWith(answer);
    f.Click(button);
    QVERIFY(f.WaitForHandling());
    QCOMPARE(controlValue(w, control), expected);
    // Every answer with a valid CRC is logged, exceptions included; one that
    // is not taken says why on the next line.
    const QString logged = QStringLiteral("接收: \r\n") + answer + QStringLiteral("\r\n");
    // Only the end of the monitor is compared, because the lines before it hold the request and
    // whatever the window wrote on opening.
    QVERIFY2(w.MonitorText().endsWith(note.isEmpty() ? logged : logged + note + QStringLiteral("\r\n")),
             qPrintable(w.MonitorText()));
    // A refused read is no message: the monitor says it.
    QVERIFY(f.Messages.empty());
}

void tst_DeviceFunctions::requestWithPortClosed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("pending");
    QTest::newRow("CH1") << "Command41" << 22;
    QTest::newRow("read all") << "Command45" << 26;
}

void tst_DeviceFunctions::requestWithPortClosed()
{
    QFETCH(QString, button);
    QFETCH(int, pending);
    WindowFixture f;
    frmMain &w = f.Window();
    const QString monitorBefore = w.MonitorText();
    f.Click(button);
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QCOMPARE(f.Messages[0].Text, QStringLiteral("串口未打开!"));
    QCOMPARE(f.Messages[0].Icon, QMessageBox::Information);
    QCOMPARE(f.Messages[0].Title, QStringLiteral("HTX7520 调试软件"));
    // The pending number is set and the field blanked although the port is closed; a refused
    // station, in contrast, leaves the number at 0.
    QCOMPARE(w.PendingCmd(), pending);
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral(" "));
    QVERIFY(f.Fake().Written.empty());
    QCOMPARE(w.MonitorText(), monitorBefore);
}

void tst_DeviceFunctions::sendAndReceiveAreLogged()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    f.Window().Slaveaddr->setText(QStringLiteral("1"));
    // Whole frames with their checksums are spelled out here, so a mistake in the module's
    // checksum code shows up even though withCrc would repeat it.
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QCOMPARE(f.Window().MonitorText(), QStringLiteral("本软件不支持43000波特率\r\n"
                                                      "发送: \r\n01 03 00 28 00 01 04 02\r\n"
                                                      "接收: \r\n01 03 02 00 FA 38 07\r\n"));
    QCOMPARE(f.Window().PT_T[0]->text(), QStringLiteral("25.0"));

    // A write's answer changes no field and is logged.
    f.Window().fhGPRSaddr->setText(QStringLiteral("5"));
    f.AnswerNextWith(QStringLiteral("01 06 00 1E 00 05 29 CF"));
    f.Click(QStringLiteral("Command21"));
    QVERIFY(f.WaitForHandling());
    QVERIFY(f.Window().MonitorText().endsWith(QStringLiteral("接收: \r\n01 06 00 1E 00 05 29 CF\r\n")));
    QCOMPARE(f.Window().fhGPRSaddr->text(), QStringLiteral("5"));
    QCOMPARE(f.Window().PT_T[0]->text(), QStringLiteral("25.0"));
}

void tst_DeviceFunctions::droppedAnswersLeaveNoTrace_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("bad CRC") << "01 03 02 00 FA 38 08";
    QTest::newRow("one byte") << "01";
    QTest::newRow("two bytes") << "01 03";
    // The Modbus checksum starts at FFFF, so over no bytes at all it equals these two bytes. A
    // check without a minimum length would accept them as a valid empty frame.
    QTest::newRow("FF FF") << "FF FF";
}

void tst_DeviceFunctions::droppedAnswersLeaveNoTrace()
{
    QFETCH(QString, answer);
    WindowFixture f;
    QVERIFY(f.OpenPort());
    f.Window().Slaveaddr->setText(QStringLiteral("1"));
    f.AnswerNextWith(answer);
    f.Click(QStringLiteral("Command41"));
    // Taken after the click, so it already holds the sent request; whatever the dropped answer
    // added would make the later comparison fail.
    const QString logged = f.Window().MonitorText();
    QVERIFY(f.WaitForHandling());
    QCOMPARE(f.Window().PT_T[0]->text(), QStringLiteral(" "));
    QCOMPARE(f.Window().MonitorText(), logged);
}

// A second copy of an answer that was handled comes while nothing is asked:
// it answers no request on the line, so it is noted and never decoded (it
// could as well be a program's late answer of the same form).
void tst_DeviceFunctions::lateDuplicateIsNotTakenAgain()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    // A marker the window would not write itself: if the second copy were decoded, 25.0 would
    // replace it.
    w.PT_T[0]->setText(QStringLiteral("x"));
    f.Fake().QueueRead(1, Module1::GetByteArrForHexString(QStringLiteral("01 03 02 00 FA 38 07"), QStringLiteral(" ")));
    // Waits for both the emptied receive buffer and the note, whose opening bracket is the first
    // one in the monitor. Checking sooner could pass merely because the bytes had not been handled
    // yet.
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Comm()->DataLen() == 0 && w.MonitorText().contains(u'('); },
                                   std::chrono::seconds{5}));
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral("x"));
    QCOMPARE(w.MonitorText().count(QStringLiteral("接收: ")), 1);
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("(已丢弃线路上不属于任何请求的字节 01 03 02 00 FA 38 07)\r\n")));
}

// An RS-485 adapter that hears its own transmission hands the request back in
// front of the module's answer.
void tst_DeviceFunctions::adapterEchoIsRemoved()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    // The first eight bytes are the request itself and the last seven the answer, delivered as one
    // run, so the window has to split them.
    f.AnswerNextWith(QStringLiteral("01 03 00 28 00 01 04 02 01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral("25.0"));
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("(已去除适配器回显的请求 01 03 00 28 00 01 04 02)\r\n"
                                                    "接收: \r\n01 03 02 00 FA 38 07\r\n")));
}

// The echo of a station-address write, still on its way when CH1 is read, is
// no temperature: it is logged with the reason and not shown.
void tst_DeviceFunctions::answerToAnEarlierRequestIsNotShown()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.fhGPRSaddr->setText(QStringLiteral("5"));
    f.Click(QStringLiteral("Command21"));
    // Clicked with the address write still unanswered, so the read of CH1 is the current request
    // when the write's echo arrives. The echo has a valid checksum but function 06 where 03 is
    // expected.
    f.Click(QStringLiteral("Command41"));
    f.Fake().QueueRead(1, Module1::GetByteArrForHexString(QStringLiteral("01 06 00 1E 00 05 29 CF"), QStringLiteral(" ")));
    QVERIFY(f.WaitForHandling());
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral(" "));
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("接收: \r\n01 06 00 1E 00 05 29 CF\r\n"
                                                    "应答的功能码与请求不符，未采用\r\n")));
}

// CH1 clicked while the address write's echo waits out its delay: the echo is
// handled there and then as the write's answer, and CH1's own answer, which
// would otherwise be glued to it, is shown.
void tst_DeviceFunctions::nextRequestDuringTheDelay()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.fhGPRSaddr->setText(QStringLiteral("5"));
    f.AnswerNextWith(QStringLiteral("01 06 00 1E 00 05 29 CF"));
    f.Click(QStringLiteral("Command21"));
    // Stops while Timer1 is still running, when the echo has arrived but has not been handled.
    // WaitForHandling would run past the moment this test is about.
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Timer1->isActive(); }, std::chrono::seconds{5}));
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral("25.0"));
    QCOMPARE(w.fhGPRSaddr->text(), QStringLiteral("5"));
    // The order of the four entries is the proof: the write's answer is logged before the second
    // request is sent.
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("发送: \r\n01 06 00 1E 00 05 29 CF\r\n"
                                                    "接收: \r\n01 06 00 1E 00 05 29 CF\r\n"
                                                    "发送: \r\n01 03 00 28 00 01 04 02\r\n"
                                                    "接收: \r\n01 03 02 00 FA 38 07\r\n")));
    QVERIFY(f.Messages.empty());
}

void tst_DeviceFunctions::refusedOrUnansweredWrite_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("模块拒绝了设置: 模块不接受该值");
    const QString notAnswered = QStringLiteral("模块没有应答，设置未被确认");
    // A write the module refuses must not look taken.
    QTest::newRow("offset refused") << "Command10" << withCrc(QStringLiteral("01 86 03"))
                                    << QStringLiteral("模块拒绝: 模块不接受该值") << refused;
    QTest::newRow("address refused") << "Command21" << withCrc(QStringLiteral("01 86 03"))
                                     << QStringLiteral("模块拒绝: 模块不接受该值") << refused;
    // No answer at all: said in the monitor after the line's time, and for a
    // write to the user.
    QTest::newRow("offset not answered") << "Command10" << QString() << QStringLiteral("无应答: ") << notAnswered;
    // An unanswered read is noted in the monitor but raises no message box, hence the empty
    // message.
    QTest::newRow("read not answered") << "Command41" << QString() << QStringLiteral("无应答: ") << QString();
}

void tst_DeviceFunctions::refusedOrUnansweredWrite()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, logged);
    QFETCH(QString, message);
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.CHx->setCurrentIndex(0);
    w.TM_User_revise->setText(QStringLiteral("20"));
    // One setup serves every row: the offset of 20 and the address of 300 both lie outside the
    // range the form asks for, yet are sent, so the module is the one to refuse them.
    w.fhGPRSaddr->setText(QStringLiteral("300"));
    if (!answer.isEmpty())
        f.AnswerNextWith(answer);
    f.Click(button);
    QVERIFY(f.Clock().AdvanceUntil([&w, &logged] { return w.MonitorText().contains(logged); },
                                   std::chrono::seconds{5}));
    // The extra time gives a repeated message or log entry the chance to appear before the counts
    // below are checked.
    f.Clock().Advance(std::chrono::seconds{5});
    QCOMPARE(f.Messages.size(), message.isEmpty() ? std::size_t{0} : std::size_t{1});
    if (!message.isEmpty()) {
        QCOMPARE(f.Messages[0].Text, message);
        QCOMPARE(f.Messages[0].Icon, QMessageBox::Warning);
    }
    QCOMPARE(w.MonitorText().count(logged), 1);
}

// After a read goes unanswered, what the fields still show came from an
// earlier answer, maybe another station's: greyed until answered again.
void tst_DeviceFunctions::unansweredReadGreysEarlierValues()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QLineEdit *earlier = w.PT_T[0];
    const QColor normal = earlier->palette().color(QPalette::Text);
    QVERIFY(!w.Stale()->IsStale(earlier));

    w.Slaveaddr->setText(QStringLiteral("2"));
    f.Click(w.ChannelButtons[1]->objectName());
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.MonitorText().contains(QStringLiteral("无应答")); },
                                   std::chrono::seconds{5}));
    QCOMPARE(earlier->text(), QStringLiteral("25.0"));
    // The baud list was not part of the unanswered read and is marked as well: the marking covers
    // the window's values, not just the channel asked for.
    QVERIFY(w.Stale()->IsStale(earlier) && w.Stale()->IsStale(w.bt));
    // Compared with the palette's own disabled colour, so the test holds under whatever theme is
    // in use. The next check makes sure that this colour really differs from the normal one.
    QCOMPARE(earlier->palette().color(QPalette::Text), earlier->palette().color(QPalette::Disabled, QPalette::Text));
    QVERIFY(normal != earlier->palette().color(QPalette::Text));

    w.Slaveaddr->setText(QStringLiteral("1"));
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QVERIFY(!w.Stale()->IsStale(earlier));
    QCOMPARE(earlier->palette().color(QPalette::Text), normal);
    // An answer clears the mark from the value it brought; CH3 was not read again and stays grey.
    QVERIFY(w.Stale()->IsStale(w.PT_T[2]));
}

// While readings run, a sample that lacks values (its channels' read or its
// cold junction's went unanswered) shows them as a failed read does: blank,
// never an earlier sample's number in plain view.
void tst_DeviceFunctions::sampleLackingValuesLeavesThemBlank()
{
    using State = ReadingsSample::ValueState;
    WindowFixture f;
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    ReadingsSample sample;
    sample.Station = 1;
    sample.Tenths.fill(250);
    sample.States.fill(State::Measured);
    w.ShowReadingsSample(sample);
    QCOMPARE(w.PT_T[4]->text(), QStringLiteral("25.0"));
    QCOMPARE(w.device_Temp->text(), QStringLiteral("25.0"));

    ReadingsSample noChannels = sample;
    // The channels fill the first ChannelCount places and the cold junction has its own index, so
    // this leaves the cold junction measured.
    std::fill_n(noChannels.States.begin(), ReadingsSample::ChannelCount, State::Missing);
    noChannels.ChannelsError = RequestError::NoAnswer;
    // A value different from the first sample's proves that the field was written again and does
    // not merely keep its old 25.0.
    noChannels.Tenths[ReadingsSample::ColdJunction] = 251;
    w.ShowReadingsSample(noChannels);
    for (QLineEdit *field : w.PT_T)
        QCOMPARE(field->text(), QStringLiteral(" "));
    QCOMPARE(w.device_Temp->text(), QStringLiteral("25.1"));

    ReadingsSample noColdJunction = sample;
    // The tenths still hold 250 here, so the word shown for CH2 must come from the state and not
    // from the number.
    noColdJunction.States[1] = State::OpenSensor;
    noColdJunction.States[ReadingsSample::ColdJunction] = State::Missing;
    noColdJunction.ColdJunctionError = RequestError::NoAnswer;
    w.ShowReadingsSample(noColdJunction);
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral("25.0"));
    QCOMPARE(w.PT_T[1]->text(), QStringLiteral("错误"));
    QCOMPARE(w.device_Temp->text(), QStringLiteral(" "));
}

void tst_DeviceFunctions::clearLeavesOneSpace()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    f.Click(QStringLiteral("Command23"));
    QCOMPARE(f.Window().MonitorText(), QStringLiteral(" "));
    f.Click(QStringLiteral("Command41"));
    // The space left by clearing stays in front of the next entry. The station box was not filled
    // in, and the frame goes out with station 00.
    QCOMPARE(f.Window().MonitorText(),
             QStringLiteral(" 发送: \r\n") + withCrc(QStringLiteral("00 03 00 28 00 01")) + QStringLiteral("\r\n"));
}

void tst_DeviceFunctions::baudListGuard_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("shown");
    QTest::newRow("43000") << 8 << 5;
    QTest::newRow("56000") << 9 << 5;
    QTest::newRow("57600") << 10 << 10;
    QTest::newRow("300") << 0 << 0;
}

void tst_DeviceFunctions::baudListGuard()
{
    QFETCH(int, chosen);
    QFETCH(int, shown);
    WindowFixture f;
    QComboBox *bt = f.Window().bt;
    bt->setCurrentIndex(chosen);
    QCOMPARE(bt->currentIndex(), shown);
    // The user's pick passes the same guard: from 38400, the next entry down
    // is 43000, which the PC side cannot use.
    bt->setCurrentIndex(7);
    // One step down from entry 7 lands on entry 8, which the guard turns into entry 5, 9600.
    QTest::keyClick(bt, Qt::Key_Down);
    QCOMPARE(bt->currentText(), QStringLiteral("9600"));
}

void tst_DeviceFunctions::addressWriteKeepsStation()
{
    WindowFixture f;
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.fhGPRSaddr->setText(QStringLiteral("7"));
    f.Click(QStringLiteral("Command21"));
    f.Click(QStringLiteral("Command41"));
    // The second frame still starts with 01: writing address 7 does not change the station the
    // window talks to. The outer brackets around the list are needed because the macro would
    // otherwise split it at its comma.
    QCOMPARE(f.TakeWritten(), (QStringList{withCrc(QStringLiteral("01 06 00 1E 00 07")),
                                           withCrc(QStringLiteral("01 03 00 28 00 01"))}));
    QCOMPARE(w.Slaveaddr->text(), QStringLiteral("1"));
}

void tst_DeviceFunctions::monitorKeepsNewestLines()
{
    WindowFixture f;
    frmMain &w = f.Window();
    QCOMPARE(w.txtMonitor->MaximumLineCount(), 100000);
    w.txtMonitor->SetMaximumLineCount(10);
    for (int i = 0; i < 20; ++i)
        w.AppendMonitor(QStringLiteral("entry %1").arg(i));
    // Entries end in a line break, so the last of the ten lines is empty. That leaves room for
    // nine entries, 11 to 19, which is why the loop below starts at 11.
    QCOMPARE(w.txtMonitor->LineCount(), 10);
    QString newest;
    for (int i = 11; i < 20; ++i)
        newest += QStringLiteral("entry %1\r\n").arg(i);
    QCOMPARE(w.MonitorText(), newest);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(tst_DeviceFunctions)
#include "tst_devicefunctions.moc"
