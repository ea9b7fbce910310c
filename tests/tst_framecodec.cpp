/*
 * Checks hex text conversion, the Modbus CRC, its verification and the building of a request with
 * its CRC, largely from tables of known frames. Each _data method fills the rows that the method
 * named like it then fetches, one run per row. The CRC tests turn text into bytes through the
 * conversion that the first test covers, so a fault there can fail them too. The tests share no
 * state and run without an application object.
 */
#include "bytearraytesting.h"
#include "framecodec.h"

#include <QtTest>

using namespace Module1;

namespace {
ByteArray hex(const char *text)
{
    return GetByteArrForHexString(QString::fromLatin1(text), QStringLiteral(" "));
}
} // namespace

class tst_FrameCodec : public QObject
{
    Q_OBJECT

private slots:
    void textToBytes_data();
    void textToBytes();
    void bytesToText();
    void crcOfReferenceFrames_data();
    void crcOfReferenceFrames();
    void crcOfNoBytes();
    void crcOutputsMayAliasTheData();
    void checkCrc_data();
    void checkCrc();
    void frameWithCrc();
};

void tst_FrameCodec::textToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ByteArray>("bytes");

    const ByteArray request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01};
    QTest::newRow("plain") << "01 03 00 28 00 01" << request;
    QTest::newRow("leading and trailing space") << " 01 03 00 28 00 01 " << request;
    QTest::newRow("many outer spaces") << "   01 03 00 28 00 01   " << request;
    QTest::newRow("upper case") << "0A" << ByteArray{10};
    QTest::newRow("lower case") << "0a" << ByteArray{10};
    QTest::newRow("one digit") << "A" << ByteArray{10};
    QTest::newRow("mixed request literal") << "01 03 00 2c 00 01" << ByteArray{0x01, 0x03, 0x00, 0x2C, 0x00, 0x01};
    QTest::newRow("extremes") << "00 ff FF" << ByteArray{0x00, 0xFF, 0xFF};
    // Malformed text never yields part of a frame.
    QTest::newRow("empty") << "" << ByteArray{};
    QTest::newRow("only spaces") << "   " << ByteArray{};
    // Two spaces in a row leave an empty piece between them, which voids the whole text, while
    // spaces at the ends are dropped.
    QTest::newRow("empty piece") << "01  03" << ByteArray{};
    QTest::newRow("not hex") << "01 0G" << ByteArray{};
    QTest::newRow("over FF") << "01 100" << ByteArray{};
    // General number parsers take a sign or a 0x prefix; this row and the next hold the conversion
    // to bare hex digits.
    QTest::newRow("sign") << "-1" << ByteArray{};
    QTest::newRow("prefix") << "0x1" << ByteArray{};
    QTest::newRow("tab") << "01\t03" << ByteArray{};
    // Digits by Unicode, but not ASCII ones, so they are refused like letters past F.
    QTest::newRow("full-width digit") << QString::fromUtf8("０１") << ByteArray{};
}

void tst_FrameCodec::textToBytes()
{
    QFETCH(QString, text);
    QFETCH(ByteArray, bytes);
    QCOMPARE(GetByteArrForHexString(text, QStringLiteral(" ")), bytes);
}

void tst_FrameCodec::bytesToText()
{
    QCOMPARE(GetHEXString(ByteArray{0, 10, 255}), QStringLiteral("00 0A FF"));
    QCOMPARE(GetHEXString(ByteArray{}), QString());
    QCOMPARE(GetHEXString(ByteArray{0x7F}), QStringLiteral("7F"));
    const QString frame = QStringLiteral("01 03 02 00 FA 38 07");
    QCOMPARE(GetHEXString(hex("01 03 02 00 fa 38 07")), frame);
}

void tst_FrameCodec::crcOfReferenceFrames_data()
{
    QTest::addColumn<QString>("frame");
    // Whole frames as other Modbus masters put them on the line.
    QTest::newRow("channel 1 read") << "01 03 00 28 00 01 04 02";
    QTest::newRow("search probe") << "00 03 00 00 00 05 84 18";
    QTest::newRow("protocol guide read") << "11 03 00 6B 00 03 76 87";
    QTest::newRow("ten registers from 0") << "01 03 00 00 00 0A C5 CD";
    QTest::newRow("write single register") << "01 06 00 01 00 03 98 0B";
    QTest::newRow("single register answer") << "01 03 02 00 FA 38 07";
    QTest::newRow("exception answer") << "01 83 02 C0 F1";
    QTest::newRow("address write") << "01 06 00 1E 00 05 29 CF";
}

void tst_FrameCodec::crcOfReferenceFrames()
{
    QFETCH(QString, frame);
    const ByteArray bytes = GetByteArrForHexString(frame, QStringLiteral(" "));
    QVERIFY(bytes.size() > 2);
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    // The count leaves out the last two bytes, which hold the CRC, low byte first: for 01 03 00 28
    // 00 01 04 02 the sum covers six bytes and must give low 04 and high 02.
    GetCRC(bytes, static_cast<std::int16_t>(bytes.size() - 2), low, high);
    QCOMPARE(low, bytes[bytes.size() - 2]);
    QCOMPARE(high, bytes[bytes.size() - 1]);
    // Here the count takes in the CRC bytes, unlike the count for GetCRC.
    QVERIFY(CheckCRC(bytes, static_cast<std::int16_t>(bytes.size())));
}

