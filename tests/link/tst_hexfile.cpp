/*
 * Tests the reading of Intel HEX files and the image check value. GetCheckValue is compared with a
 * bitwise reference, and the intelhex checksum and RecordReader are checked on single lines.
 * GetHexData is checked as it turns a file, a start address and a flash size into a flash image:
 * it fills gaps with 0xFF, pads to whole words, refuses files that go backwards, overlap or leave
 * the flash, and leaves out and lists bad records. Each row's lines are written to a temporary
 * file named after its data tag before GetHexData reads them back.
 */
#include "link/hexfile.h"
#include "link/intelhex.h"
#include "scenario.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

QByteArray data00(quint16 address, const QByteArray &data)
{
    // The type 0x00 data record places its bytes at a 16-bit offset from the extended address
    // currently in force.
    return HexRecord(0x00, address, data);
}

QByteArray upper04(quint16 upper)
{
    // The upper 16 address bits become two big-endian bytes: 0x802 is padded to "0802", giving the
    // bytes 08 02, which the image reads as a base of 0x08020000.
    return HexRecord(0x04, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}

QByteArray segment02(quint16 segment)
{
    // The segment becomes two bytes in the same way; the image multiplies it by 16 to get the
    // base.
    return HexRecord(0x02, 0, QByteArray::fromHex(QByteArray::number(segment, 16).rightJustified(4, '0')));
}

const QByteArray endOfFile = ":00000001FF";

// Sixteen bytes that differ from those of every other tag.
QByteArray block(int tag, int size = 16)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(tag * 16 + i));
    return bytes;
}

QByteArray fill(int count)
{
    // 0xFF is the value the image puts into gaps and into the padding up to whole words.
    return QByteArray(count, '\xFF');
}

#ifdef Q_OS_UNIX
// The most memory the process has held so far.
long peakResidentKiB()
{
    rusage usage{};
    // ru_maxrss is a high-water mark, so callers compare two readings and count only the growth.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

// The check value straight from its definition: each little-endian word XORed into the
// register, then 32 single-bit shifts.
quint32 bitwiseCheckValue(const QByteArray &image)
{
    // Bytes past the last whole word are skipped here, which is why a partial word is compared
    // with an explicitly padded image.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i + 4 <= image.size(); i += 4) {
        crc ^= quint32(quint8(image[i])) | quint32(quint8(image[i + 1])) << 8 | quint32(quint8(image[i + 2])) << 16 |
               quint32(quint8(image[i + 3])) << 24;
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

} // namespace

class TestHexFile : public QObject
{
    Q_OBJECT

private:
    // Fixture files live until the test object is destroyed.
    QTemporaryDir dir;

    QString write(const QByteArrayList &lines, const QByteArray &separator = "\n")
    {
        // Spaces in the data tag become underscores in the file name. Both separators of one row
        // write the same path, so the second write replaces the first.
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".hex");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture %s", qPrintable(path));
        // The separator also ends the last line.
        file.write(lines.join(separator) + separator);
        return path;
    }

private slots:
    void checkValue_data();
    void checkValue();
    void checkValueMatchesDefinition_data();
    void checkValueMatchesDefinition();
    void checkValueOfPartialWordIsThatOfPaddedImage();
    void checksums();
    void recordDecoding_data();
    void recordDecoding();
    void recordLines();
    void image_data();
    void image();
    void refused_data();
    void refused();
    void garbageIsRefusedWithBoundedMemory();
    void badRecord_data();
    void badRecord();
    void unreadableFile();
};

void TestHexFile::checkValue_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<quint32>("expected");
    // The erased word is XORed into the all-ones register, which leaves 0, and shifting 0 keeps it
    // 0.
    QTest::newRow("erased word") << QByteArray::fromHex("FFFFFFFF") << quint32(0x00000000);
    QTest::newRow("zero word") << QByteArray::fromHex("00000000") << quint32(0xC704DD7B);
    QTest::newRow("word 0x12345678") << QByteArray::fromHex("78563412") << quint32(0xDF8A8A2B);
}

