/*
 * Checks the bootloader frame builders byte for byte, together with the helpers that cut work into
 * frames: erase page lists split into chunks by bus, image pieces split into packets, the
 * packet-size rule, certification values and four-byte reads. QtTest runs each body once per row
 * of its _data table, and the bytes and pageList helpers let the expected bytes be written as
 * plain numbers.
 */
#include "engines/bootloader/bootframes.h"

#include "promptrecorder.h"

#include <QtTest>

// Registering BootBus as a meta-type lets eraseChunks_data use it as a column type.
Q_DECLARE_METATYPE(BootBus)

namespace {

// The char conversion keeps only each int's low byte, so expressions such as (n - 1) >> 8 can be
// passed as they are.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Erase list bytes for pages first, first + 1, ...
QByteArray pageList(int first, int pages)
{
    // Each page is two bytes, high first; eraseChunks starts at 0x100 so both bytes are nonzero,
    // page 0x101 giving 01 01.
    QByteArray list;
    for (int p = first; p < first + pages; ++p) {
        list.append(char(p >> 8));
        list.append(char(p & 0xFF));
    }
    return list;
}

} // namespace

class TestBootFrames : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void eraseChunks_data();
    void eraseChunks();
    void packets_data();
    void packets();
    void packetSizeRefused();
    void certificationValue();
    void readValue();
};

void TestBootFrames::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // Opcode frames are the opcode and its complement (C4, 3B). Address frames are four bytes high
    // first and then their XOR, 08 ^ 00 ^ 12 ^ 34 = 2E. Length frames carry length − 1, so 0x300
    // gives 00 00 02 FF and then FD, and a zero length gives no frame.
    QTest::newRow("start") << StartFrame() << bytes({0x3F});
    QTest::newRow("opcode erase") << OpcodeFrame(BootOpcode::Erase) << bytes({0xC4, 0x3B});
    QTest::newRow("opcode blank check") << OpcodeFrame(BootOpcode::BlankCheck) << bytes({0xD1, 0x2E});
    QTest::newRow("opcode write") << OpcodeFrame(BootOpcode::WriteMemory) << bytes({0xB1, 0x4E});
    QTest::newRow("opcode read") << OpcodeFrame(BootOpcode::ReadMemory) << bytes({0x91, 0x6E});
    QTest::newRow("opcode go") << OpcodeFrame(BootOpcode::Go) << bytes({0xA1, 0x5E});
    QTest::newRow("opcode certification") << OpcodeFrame(BootOpcode::Certification) << bytes({0xE6, 0x19});
    QTest::newRow("opcode CRC check") << OpcodeFrame(BootOpcode::CrcCheck) << bytes({0xD0, 0x2F});
    QTest::newRow("address") << AddressFrame(0x08001234) << bytes({0x08, 0x00, 0x12, 0x34, 0x2E});
    QTest::newRow("go application") << AddressFrame(GoAppAddress) << bytes({0xFF, 0xFF, 0xFF, 0xFE, 0x01});
    QTest::newRow("go bootloader") << AddressFrame(GoBootloaderAddress) << bytes({0xFF, 0xFF, 0xFF, 0xFD, 0x02});
    QTest::newRow("length of 0x300 bytes") << LengthFrame(0x300) << bytes({0x00, 0x00, 0x02, 0xFF, 0xFD});
    QTest::newRow("length of 0 bytes") << LengthFrame(0) << QByteArray();
    // Count frames are count − 1 and its complement, so only 1..256 fit: 256 gives FF 00, while 0
    // and 257 give an empty array.
    QTest::newRow("count 4 (read data)") << CountFrame(4) << bytes({0x03, 0xFC});
    QTest::newRow("count 256") << CountFrame(256) << bytes({0xFF, 0x00});
    QTest::newRow("count 257") << CountFrame(257) << QByteArray();
    QTest::newRow("count 0") << CountFrame(0) << QByteArray();
    // The check byte XORs everything before it, the length byte too: 02 ^ 10 ^ 20 ^ 40 = 72.
    QTest::newRow("data of 3 bytes") << DataFrame(bytes({0x10, 0x20, 0x40})) << bytes({0x02, 0x10, 0x20, 0x40, 0x72});
    QTest::newRow("empty data") << DataFrame({}) << QByteArray();
    QTest::newRow("data of 257 bytes") << DataFrame(QByteArray(257, 'x')) << QByteArray();
    // Word frames hold 03, the value low byte first, then the XOR: 03 ^ 78 ^ 56 ^ 34 ^ 12 = 0B.
    QTest::newRow("word 0x12345678") << WordFrame(0x12345678) << bytes({0x03, 0x78, 0x56, 0x34, 0x12, 0x0B});
    // The page count − 1 takes two bytes, and here the check byte is 00 because 00 ^ 01 ^ 01 ^ 10
    // ^ 01 ^ 11 cancels out; an odd-length list gives no frame.
    QTest::newRow("erase of 2 pages") << EraseFrame(bytes({0x01, 0x10, 0x01, 0x11}))
                                      << bytes({0x00, 0x01, 0x01, 0x10, 0x01, 0x11, 0x00});
    QTest::newRow("erase of half a page") << EraseFrame(bytes({0x01})) << QByteArray();
    QTest::newRow("certification of 31 bytes") << CertificationFrame(QByteArray(31, '\x01')) << QByteArray();
}

