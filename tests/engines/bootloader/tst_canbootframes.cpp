// Bootloader frames on CAN: announced counts, records, and what a reported record answers.

#include "link/protocol.h"
#include "engines/bootloader/bootframes.h"
#include "engines/bootloader/canbootframes.h"

#include <QtTest>

using namespace canboot;

// Both types serve as QtTest column types, so they must be registered as meta-types.
Q_DECLARE_METATYPE(BootFrame)
Q_DECLARE_METATYPE(canboot::Answer)

namespace {

// Every record that Write produces must begin with these seven bytes, which writes checks with
// r.left(7).
const QByteArray Prefix = QByteArray::fromHex("00000023010000");

// Erase list bytes for pages 0, 1, ...
QByteArray pageList(int pages)
{
    // Page p becomes two bytes, high first, counting from page 0.
    QByteArray list;
    for (int p = 0; p < pages; ++p) {
        list.append(char(p >> 8));
        list.append(char(p & 0xFF));
    }
    return list;
}

// Write looks at operation and role as well as the bytes: the opcode rows carry two-byte frames
// yet announce either 13 or 2.
BootFrame frame(BootOperation operation, FrameRole role, const QByteArray &bytes)
{
    BootFrame f;
    f.operation = operation;
    f.role = role;
    f.bytes = bytes;
    return f;
}

// A data report as the adapter sends it: "?D 0 <count> \r\n", then the bytes.
Report dataReport(const QByteArray &countField, const QByteArray &bytes)
{
    // One zero byte, then the text line with its hex count field (ChunkLine(12) writes c), then
    // the record, padded with zeros to protocol::ReportSize and cut to that size; the "12" and
    // "zz" rows put a wrong or unreadable count there.
    QByteArray raw(1, '\0');
    raw += "?D 0 " + countField + " \r\n" + bytes;
    raw.append(protocol::ReportSize - raw.size(), '\0');
    return Report(raw.left(protocol::ReportSize));
}

// A reported record: direction, data, result.
QByteArray record(int direction, const QByteArray &data, int result = 0, int length = -1)
{
    // The record is ReportedRecordSize zero bytes holding the direction at byte 0, 0x24 at byte 3,
    // the length at byte 7, the data from byte 8 and the result at byte 16; the length argument
    // lets a row claim more bytes than it carries.
    QByteArray r(ReportedRecordSize, '\0');
    r[0] = char(direction);
    r[3] = 0x24;
    r[7] = char(length < 0 ? data.size() : length);
    r.replace(8, data.size(), data);
    r[16] = char(result);
    return r;
}

} // namespace

class TestCanBootFrames : public QObject
{
    Q_OBJECT

private slots:
    // The start frame is one record; its chunk carries the check byte 0x64.
    void startRecord()
    {
        // The 12-byte record is the prefix, the length byte 01, the start byte 3F and three zero
        // bytes; ChunkData adds the check byte after the record.
        const CanWrite w = Write(Prefix, frame(BootOperation::Start, FrameRole::Start, StartFrame()));
        QCOMPARE(w.announced, 12);
        QCOMPARE(w.records.size(), 1);
        QCOMPARE(protocol::ChunkLine(w.records[0].size()), QByteArray("?D 0 c \r\n"));
        QCOMPARE(protocol::ChunkData(w.records[0]), QByteArray::fromHex("000000230100000"
                                                                        "13F00000064"));
        QVERIFY(!w.paced);
    }