void TestHexFile::checkValue()
{
    QFETCH(QByteArray, image);
    QFETCH(quint32, expected);
    QCOMPARE(GetCheckValue(image), expected);
}

// Lengths around the 32-byte blocks, so that whole blocks, trailing words and both
// together are compared with the definition.
void TestHexFile::checkValueMatchesDefinition_data()
{
    QTest::addColumn<QByteArray>("image");
    // A fixed seed gives the same images on every run.
    QRandomGenerator random(1234);
    for (int size : {0, 4, 28, 32, 36, 60, 64, 68, 4096 + 12}) {
        QByteArray image(size, '\0');
        for (char &byte : image)
            byte = char(random.generate());
        QTest::addRow("%d bytes", size) << image;
    }
}

void TestHexFile::checkValueMatchesDefinition()
{
    QFETCH(QByteArray, image);
    QCOMPARE(GetCheckValue(image), bitwiseCheckValue(image));
}

void TestHexFile::checkValueOfPartialWordIsThatOfPaddedImage()
{
    // 21 bytes are five words and one byte; padding them with three 0xFF bytes to six words gives
    // the same value.
    const QByteArray image = block(1, 21);
    QCOMPARE(GetCheckValue(image), bitwiseCheckValue(image + fill(3)));
}

// The record checksum is the two's complement of the byte sum, so a record's bytes sum to zero.
void TestHexFile::checksums()
{
    // 03 + 00 + 30 + 00 + 02 + 33 + 7A = 0xE2, and 0x100 − 0xE2 = 0x1E. The next row sums to 1 and
    // gives 0xFF. The 80 + 80 row sums to 0x100, whose low byte and checksum are both 0.
    const QByteArray record = QByteArray::fromHex("0300300002337A");
    QCOMPARE(intelhex::ByteSum(record.constData(), record.size()), quint8(0xE2));
    QCOMPARE(intelhex::RecordChecksum(record), quint8(0x1E));
    QCOMPARE(intelhex::RecordChecksum(QByteArray::fromHex("0100000000")), quint8(0xFF));
    QCOMPARE(intelhex::RecordChecksum(QByteArray::fromHex("80000080")), quint8(0x00)); // not 256
    QCOMPARE(intelhex::RecordChecksum(QByteArray()), quint8(0x00));
}

void TestHexFile::recordDecoding_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("well_formed");
    QTest::addColumn<bool>("checksum_ok");
    // A record that is not well formed is never reported as checksum_ok. The bytes column is empty
    // only when the digits themselves cannot be decoded.
    QTest::newRow("data record") << QByteArray(":0300300002337A1E") << QByteArray::fromHex("0300300002337A1E") << true
                                 << true;
    QTest::newRow("lower-case digits") << QByteArray(":0300300002337a1e") << QByteArray::fromHex("0300300002337A1E")
                                       << true << true;
    QTest::newRow("end record") << endOfFile << QByteArray::fromHex("00000001FF") << true << true;
    QTest::newRow("sum wrapping to zero")
        << QByteArray(":0100000000FF") << QByteArray::fromHex("0100000000FF") << true << true;
    QTest::newRow("blanks after the record")
        << QByteArray(":0100000000FF \t\r") << QByteArray::fromHex("0100000000FF") << true << true;
    QTest::newRow("wrong checksum") << QByteArray(":0300300002337A1F") << QByteArray::fromHex("0300300002337A1F")
                                    << true << false;
    QTest::newRow("count does not match the data")
        << QByteArray(":0200300002337A1F") << QByteArray::fromHex("0200300002337A1F") << false << false;
    // A type 04 record must carry exactly two data bytes, so three make it malformed although it
    // decodes.
    QTest::newRow("extended address of three bytes")
        << QByteArray(":03000004080000F1") << QByteArray::fromHex("03000004080000F1") << false << false;
    QTest::newRow("too short for a record")
        << QByteArray(":00000001") << QByteArray::fromHex("00000001") << false << false;
    QTest::newRow("odd number of digits") << QByteArray(":0300300002337A1") << QByteArray() << false << false;
    QTest::newRow("not a digit") << QByteArray(":03003000023G7A1E") << QByteArray() << false << false;
    QTest::newRow("colon only") << QByteArray(":") << QByteArray() << false << false;
}