void TestBootFrames::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Hex text with blanks makes a failing row print both frames as readable byte lists.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestBootFrames::eraseChunks_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<BootBus>("bus");
    QTest::addColumn<QList<int>>("chunkPages");
    // Chunks hold at most 20 pages on I2C and SPI and 125 on CAN, with the remainder last.
    QTest::newRow("45 pages on I2C") << 45 << BootBus::I2C << QList<int>{20, 20, 5};
    QTest::newRow("40 pages on SPI") << 40 << BootBus::SPI << QList<int>{20, 20};
    QTest::newRow("300 pages on CAN") << 300 << BootBus::CAN << QList<int>{125, 125, 50};
    QTest::newRow("nothing to erase") << 0 << BootBus::CAN << QList<int>{};
}

void TestBootFrames::eraseChunks()
{
    QFETCH(int, pages);
    QFETCH(BootBus, bus);
    QFETCH(QList<int>, chunkPages);
    const QByteArray list = pageList(0x100, pages);
    const QList<QByteArray> chunks = EraseChunks(list, bus);
    QList<int> sizes;
    QByteArray joined;
    for (const QByteArray &chunk : chunks) {
        const QByteArray frame = EraseFrame(chunk);
        const int n = chunk.size() / 2;
        sizes.append(n);
        // Each frame is 2 header bytes, 2 bytes per page and a check byte, 2n + 3 in all, and its
        // last byte must equal CRC8 of the rest.
        QCOMPARE(frame.left(2), bytes({(n - 1) >> 8, (n - 1) & 0xFF}));
        QCOMPARE(frame.size(), 2 * n + 3);
        QCOMPARE(quint8(frame.back()), CRC8(frame.chopped(1)));
        joined += chunk;
    }
    QCOMPARE(sizes, chunkPages);
    // The joined chunks must give back the list, so no page is lost, doubled or reordered.
    QCOMPARE(joined, list);
}

void TestBootFrames::packets_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("300 bytes by 128") << 300 << 128 << QList<int>{128, 128, 44};
    QTest::newRow("256 bytes by 256") << 256 << 256 << QList<int>{256};
    QTest::newRow("8 bytes by 4") << 8 << 4 << QList<int>{4, 4};
    QTest::newRow("packet size 0") << 300 << 0 << QList<int>{};
    QTest::newRow("packet size 257") << 300 << 257 << QList<int>{};
}