    void writes_data()
    {
        // The start record, 12 bytes carrying one byte, puts RecordOverhead at 11, so the two-byte
        // opcode frame makes a 13-byte record. The announced count can differ from the record
        // size: opcodes of Erase, BlankCheck, Program and Verify announce 13, the others 2.
        QTest::addColumn<BootFrame>("frame");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QList<int>>("recordSizes");
        using Op = BootOperation;
        const QByteArray address = AddressFrame(0x08000000);
        for (Op op : {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify})
            QTest::addRow("opcode of operation %d", int(op))
                << frame(op, FrameRole::Opcode, OpcodeFrame(0xC4)) << 13 << QList<int>{13};
        for (Op op : {Op::ReadChip, Op::ReadData, Op::WriteData, Op::Go})
            QTest::addRow("opcode of operation %d", int(op))
                << frame(op, FrameRole::Opcode, OpcodeFrame(0x91)) << 2 << QList<int>{13};
        // A five-byte address gives a 16-byte record. Both length frames give 16-byte records, but
        // the blank check announces 16 and the verify 13. The six-byte word is a 17-byte record
        // announced as 14.
        QTest::newRow("address") << frame(Op::Program, FrameRole::Address, address) << 16 << QList<int>{16};
        QTest::newRow("length of the blank check")
            << frame(Op::BlankCheck, FrameRole::Length, LengthFrame(0x100)) << 16 << QList<int>{16};
        QTest::newRow("length of the verify")
            << frame(Op::Verify, FrameRole::Length, LengthFrame(0x100)) << 13 << QList<int>{16};
        QTest::newRow("count") << frame(Op::ReadData, FrameRole::Count, CountFrame(4)) << 13 << QList<int>{13};
        QTest::newRow("word") << frame(Op::WriteData, FrameRole::Word, WordFrame(0x12345678)) << 14 << QList<int>{17};
        // PacketSize 128: 130 + 11 × 17.
        QList<int> records130;
        for (int i = 0; i < 16; ++i)
            records130 << 19;
        // 130 bytes (count byte, 128 data bytes, check byte) fill 16 records of eight bytes, 19
        // each, and a last record of two bytes, 13.
        QTest::newRow("data of 130 bytes")
            << frame(Op::Program, FrameRole::Data, DataFrame(QByteArray(128, 'x'))) << 317 << (records130 << 13);
        // A frame of 16 bytes ends with a full record; the count still names a third.
        QTest::newRow("data of 16 bytes")
            << frame(Op::Program, FrameRole::Data, DataFrame(QByteArray(14, 'x'))) << 49 << QList<int>{19, 19};
        // Three bytes fit one record of 14, and the announcement equals it: 3 + 11.
        QTest::newRow("data of 3 bytes") << frame(Op::Program, FrameRole::Data, DataFrame(QByteArray(1, 'x'))) << 14
                                         << QList<int>{14};
    }
    void writes()
    {
        QFETCH(BootFrame, frame);
        QFETCH(int, announced);
        QFETCH(QList<int>, recordSizes);
        const CanWrite w = Write(Prefix, frame);
        QCOMPARE(w.announced, announced);
        QList<int> sizes;
        QByteArray carried;
        for (const QByteArray &r : w.records) {
            sizes << r.size();
            // Each record holds its payload length at byte 7, the payload from byte 8 and three
            // zero bytes at the end; the joined payloads must rebuild the frame exactly.
            QCOMPARE(r.left(7), Prefix);
            QCOMPARE(int(quint8(r[7])), r.size() - RecordOverhead);
            QCOMPARE(r.right(3), QByteArray(3, '\0'));
            carried += r.mid(8, r.size() - RecordOverhead);
        }
        QCOMPARE(sizes, recordSizes);
        QCOMPARE(carried, frame.bytes);
        // Only data frames are paced.
        QCOMPARE(w.paced, frame.role == FrameRole::Data);
    }

    // 300 pages go in chunks of 125, 125 and 50, announced 602, 602 and 11 + 100.
    void eraseOfThreeHundredPages()
    {
        // A 125-page frame is 253 bytes (2 + 250 + 1): 31 full records and a 16-byte one with 5
        // bytes. The 50-page frame is 103 bytes: 12 full records and an 18-byte one with 7 bytes.
        const QList<QByteArray> chunks = EraseChunks(pageList(300), BootBus::CAN);
        QCOMPARE(chunks.size(), 3);
        QList<int> announced, records, lastRecord;
        for (const QByteArray &chunk : chunks) {
            const CanWrite w = Write(Prefix, frame(BootOperation::Erase, FrameRole::Erase, EraseFrame(chunk)));
            announced << w.announced;
            records << w.records.size();
            lastRecord << w.records.last().size();
            QVERIFY(!w.paced);
        }
        QCOMPARE(announced, (QList<int>{602, 602, 111}));
        QCOMPARE(records, (QList<int>{32, 32, 13}));
        QCOMPARE(lastRecord, (QList<int>{16, 16, 18}));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("countField");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Answer>("answer");
        const QByteArray ack(1, char(0x79));
        // In received records (direction 1), only the single byte 0x79 is Ack; other single bytes
        // and an empty record are Nack, and two or four bytes are AckWithData.
        QTest::newRow("0x79 received") << QByteArray("13") << record(1, ack) << Answer::Ack;
        QTest::newRow("0x1F received") << QByteArray("13") << record(1, QByteArray(1, 0x1F)) << Answer::Nack;
        QTest::newRow("0x00 received") << QByteArray("13") << record(1, QByteArray(1, 0)) << Answer::Nack;
        QTest::newRow("four bytes received")
            << QByteArray("13") << record(1, QByteArray::fromHex("26394FCB")) << Answer::AckWithData;
        QTest::newRow("two bytes received") << QByteArray("13") << record(1, "ab") << Answer::AckWithData;
        QTest::newRow("nothing received") << QByteArray("13") << record(1, {}) << Answer::Nack;
        // Sent records (direction 0) come back as Echo whatever they carry. A nonzero result makes
        // both kinds Nack, as do direction 2 and a count field other than 13.
        QTest::newRow("echo of a sent record") << QByteArray("13") << record(0, ack) << Answer::Echo;
        QTest::newRow("echo of a data record") << QByteArray("13") << record(0, "12345678") << Answer::Echo;
        QTest::newRow("echo without acknowledge") << QByteArray("13") << record(0, ack, 1) << Answer::Nack;
        QTest::newRow("failed reception") << QByteArray("13") << record(1, ack, 1) << Answer::Nack;
        QTest::newRow("unknown direction") << QByteArray("13") << record(2, ack) << Answer::Nack;
        QTest::newRow("count 18") << QByteArray("12") << record(1, ack) << Answer::Nack;
        QTest::newRow("count unreadable") << QByteArray("zz") << record(1, ack) << Answer::Nack;
    }
    void answers()
    {
        QFETCH(QByteArray, countField);
        QFETCH(QByteArray, bytes);
        QFETCH(Answer, answer);
        QCOMPARE(check_succ(dataReport(countField, bytes)), answer);
    }