void TestHexFile::recordDecoding()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, well_formed);
    QFETCH(bool, checksum_ok);
    const QByteArray text = "; made by hand\r\n" + line + "\n";
    intelhex::RecordReader reader(text);
    intelhex::Record record;
    QVERIFY(reader.next(record));
    QCOMPARE(record.line, 2);
    QCOMPARE(record.lineText(), line.trimmed());
    QCOMPARE(record.bytes.toHex(), bytes.toHex());
    QCOMPARE(record.well_formed, well_formed);
    QCOMPARE(record.checksum_ok, checksum_ok);
    QVERIFY(!reader.next(record));
}

// Every line counts, record or not; the last line needs no line end; the buffer a record is
// decoded into serves records of every length.
void TestHexFile::recordLines()
{
    const QByteArray text = data00(0x0010, block(1)) + "\n\n0300300002337A1E\n" + upper04(0x0802) + "\r\n" +
                            data00(0x1234, block(2, 3)) + "\n" + endOfFile;
    intelhex::RecordReader reader(text);
    intelhex::Record record;
    QList<int> lines;
    QList<int> types;
    while (reader.next(record)) {
        QVERIFY(record.checksum_ok);
        lines << record.line;
        types << record.type();
    }
    QCOMPARE(lines, (QList<int>{1, 4, 5, 6}));
    QCOMPARE(types, (QList<int>{intelhex::DataRecord, intelhex::ExtendedLinearAddressRecord, intelhex::DataRecord,
                                intelhex::EndOfFileRecord}));

    // The same Record object is reused for every record, so data() and dataSize() must reflect the
    // latest record however long the earlier one was.
    intelhex::RecordReader again(text);
    QVERIFY(again.next(record));
    QCOMPARE(record.address(), quint16(0x0010));
    QCOMPARE(QByteArray(record.data(), record.dataSize()), block(1));
    QVERIFY(again.next(record));
    QCOMPARE(record.baseAddress(), std::optional<quint32>(0x08020000));
    QVERIFY(again.next(record));
    QCOMPARE(record.address(), quint16(0x1234));
    QCOMPARE(QByteArray(record.data(), record.dataSize()), block(2, 3));
}