void TestBootFrames::packets()
{
    QFETCH(int, length);
    QFETCH(int, packetSize);
    QFETCH(QList<int>, lengths);
    QByteArray piece(length, '\0');
    // With the pattern i * 7, a packet taken from the wrong offset fails the data comparison.
    for (int i = 0; i < length; ++i)
        piece[i] = char(i * 7);
    const quint32 start = 0x08000100;
    const QList<BootPacket> packets = Packets(start, length, packetSize);
    QList<int> got;
    for (int k = 0; k < packets.size(); ++k) {
        const BootPacket &p = packets[k];
        got.append(p.length);
        // For 300 bytes by 128, the third packet starts at 0x08000200 and holds 44 bytes.
        QCOMPARE(p.address, start + quint32(k * packetSize));
        const QByteArray frame = DataFrame(piece.mid(p.offset, p.length));
        QCOMPARE(quint8(frame[0]), quint8(p.length - 1));
        QCOMPARE(frame.mid(1, p.length), piece.mid(p.offset, p.length));
        // 44 bytes give the count frame 2B D4.
        QCOMPARE(CountFrame(p.length), bytes({p.length - 1, (p.length - 1) ^ 0xFF}));
    }
    QCOMPARE(got, lengths);
}

void TestBootFrames::packetSizeRefused()
{
    // CheckPacketSize only returns the refusal text (empty for 1..256), so the recorder must catch
    // no prompt.
    PromptRecorder recorder;
    QCOMPARE(CheckPacketSize(1), QString());
    QCOMPARE(CheckPacketSize(256), QString());
    QCOMPARE(CheckPacketSize(0), QStringLiteral("芯片的PacketSize为0,应在1到256之间!"));
    QCOMPARE(CheckPacketSize(512), QStringLiteral("芯片的PacketSize为512,应在1到256之间!"));
    QVERIFY(recorder.shown.isEmpty()); // the dialog that chose the chip shows the refusal
}

void TestBootFrames::certificationValue()
{
    const std::optional<QByteArray> value =
        CertificationValue("12345678-9ABCDEF0-00000001-00000000-FFFFFFFF-00000000-00000000-A5A5A5A5");
    QVERIFY(value);
    QCOMPARE(value->size(), 32);
    // Each dash-separated group is a 32-bit value stored low byte first, so 12345678 becomes 78 56
    // 34 12.
    QCOMPARE(value->left(12), bytes({0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A, 0x01, 0x00, 0x00, 0x00}));
    QCOMPARE(value->right(4), bytes({0xA5, 0xA5, 0xA5, 0xA5}));
    const QByteArray frame = CertificationFrame(*value);
    QCOMPARE(frame.size(), 33);
    // The 33rd byte XORs all 32, and the FFFFFFFF and A5A5A5A5 groups each cancel to zero, so only
    // the first three groups remain.
    QCOMPARE(quint8(frame.back()), quint8(0x12 ^ 0x34 ^ 0x56 ^ 0x78 ^ 0x9A ^ 0xBC ^ 0xDE ^ 0xF0 ^ 0x01));

    // Two groups, non-hex digits and 65 characters are refused, while 64 lower-case hex digits
    // without dashes are accepted.
    QVERIFY(!CertificationValue("12345678-9ABCDEF0"));
    QVERIFY(!CertificationValue(QString(64, 'G')));
    QVERIFY(!CertificationValue(QString(65, 'A')));
    QVERIFY(CertificationValue(QString(64, 'a')));
}

void TestBootFrames::readValue()
{
    // The bytes are read low first; three bytes give no value.
    QCOMPARE(ReadValue(bytes({0x11, 0x22, 0x33, 0x44})), std::optional<quint32>(0x44332211));
    QCOMPARE(ReadValue(bytes({0x11, 0x22, 0x33})), std::optional<quint32>());
}

QTEST_GUILESS_MAIN(TestBootFrames)
#include "tst_bootframes.moc"