    void answerValues()
    {
        const Report crc = dataReport("13", record(1, QByteArray::fromHex("2639F4CB")));
        // ReadValue reads the four bytes low first, so 26 39 F4 CB is 0xCBF43926.
        QCOMPARE(CrcAnswer(crc).value_or(QByteArray()), QByteArray::fromHex("2639F4CB"));
        QCOMPARE(ReadValue(*CrcAnswer(crc)), std::optional<quint32>(0xCBF43926));
        QCOMPARE(ReadDataAnswer(crc).value_or(QByteArray()), QByteArray::fromHex("2639F4CB"));
        // A CRC comes in exactly four bytes; read data takes bytes 1 to 4 of any ACK with data.
        const Report five = dataReport("13", record(1, QByteArray::fromHex("1122334455")));
        QVERIFY(!CrcAnswer(five));
        QCOMPARE(ReadDataAnswer(five).value_or(QByteArray()), QByteArray::fromHex("11223344"));
        // A lone 0x79, an echo and a failed record give neither a CRC nor read data.
        for (const QByteArray &r : {record(1, QByteArray(1, 0x79)), record(0, "1234"), record(1, "1234", 1)}) {
            QVERIFY(!CrcAnswer(dataReport("13", r)));
            QVERIFY(!ReadDataAnswer(dataReport("13", r)));
        }
    }

    // Only received, successful records of at most 8 bytes carry read data.
    void readRecords_data()
    {
        QTest::addColumn<QByteArray>("countField");
        QTest::addColumn<QByteArray>("bytes");
        // "none" stands for no value, so the empty array of the "no bytes" row can be told apart
        // from a refused record.
        QTest::addColumn<QByteArray>("data"); // "none" for no data at all
        QTest::newRow("eight bytes") << QByteArray("13") << record(1, "ABCDEFGH") << QByteArray("ABCDEFGH");
        // A received 0x1F still counts as data here, though check_succ answers it with Nack.
        QTest::newRow("one byte, 0x1F too") << QByteArray("13") << record(1, "\x1F") << QByteArray("\x1F");
        QTest::newRow("no bytes") << QByteArray("13") << record(1, {}) << QByteArray("");
        QTest::newRow("echo") << QByteArray("13") << record(0, "ABCDEFGH") << QByteArray("none");
        QTest::newRow("failed") << QByteArray("13") << record(1, "ABCDEFGH", 1) << QByteArray("none");
        // A record whose length byte claims nine bytes is refused, though it carries eight.
        QTest::newRow("length 9") << QByteArray("13") << record(1, "ABCDEFGH", 0, 9) << QByteArray("none");
        QTest::newRow("count 18") << QByteArray("12") << record(1, "ABCDEFGH") << QByteArray("none");
    }
    void readRecords()
    {
        QFETCH(QByteArray, countField);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, data);
        const std::optional<QByteArray> got = ReadRecordData(dataReport(countField, bytes));
        // Presence is compared first, and the bytes only when a value came back.
        QCOMPARE(got.has_value(), data != "none");
        if (got)
            QCOMPARE(*got, data);
    }
};

QTEST_GUILESS_MAIN(TestCanBootFrames)
#include "tst_canbootframes.moc"