void TestHexFile::image_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("flash");
    QTest::addColumn<QByteArray>("expected");

    // Records below the start address are dropped, and the image begins at the start address, with
    // 0xFF up to the first record.
    const quint32 mib = 0x100000;
    QTest::newRow("first record at the start address")
        << QByteArrayList{upper04(0x0802), data00(0x0000, block(1)), data00(0x0010, block(2)), endOfFile}
        << quint32(0x08020000) << mib << block(1) + block(2);
    QTest::newRow("first record above the start is placed at its address")
        << QByteArrayList{upper04(0x0802), data00(0x0100, block(1)), data00(0x0110, block(2)), endOfFile}
        << quint32(0x08020000) << mib << fill(0x100) + block(1) + block(2);
    QTest::newRow("records below the start across several upper addresses")
        << QByteArrayList{upper04(0x0800), data00(0x0000, block(1)), upper04(0x0801),          data00(0xFFF0, block(2)),
                          upper04(0x0802), data00(0x0000, block(3)), data00(0x0010, block(4)), endOfFile}
        << quint32(0x08020000) << mib << block(3) + block(4);
    QTest::newRow("no upper address record")
        << QByteArrayList{data00(0x0000, block(1)), data00(0x0010, block(2)), endOfFile} << quint32(0) << mib
        << block(1) + block(2);
    QTest::newRow("gap inside a segment is filled")
        << QByteArrayList{data00(0x0000, block(1)), data00(0x0020, block(2)), endOfFile} << quint32(0) << mib
        << block(1) + fill(16) + block(2);
    QTest::newRow("next segment follows without fill")
        << QByteArrayList{upper04(0x0802), data00(0xFFF0, block(1)), upper04(0x0803), data00(0x0000, block(2)),
                          endOfFile}
        << quint32(0x0802FFF0) << mib << block(1) + block(2);
    // block(1) ends at 0x08020010 and block(2) begins at 0x08030010, so the gap is 0x10000 bytes
    // of 0xFF.
    QTest::newRow("gap across a segment boundary is filled")
        << QByteArrayList{upper04(0x0802), data00(0x0000, block(1)), upper04(0x0803), data00(0x0010, block(2)),
                          endOfFile}
        << quint32(0x08020000) << mib << block(1) + fill(0x10000) + block(2);
    QTest::newRow("image filling the flash exactly")
        << QByteArrayList{data00(0x0000, block(1)), data00(0x0030, block(2)), endOfFile} << quint32(0) << quint32(0x40)
        << block(1) + fill(0x20) + block(2);
    QTest::newRow("padded with 0xFF to whole words")
        << QByteArrayList{data00(0x0000, block(1, 5)), endOfFile} << quint32(0) << mib << block(1, 5) + fill(3);
    QTest::newRow("lower-case digits") << QByteArrayList{data00(0x0000, block(10)).toLower(), endOfFile} << quint32(0)
                                       << mib << block(10);
    QTest::newRow("other types ignored, reading goes on after the end record")
        << QByteArrayList{data00(0x0000, block(1)), HexRecord(0x05, 0, QByteArray::fromHex("08020000")),
                          HexRecord(0x03, 0, QByteArray::fromHex("00000000")), endOfFile, data00(0x0010, block(2))}
        << quint32(0) << mib << block(1) + block(2);
    // A segment record's base is the segment × 16; the last extended address record of
    // either kind is the one in force.
    QTest::newRow("02 alone") << QByteArrayList{segment02(0x1000), data00(0x0000, block(1)), endOfFile}
                              << quint32(0x10000) << mib << block(1);
    // The base 0x1000 × 16 = 0x10000 is followed by 0x20000, so the gap after block(1) is 0x20000
    // − 0x10010 = 0x10000 − 16.
    QTest::newRow("02 then 04") << QByteArrayList{segment02(0x1000), data00(0x0000, block(1)), upper04(0x0002),
                                                  data00(0x0000, block(2)), endOfFile}
                                << quint32(0x10000) << mib << block(1) + fill(0x10000 - 16) + block(2);
    QTest::newRow("04 then 02") << QByteArrayList{upper04(0x0001), data00(0x0000, block(1)), segment02(0x2000),
                                                  data00(0x0000, block(2)), endOfFile}
                                << quint32(0x10000) << mib << block(1) + fill(0x10000 - 16) + block(2);
    // With a segment base of 0xFFF0, block(2) at offset 0x10 lands at 0x10000, linearly after
    // block(1).
    QTest::newRow("02 segment crossing 64 KiB")
        << QByteArrayList{segment02(0x0FFF), data00(0x0000, block(1)), data00(0x0010, block(2)), endOfFile}
        << quint32(0xFFF0) << mib << block(1) + block(2);
    QTest::newRow("lines without a record skipped")
        << QByteArrayList{"", "; built 2024", data00(0x0000, block(1)), "  ", data00(0x0010, block(2)), endOfFile}
        << quint32(0) << mib << block(1) + block(2);
}

void TestHexFile::image()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(quint32, start);
    QFETCH(quint32, flash);
    QFETCH(QByteArray, expected);
    // Every row is read with both LF and CRLF line ends.
    for (const QByteArray &separator : {QByteArray("\n"), QByteArray("\r\n")}) {
        const HexImage image = GetHexData(write(lines, separator), start, flash);
        QCOMPARE(image.data.toHex(' '), expected.toHex(' '));
        QVERIFY(image.bad_lines.isEmpty());
        QCOMPARE(image.error, QString());
        QVERIFY(image.usable());
    }
}