void tst_FrameCodec::crcOfNoBytes()
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    const ByteArray digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The published check value of this CRC for these nine digits is 0x4B37, hence low 37 and high
    // 4B.
    GetCRC(digits, 9, low, high);
    QCOMPARE(low, std::uint8_t{0x37});
    QCOMPARE(high, std::uint8_t{0x4B});

    // With nothing to sum, the start value 0xFFFF comes out. The outputs still hold 37 and 4B, so
    // FF FF must come from this call.
    GetCRC(digits, 0, low, high);
    QCOMPARE(low, std::uint8_t{0xFF});
    QCOMPARE(high, std::uint8_t{0xFF});
    // Cleared because the call before left FF FF, which would hide a call that writes nothing.
    low = high = 0;
    GetCRC(digits, -5, low, high);
    QCOMPARE(low, std::uint8_t{0xFF});
    QCOMPARE(high, std::uint8_t{0xFF});
    // A count past the array is held to the array.
    GetCRC(ByteArray{}, 100, low, high);
    QCOMPARE(low, std::uint8_t{0xFF});
    QCOMPARE(high, std::uint8_t{0xFF});
}

void tst_FrameCodec::crcOutputsMayAliasTheData()
{
    ByteArray frame{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x00, 0x00};
    // The outputs refer to the two bytes after the six covered ones, so the call completes the
    // frame in place.
    GetCRC(frame, 6, frame[6], frame[7]);
    QCOMPARE(GetHEXString(frame), QStringLiteral("01 03 00 28 00 01 04 02"));

    // Outputs that overlap the covered bytes: the whole sum is taken first.
    ByteArray overlapped{0x01, 0x03, 0x00, 0x28, 0x00, 0x01};
    GetCRC(overlapped, 6, overlapped[0], overlapped[1]);
    QCOMPARE(overlapped[0], std::uint8_t{0x04});
    QCOMPARE(overlapped[1], std::uint8_t{0x02});
}

void tst_FrameCodec::checkCrc_data()
{
    QTest::addColumn<ByteArray>("data");
    QTest::addColumn<int>("nums");
    QTest::addColumn<bool>("valid");

    QTest::newRow("answer") << hex("01 03 02 00 FA 38 07") << 7 << true;
    QTest::newRow("crc bytes swapped") << hex("01 03 02 00 FA 07 38") << 7 << false;
    QTest::newRow("last byte changed") << hex("01 03 02 00 FA 38 08") << 7 << false;
    QTest::newRow("trailing bytes ignored") << hex("01 03 02 00 FA 38 07 55 AA") << 7 << true;
    // With nine counted, 55 AA stand in the place of the CRC and 38 07 become data.
    QTest::newRow("trailing bytes counted") << hex("01 03 02 00 FA 38 07 55 AA") << 9 << false;
    // FF FF is the CRC of no bytes, so comparing alone would accept it; a frame needs data before
    // its CRC.
    QTest::newRow("two bytes FF FF") << hex("FF FF") << 2 << false;
    QTest::newRow("one byte") << hex("01") << 1 << false;
    QTest::newRow("zero count") << hex("01 03 02 00 FA 38 07") << 0 << false;
    // Refused, whereas GetCRC holds such a count to the array.
    QTest::newRow("count past the array") << hex("01 03 02 00 FA 38 07") << 9 << false;
    QTest::newRow("empty") << ByteArray{} << 0 << false;
}

void tst_FrameCodec::checkCrc()
{
    QFETCH(ByteArray, data);
    QFETCH(int, nums);
    QFETCH(bool, valid);
    QCOMPARE(CheckCRC(data, static_cast<std::int16_t>(nums)), valid);
}

void tst_FrameCodec::frameWithCrc()
{
    QCOMPARE(GetHEXString(FrameWithCRC(QStringLiteral("00 03 00 00 00 05"))), QStringLiteral("00 03 00 00 00 05 84 18"));
    QCOMPARE(GetHEXString(FrameWithCRC(QStringLiteral("01 03 00 2c 00 01"))),
             GetHEXString(FrameWithCRC(QStringLiteral("01 03 00 2C 00 01"))));
    // The single digit 0 makes a byte of its own: three bytes and two of CRC give five.
    QCOMPARE(FrameWithCRC(QStringLiteral("01 03 0")).size(), std::size_t{5});
    // Bad text gives no frame at all, not the bare FF FF that the CRC of no bytes would add.
    QVERIFY(FrameWithCRC(QStringLiteral("zz")).empty());
}

QTEST_APPLESS_MAIN(tst_FrameCodec)
#include "tst_framecodec.moc"