// Files that cannot be an image of the adapter's flash are refused as a whole, with the line
// that shows it, and give no data.
void TestHexFile::refused_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("flash");
    QTest::addColumn<QString>("why");

    const quint32 mib = 0x100000;
    QTest::newRow("record going backwards")
        << QByteArrayList{data00(0x0020, block(1)), data00(0x0000, block(2)), endOfFile} << quint32(0) << mib
        << "第2行";
    QTest::newRow("record going back to an earlier segment")
        << QByteArrayList{upper04(0x0001), data00(0x0000, block(1)), upper04(0x0000), data00(0x0100, block(2)),
                          endOfFile}
        << quint32(0) << mib << "第4行";
    QTest::newRow("record going back below the start")
        << QByteArrayList{upper04(0x0802), data00(0x0000, block(1)), upper04(0x0801), data00(0x0000, block(2)),
                          endOfFile}
        << quint32(0x08020000) << mib << "第4行";
    // With a base of 0x10000, an offset of 0xFFF8 plus 16 bytes runs past the 16-bit offset range.
    QTest::newRow("record wrapping to the start of its segment")
        << QByteArrayList{segment02(0x1000), data00(0xFFF8, block(1)), endOfFile} << quint32(0x10000) << mib << "第2行";
    // block(2) at 0x08 lands inside block(1), which spans 0x00 to 0x0F.
    QTest::newRow("overlapping records") << QByteArrayList{data00(0x0000, block(1)), data00(0x0008, block(2)),
                                                           endOfFile}
                                         << quint32(0) << mib << "重叠";
    // The record spans 0x08020000 to 0x0802000F, which straddles the start address 0x08020008.
    QTest::newRow("record crossing the start address")
        << QByteArrayList{upper04(0x0802), data00(0x0000, block(1)), endOfFile} << quint32(0x08020008) << mib
        << "第2行";
    QTest::newRow("data below the start only") << QByteArrayList{upper04(0x0801), data00(0x0000, block(1)), endOfFile}
                                               << quint32(0x08020000) << mib << "起始地址0x08020000";
    QTest::newRow("no data at all") << QByteArrayList{upper04(0x0802), endOfFile} << quint32(0x08020000) << mib
                                    << "没有程序数据";
    // 0x31 + 16 = 0x41, one byte past the 0x40-byte flash.
    QTest::newRow("one byte beyond the flash")
        << QByteArrayList{data00(0x0000, block(1)), data00(0x0031, block(2)), endOfFile} << quint32(0) << quint32(0x40)
        << "第2行";
    // 0x7FFFFFF0 lies far beyond start + flash = 0x08100000, and the message shows the last
    // address as 0x080FFFFF.
    QTest::newRow("first record far above the start")
        << QByteArrayList{upper04(0x7FFF), data00(0xFFF0, block(1)), endOfFile} << quint32(0x08020000)
        << quint32(0xE0000) << "超出了Flash范围0x08020000-0x080FFFFF";
}

void TestHexFile::refused()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(quint32, start);
    QFETCH(quint32, flash);
    QFETCH(QString, why);
    const HexImage image = GetHexData(write(lines), start, flash);
    // The error only has to contain the fragment, so the rest of its wording may vary.
    QVERIFY2(image.error.contains(why), qPrintable(image.error));
    QVERIFY(image.data.isEmpty());
    QVERIFY(!image.usable());
}

// Three megabytes of well-formed records at random addresses: placed as they come, their gaps
// would fill gigabytes. The reader refuses the file and its memory stays near the file's size.
void TestHexFile::garbageIsRefusedWithBoundedMemory()
{
#ifndef Q_OS_UNIX
    QSKIP("peak memory is read with getrusage");
#else
    const QString path = dir.filePath(QStringLiteral("garbage.hex"));
    {
        QRandomGenerator random(77);
        QByteArray text;
        text.reserve(3 << 20);
        // A fixed seed gives a reproducible 3 MiB of text in which one line in ten is a random
        // upper address.
        while (text.size() < (3 << 20)) {
            const quint32 r = random.generate();
            if (r % 10 == 0) {
                text += upper04(quint16(r >> 16)) + "\n";
                continue;
            }
            QByteArray data(1 + int(r % 16), '\0');
            for (char &byte : data)
                byte = char(random.generate());
            text += data00(quint16(r >> 8), data) + "\n";
        }
        QVERIFY(WriteFile(path, text));
    }
    const long before = peakResidentKiB();
    // The limit of 32 × 1024 KiB is 32 MiB of growth, far less than the gigabytes that filling
    // every gap would need.
    const HexImage image = GetHexData(path, 0x08020000, 0xE0000);
    QVERIFY(!image.error.isEmpty());
    QVERIFY(image.data.isEmpty());
    QVERIFY2(peakResidentKiB() - before < 32 * 1024, qPrintable(QString::number(peakResidentKiB() - before)));
#endif
}

// A bad record is left out of the image (the gap rule puts 0xFF where it was), named on
// standard error and listed, so that the file can be refused before an update.
void TestHexFile::badRecord_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<QString>("diagnostic");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<int>>("bad_lines");

    QByteArray wrong = data00(0x0010, block(2));
    // Flipping the last checksum digit keeps the record well formed while making its checksum
    // wrong.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    QTest::newRow("wrong checksum") << QByteArrayList{data00(0x0000, block(1)), wrong, data00(0x0020, block(3)),
                                                      endOfFile}
                                    << quint32(0)
                                    << "checksum failed! 10 00 10 00 " +
                                           QString::fromLatin1(block(2).toHex(' ').toUpper()) + " " +
                                           QString::fromLatin1(wrong.right(2))
                                    << block(1) + fill(16) + block(3) << QList<int>{2};
    QTest::newRow("count does not match the data")
        << QByteArrayList{data00(0x0000, block(1)), ":0F001000" + block(2).toHex().toUpper() + "00",
                          data00(0x0020, block(3)), endOfFile}
        << quint32(0) << QString() << block(1) + fill(16) + block(3) << QList<int>{2};
    QTest::newRow("not a digit") << QByteArrayList{data00(0x0000, block(1)),
                                                   data00(0x0010, block(2)).replace(9, 1, "Z"), endOfFile}
                                 << quint32(0) << QString() << block(1) << QList<int>{2};
    QTest::newRow("bad record before the start is reported too")
        << QByteArrayList{upper04(0x0801), wrong, upper04(0x0802), data00(0x0000, block(1)), endOfFile}
        << quint32(0x08020000) << QString() << block(1) << QList<int>{2};
    // A malformed upper address record is listed, and the data that follows is placed as if no
    // base were set.
    QTest::newRow("bad upper address record")
        << QByteArrayList{HexRecord(0x04, 0, QByteArray::fromHex("080200")), data00(0x0000, block(1)), endOfFile}
        << quint32(0) << QString() << block(1) << QList<int>{1};
}

void TestHexFile::badRecord()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(quint32, start);
    QFETCH(QString, diagnostic);
    QFETCH(QByteArray, expected);
    QFETCH(QList<int>, bad_lines);
    // Qt Test fails the test when an ignored message is never emitted, so every row must produce a
    // warning that starts with this text.
    if (diagnostic.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^checksum failed! "));
    else
        QTest::ignoreMessage(QtWarningMsg, qPrintable(diagnostic));
    const HexImage image = GetHexData(write(lines), start, 0x100000);
    QCOMPARE(image.data.toHex(' '), expected.toHex(' '));
    QCOMPARE(image.bad_lines, bad_lines);
    QVERIFY(!image.usable());
}

void TestHexFile::unreadableFile()
{
    // The path is never created, so the file cannot be opened.
    const HexImage image = GetHexData(dir.filePath("missing.hex"), 0, 0x100000);
    QVERIFY(!image.error.isEmpty());
    QVERIFY(image.data.isEmpty());
    QVERIFY(!image.usable());
}

QTEST_GUILESS_MAIN(TestHexFile)
#include "tst_hexfile.moc"
