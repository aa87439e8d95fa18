/*
 * Checks how TargetImage::Load turns Intel HEX text into one padded piece per chip bank for a
 * ChipGeometry, how it refuses bad files through its error out-parameter, and how GetHex and
 * SaveHex write text that loads back unchanged. Most slots are data-driven: each _data slot builds
 * HEX text in memory with the helpers below, ImageFiles writes it to a temporary file, and the
 * test slot compares the loaded start addresses, bank indexes, piece bytes, erase entries,
 * lengths, check values and warning with the expected columns. Refusal messages and line numbers
 * are compared exactly, so they are part of the checked behaviour.
 */
#include "engines/bootloader/mytarnmap.h"
#include "engines/bootloader/targetimage.h"

#include <QFile>
#include <QTemporaryDir>
#include "promptrecorder.h"
#include "scenario.h"

#include <QtTest>

// Needed so QTest::addColumn and QFETCH can carry ChipGeometry values in the data-driven slots.
Q_DECLARE_METATYPE(ChipGeometry)

namespace {

// Expected refusal when no data falls inside any bank window: empty files, files without records,
// zero-size banks and data only outside the chip all end here.
const QString AddressMessage = QStringLiteral("Hex文件地址不合法!");
// Expected refusal when a record or its 0xFF fill starts in a bank but runs past that bank's end.
const QString LengthMessage = QStringLiteral("Hex文件长度不合法!");

// Bank 0: pages 0..15 of 256 bytes at 0x08000000. Bank 1: pages 0x80..0x19F of 256 bytes at
// 0x08010000.
ChipGeometry twoBanks()
{
    return ChipGeometry{{0x08000000, 0x08010000}, {0, 0x80}, {15, 0x19F}, 256};
}

// Page numbers run from 0 to pages-1, so oneBank(0, 16, 256) covers 0x0000..0x0FFF, which is the
// "small" chip most rows use.
ChipGeometry oneBank(quint32 start, int pages, int pageSize)
{
    return ChipGeometry{{start}, {0}, {pages - 1}, pageSize};
}

QByteArray counting(int length, int from = 0)
{
    // Values go through char, so they wrap modulo 256: counting(768) repeats 0x00..0xFF three
    // times.
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char(from + i);
    return bytes;
}

// The writer's text for one piece: a quick way to make HEX files of a given shape.
QByteArray hexOf(quint32 start, const QByteArray &bytes)
{
    // The start address is given as hex digits without a prefix, which is the form GetHex expects,
    // and the QString result is narrowed back to bytes for writing.
    return TargetImage::GetHex({QString::number(start, 16)}, {bytes}).toLatin1();
}

// The erase entries of pages first..last.
QByteArray pages(int first, int last)
{
    QByteArray entries;
    for (int page = first; page <= last; ++page)
        entries += char(page / 256) + QByteArray(1, char(page % 256));
    return entries;
}

// The record with a checksum that does not fit it.
QByteArray spoiled(QByteArray record)
{
    // Drops the two checksum digits and the trailing newline, so the argument must end in "\n";
    // the replacement checksum "00" no longer matches the record's bytes.
    record.chop(3);
    return record + "00\n";
}

// Each instance owns a temporary directory that is removed together with its files when the
// instance goes out of scope; count gives every written file its own name.
class ImageFiles
{
public:
    QString write(const QByteArray &text)
    {
        // Names run image0.hex, image1.hex and so on, so one ImageFiles can hold several images
        // without overwriting.
        const QString path = dir.filePath(QStringLiteral("image%1.hex").arg(count++));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }
    // Writes the text to a new file and loads it; error is only meaningful when the result is
    // empty.
    std::optional<TargetImage> load(const QByteArray &text, const ChipGeometry &geometry, QString &error)
    {
        return TargetImage::Load(write(text), geometry, error);
    }
    // Returns a path inside the directory without creating the file, for tests that write with
    // SaveHex or need a file that does not exist.
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    int count = 0;
};

} // namespace

class TestTargetImage : public QObject
{
    Q_OBJECT

private slots:
    void writerLines();
    void pieces_data();
    void pieces();
    void refusals_data();
    void refusals();
    void placedByAddress_data();
    void placedByAddress();
    void readBackOfEveryLayout_data();
    void readBackOfEveryLayout();
    void checkValues();
    void readBackRoundTrip();
    void chipGeometry();
    void refusalIsReturnedNotShown();
};

void TestTargetImage::writerLines()
{
    // Twenty bytes at 0x08000000 come out as the upper-address record, a full 16-byte record, a
    // 4-byte record at offset 0x0010 and the end record.
    const QString text = TargetImage::GetHex({QStringLiteral("08000000")}, {counting(20)});
    QCOMPARE(text.split('\n'), (QStringList{":020000040800F2", ":10000000000102030405060708090A0B0C0D0E0F78",
                                            ":0400100010111213A6", ":00000001FF"}));
    // An address string that is not valid hex, or a call with no data, gives empty text rather
    // than a partial file.
    QVERIFY(TargetImage::GetHex({QStringLiteral("0800000G")}, {counting(4)}).isEmpty());
    QVERIFY(TargetImage::GetHex({QStringLiteral("08000000")}, {}).isEmpty());
}

void TestTargetImage::pieces_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<ChipGeometry>("geometry");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<int>>("banks");
    QTest::addColumn<QList<QByteArray>>("data");
    QTest::addColumn<QByteArray>("erase");

    const ChipGeometry small = oneBank(0, 16, 256);
    const QByteArray ff16(16, char(0xFF));
    const QByteArray r100 = ":10010000000102030405060708090A0B0C0D0E0F77\n";
    const QByteArray r110 = ":10011000101112131415161718191A1B1C1D1E1F67\n";
    const QByteArray r120 = ":10012000202122232425262728292A2B2C2D2E2F57\n";
    const QByteArray eof = ":00000001FF\n";

    // The records at 0x100 and 0x120 join into one piece whose missing 0x110..0x11F is filled with
    // 0xFF; everything lies in page 1, so the erase buffer holds the single entry 0x00 0x01.
    QTest::newRow("16-byte gap filled") << (r100 + r120 + eof) << small << QStringList{"00000100"} << QList<int>{0}
                                        << QList<QByteArray>{counting(16) + ff16 + counting(16, 0x20)}
                                        << QByteArray("\x00\x01", 2);
    // Lower-case hex digits are accepted, including in the checksum.
    QTest::newRow("lower-case records") << (r100.toLower() + eof) << small << QStringList{"00000100"} << QList<int>{0}
                                        << QList<QByteArray>{counting(16)} << QByteArray("\x00\x01", 2);
    // Pieces are padded with 0xFF to a multiple of four bytes: 10 becomes 12, while 12 is left as
    // it is.
    QTest::newRow("10 bytes fill to 12") << hexOf(0, counting(10)) << small << QStringList{"00000000"} << QList<int>{0}
                                         << QList<QByteArray>{counting(10) + "\xFF\xFF"} << QByteArray(2, '\0');
    QTest::newRow("12 bytes stay 12") << hexOf(0, counting(12)) << small << QStringList{"00000000"} << QList<int>{0}
                                      << QList<QByteArray>{counting(12)} << QByteArray(2, '\0');
    // 768 bytes from 0x200 cover pages 2, 3 and 4 of 256 bytes; four more bytes reach into page 5
    // and add a fourth entry.
    QTest::newRow("3 pages: 3 erase entries")
        << hexOf(0x200, counting(768)) << small << QStringList{"00000200"} << QList<int>{0}
        << QList<QByteArray>{counting(768)} << QByteArray("\x00\x02\x00\x03\x00\x04", 6);
    QTest::newRow("3 pages and 4 bytes: 4 entries")
        << hexOf(0x200, counting(772)) << small << QStringList{"00000200"} << QList<int>{0}
        << QList<QByteArray>{counting(772)} << QByteArray("\x00\x02\x00\x03\x00\x04\x00\x05", 8);
    QTest::newRow("mid-page piece erases every page it touches")
        << hexOf(0x2F0, counting(32)) << small << QStringList{"000002F0"} << QList<int>{0}
        << QList<QByteArray>{counting(32)} << QByteArray("\x00\x02\x00\x03", 4);
    // The offset 0x9000 into bank 1 is 0x90 pages of 256 bytes, added to the bank's first page
    // 0x80 to give page 0x110, written as 0x01 0x10.
    QTest::newRow("start page 0x80, 0x90 pages in")
        << hexOf(0x08019000, counting(8)) << twoBanks() << QStringList{"08019000"} << QList<int>{1}
        << QList<QByteArray>{counting(8)} << QByteArray("\x01\x10", 2);
    // The end record is removed from the first text so the combined file has one end record; the
    // pieces go to banks 0 and 1, with erase entries for pages 0x0F and 0x80.
    QTest::newRow("two banks, two pieces")
        << (hexOf(0x08000F00, counting(4)).replace(":00000001FF", "") + hexOf(0x08010000, counting(8, 0x40)))
        << twoBanks() << QStringList{"08000F00", "08010000"} << QList<int>{0, 1}
        << QList<QByteArray>{counting(4), counting(8, 0x40)} << QByteArray("\x00\x0F\x00\x80", 4);
    // With 1024-byte pages from 0xF000, 0xFFF0 is offset 0xFF0 and lies in page 3, and the last
    // byte 0x1000F is offset 0x100F and lies in page 4, so the piece crosses the 64 KiB boundary
    // without being split.
    QTest::newRow("a piece across a 64 KiB boundary")
        << hexOf(0x0FFF0, counting(32)) << oneBank(0xF000, 64, 1024) << QStringList{"0000FFF0"} << QList<int>{0}
        << QList<QByteArray>{counting(32)} << QByteArray("\x00\x03\x00\x04", 4);
}

void TestTargetImage::pieces()
{
    QFETCH(QByteArray, hex);
    QFETCH(ChipGeometry, geometry);
    QFETCH(QStringList, starts);
    QFETCH(QList<int>, banks);
    QFETCH(QList<QByteArray>, data);
    QFETCH(QByteArray, erase);
    ImageFiles files;
    QString error;
    const std::optional<TargetImage> image = files.load(hex, geometry, error);
    // The load error is printed when the load fails, so a failing row shows why.
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->HexStartAddress, starts);
    QCOMPARE(image->bank, banks);
    QCOMPARE(image->hex_buf, data);
    QCOMPARE(image->ExtentstEraseBuffer.toHex(), erase.toHex());
    // listlength and sumlistLength must follow the padded piece sizes, not the byte counts in the
    // file.
    QList<int> lengths;
    qint64 sum = 0;
    for (const QByteArray &piece : data) {
        lengths.append(piece.size());
        sum += piece.size();
    }
    QCOMPARE(image->listlength, lengths);
    QCOMPARE(image->sumlistLength, sum);
}

void TestTargetImage::refusals_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<ChipGeometry>("geometry");
    QTest::addColumn<QString>("message");

    const ChipGeometry small = oneBank(0, 16, 256);
    QTest::newRow("data only above the last window") << hexOf(0x08030000, counting(16)) << twoBanks() << AddressMessage;
    QTest::newRow("empty file") << QByteArray() << small << AddressMessage;
    QTest::newRow("no record lines at all")
        << QByteArray("hello\n[Product]\n\x01\x02\xFF\n") << small << AddressMessage;
    // The first line with a record is numbered from 1; the checksum is checked before the record's
    // address is used.
    QTest::newRow("first record of the piece fails its checksum")
        << QByteArray(":10010000000102030405060708090A0B0C0D0E0F76\n:00000001FF\n") << small
        << QStringLiteral("Hex文件第1行记录校验错误!");
    const QByteArray r100 = ":10010000000102030405060708090A0B0C0D0E0F77\n";
    const QByteArray r110 = ":10011000101112131415161718191A1B1C1D1E1F67\n";
    const QByteArray r120 = ":10012000202122232425262728292A2B2C2D2E2F57\n";
    QTest::newRow("bad middle record") << (r100 + spoiled(r110) + r120) << small
                                       << QStringLiteral("Hex文件第2行记录校验错误!");
    QTest::newRow("bad last record") << (r100 + r110 + spoiled(r120)) << small
                                     << QStringLiteral("Hex文件第3行记录校验错误!");
    // A wrong upper address would put the data that follow somewhere else in the bank.
    QTest::newRow("extended address record with a bad checksum")
        << (spoiled(":020000040800F2\n") + ":0400000001020304F2\n") << twoBanks()
        << QStringLiteral("Hex文件第1行记录校验错误!");
    QTest::newRow("bad record outside every bank")
        << (r100 + spoiled(hexOf(0x1FFFF800, counting(4)).split('\n').at(1) + "\n")) << small
        << QStringLiteral("Hex文件第2行记录校验错误!");
    // The third record, at 0x108, overlaps the record at 0x100 even though the records are not in
    // address order.
    QTest::newRow("overlapping records") << (r110 + r100 + ":0401080001020304E9\n") << small
                                         << QStringLiteral("Hex文件数据地址重叠!");
    // A record that starts below the bank is refused with the address message even though its end
    // lies inside the bank.
    QTest::newRow("record reaching into a bank from below")
        << hexOf(0x0F8, counting(16)) << oneBank(0x100, 16, 256) << AddressMessage;
    // 0xFF8 plus 16 bytes reaches 0x1008, past the small bank's end at 0x1000; a record crossing
    // the end is refused, while records wholly past it are dropped with a warning (see
    // placedByAddress).
    QTest::newRow("record running past its bank's end") << hexOf(0xFF8, counting(16)) << small << LengthMessage;
    QTest::newRow("no banks in the chip") << hexOf(0, counting(16)) << ChipGeometry{} << AddressMessage;
    // 0x102 bytes from 0xEFE end exactly at 0x1000, but padding 0x102 to 0x104 pushes the piece
    // two bytes past the bank's end.
    QTest::newRow("fill running past the bank's end") << hexOf(0xEFE, counting(0x102)) << small << LengthMessage;
    // A page size of 0x7FFFFFFF over 0x10000 pages makes a bank far larger than 32 bits can hold;
    // the second data record sits under the upper address 0x4000 and must still be refused with
    // the length message.
    QTest::newRow("far record in a huge bank")
        << QByteArray(":0400000001020304F2\n:020000044000BA\n:0400000001020304F2\n")
        << ChipGeometry{{0}, {0}, {0xFFFF}, 0x7FFFFFFF} << LengthMessage;
    QTest::newRow("page size 0: the bank holds nothing")
        << hexOf(0, counting(4)) << oneBank(0, 16, 0) << AddressMessage;
    QTest::newRow("odd number of digits")
        << QByteArray("junk\n:1001000000010\n") << small << QStringLiteral("Hex文件第2行格式错误!");
    QTest::newRow("not a hex digit") << QByteArray(":10010000000102030405060708090A0B0C0D0E0FZ7\n") << small
                                     << QStringLiteral("Hex文件第1行格式错误!");
    // The length field says 0x0F but sixteen data bytes follow, so the line is a format error
    // rather than a checksum error.
    QTest::newRow("length byte disagrees") << QByteArray(":0F010000000102030405060708090A0B0C0D0E0F78\n") << small
                                           << QStringLiteral("Hex文件第1行格式错误!");
    // The writer's first two lines take 16 and 44 characters with their newlines, so cutting at 70
    // leaves ten characters of the third record.
    QTest::newRow("truncated last record")
        << hexOf(0, counting(40)).left(70) << small << QStringLiteral("Hex文件第3行格式错误!");
    // An extended address record must carry exactly two bytes; three is a format error.
    QTest::newRow("extended address of three bytes")
        << QByteArray(":03000004080000F1\n") << small << QStringLiteral("Hex文件第1行格式错误!");
    QTest::newRow("binary after a colon") << QByteArray(":\x00\x80\xFF\xFE\x01\x02\x03\x04\x05\x06", 11) << small
                                          << QStringLiteral("Hex文件第1行格式错误!");
}

void TestTargetImage::refusals()
{
    QFETCH(QByteArray, hex);
    QFETCH(ChipGeometry, geometry);
    QFETCH(QString, message);
    ImageFiles files;
    QString error;
    // Every refusal returns an empty optional and sets error; the message is then compared word
    // for word.
    QVERIFY(!files.load(hex, geometry, error));
    QCOMPARE(error, message);
}

// Where a record lies decides its piece, not where it stands in the file.
void TestTargetImage::placedByAddress_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<ChipGeometry>("geometry");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<QByteArray>>("data");
    QTest::addColumn<QByteArray>("erase");
    QTest::addColumn<QString>("warning");

    const ChipGeometry small = oneBank(0, 16, 256);
    // Source of 0xFF runs for the expected fill between records; 0x20000 covers the largest gap
    // used below.
    const QByteArray ff(0x20000, char(0xFF));

    // The bank's last page starts at 0x0801FC00: the check word comes after an extended address
    // record, above that page's first byte.
    QByteArray checked = counting(16) + ff.left(0x20000 - 16);
    checked.replace(0x1FFFC, 4, "\x11\x22\x33\x44");
    QTest::newRow("check word in the last page after an extended address")
        << TargetImage::GetHex({"08000000", "0801FFFC"}, {counting(16), "\x11\x22\x33\x44"}).toLatin1()
        << oneBank(0x08000000, 128, 1024) << QStringList{"08000000"} << QList<QByteArray>{checked} << pages(0, 127)
        << QString();
    // The option bytes at 0x1FFFF800 lie outside both banks and are dropped with a warning; the
    // two pieces around them join into one bank 0 piece with 0xF0 bytes of fill, spanning pages 0
    // and 1.
    QTest::newRow("option bytes between two sections")
        << TargetImage::GetHex({"08000000", "1FFFF800", "08000100"},
                               {counting(16), counting(16, 0x80), counting(16, 0x40)})
               .toLatin1()
        << twoBanks() << QStringList{"08000000"} << QList<QByteArray>{counting(16) + ff.left(0xF0) + counting(16, 0x40)}
        << pages(0, 1) << QStringLiteral("Hex文件中0x1FFFF800-0x1FFFF80F的数据不在芯片的Flash内,已略去!");
    // Pieces come out in bank order, not in the order their records appear in the file.
    QTest::newRow("a bank's data after the next bank's")
        << TargetImage::GetHex({"08010000", "08000100"}, {counting(8, 0x40), counting(16)}).toLatin1() << twoBanks()
        << QStringList{"08000100", "08010000"} << QList<QByteArray>{counting(16), counting(8, 0x40)}
        << QByteArray("\x00\x01\x00\x80", 4) << QString();
    // Pieces follow the order in which the geometry lists its banks, even when that order is
    // descending by address.
    QTest::newRow("banks listed in descending order")
        << TargetImage::GetHex({"08000100", "08010000"}, {counting(16), counting(8, 0x40)}).toLatin1()
        << ChipGeometry{{0x08010000, 0x08000000}, {0x80, 0}, {0x19F, 15}, 256} << QStringList{"08010000", "08000100"}
        << QList<QByteArray>{counting(8, 0x40), counting(16)} << QByteArray("\x00\x80\x00\x01", 4) << QString();
    QTest::newRow("records out of address order")
        << QByteArray(":10012000202122232425262728292A2B2C2D2E2F57\n"
                      ":10010000000102030405060708090A0B0C0D0E0F77\n")
        << small << QStringList{"00000100"} << QList<QByteArray>{counting(16) + ff.left(16) + counting(16, 0x20)}
        << pages(1, 1) << QString();
    // Of the 512 bytes from 0xF00 only the first 256 fit; the rest and the separate record at
    // 0x3000 are each named as a dropped range, while only page 15 is erased.
    QTest::newRow("data past the bank's end, each range named")
        << (hexOf(0xF00, counting(512)) + "\n" + hexOf(0x3000, counting(4))) << small << QStringList{"00000F00"}
        << QList<QByteArray>{counting(256)} << pages(15, 15)
        << QStringLiteral("Hex文件中0x00001000-0x000010FF、0x00003000-0x00003003的数据不在芯片的Flash内,已略去!");
    // The loader at 0x08000000 lies below the single bank at 0x08004000; it is dropped with the
    // option bytes rather than refusing the file, since some data still lands in the bank.
    QTest::newRow("loader, application and option bytes for a chip without the loader")
        << TargetImage::GetHex({"08000000", "08004000", "1FFFF800"},
                               {counting(64), counting(32, 0x40), counting(16, 0x80)})
               .toLatin1()
        << oneBank(0x08004000, 16, 1024) << QStringList{"08004000"} << QList<QByteArray>{counting(32, 0x40)}
        << pages(0, 0)
        << QStringLiteral("Hex文件中0x08000000-0x0800003F、0x1FFFF800-0x1FFFF80F的数据不在芯片的Flash内,已略去!");
    QByteArray scattered;
    for (quint32 at : {0x4000u, 0x5000u, 0x6000u, 0x7000u, 0x8000u})
        scattered += hexOf(at, counting(4)) + "\n";
    // Five ranges lie outside the chip; the warning names the first three and gives the total
    // count.
    QTest::newRow("more than three ranges: three named and the count")
        << scattered + hexOf(0, counting(16)) << small << QStringList{"00000000"} << QList<QByteArray>{counting(16)}
        << pages(0, 0)
        << QStringLiteral("Hex文件中0x00004000-0x00004003、0x00005000-0x00005003、0x00006000-0x00006003等5处的数据"
                          "不在芯片的Flash内,已略去!");

    // Extended segment address records: the base is the segment × 16, the last extended address
    // record of either kind is in force, and a record that runs past its segment's end goes on
    // at the segment's start (worked out by hand from the format).
    const ChipGeometry low = oneBank(0, 0x300, 256);
    // A type-02 record with segment 0x1000 sets the base to 0x1000 × 16 = 0x10000, which is page
    // 0x100 of the 256-byte pages in "low".
    const QByteArray segment1000 = HexRecord(0x02, 0, QByteArray::fromHex("1000"));
    QTest::newRow("02 alone") << segment1000 + "\n" + HexRecord(0x00, 0, counting(16)) << low << QStringList{"00010000"}
                              << QList<QByteArray>{counting(16)} << pages(0x100, 0x100) << QString();
    // The type-04 record with 0x0002 replaces the segment base with 0x20000, so the second data
    // record lands 0x10000 bytes after the first and pages 0x100..0x200 are erased.
    QTest::newRow("02 then 04") << segment1000 + "\n" + HexRecord(0x00, 0, counting(16)) + "\n" +
                                       HexRecord(0x04, 0, QByteArray::fromHex("0002")) + "\n" +
                                       HexRecord(0x00, 0, counting(16, 0x40))
                                << low << QStringList{"00010000"}
                                << QList<QByteArray>{counting(16) + ff.left(0x10000 - 16) + counting(16, 0x40)}
                                << pages(0x100, 0x200) << QString();
    // Here the type-02 record comes last and wins: 0x2000 × 16 = 0x20000, giving the same layout
    // as the row above.
    QTest::newRow("04 then 02") << HexRecord(0x04, 0, QByteArray::fromHex("0001")) + "\n" +
                                       HexRecord(0x00, 0, counting(16)) + "\n" +
                                       HexRecord(0x02, 0, QByteArray::fromHex("2000")) + "\n" +
                                       HexRecord(0x00, 0, counting(16, 0x40))
                                << low << QStringList{"00010000"}
                                << QList<QByteArray>{counting(16) + ff.left(0x10000 - 16) + counting(16, 0x40)}
                                << pages(0x100, 0x200) << QString();
    // Segment 0x0FFF gives base 0xFFF0; the record at offset 0x10 lands at 0x10000 and continues
    // the first piece across the 64 KiB line.
    QTest::newRow("02 segment crossing 64 KiB")
        << HexRecord(0x02, 0, QByteArray::fromHex("0FFF")) + "\n" + HexRecord(0x00, 0, counting(16)) + "\n" +
               HexRecord(0x00, 0x10, counting(16, 16))
        << low << QStringList{"0000FFF0"} << QList<QByteArray>{counting(32)} << pages(0xFF, 0x100) << QString();
    // A 16-byte record at offset 0xFFF8 of segment base 0x10000 puts bytes 0..7 at 0x1FFF8 and
    // wraps bytes 8..15 to 0x10000, so the piece starts with counting(8, 8) and ends with
    // counting(8).
    QTest::newRow("02 record wrapping to its segment's start")
        << segment1000 + "\n" + HexRecord(0x00, 0xFFF8, counting(16)) << low << QStringList{"00010000"}
        << QList<QByteArray>{counting(8, 8) + ff.left(0xFFF8 - 8) + counting(8)} << pages(0x100, 0x1FF) << QString();
}

void TestTargetImage::placedByAddress()
{
    QFETCH(QByteArray, hex);
    QFETCH(ChipGeometry, geometry);
    QFETCH(QStringList, starts);
    QFETCH(QList<QByteArray>, data);
    QFETCH(QByteArray, erase);
    QFETCH(QString, warning);
    ImageFiles files;
    QString error;
    const std::optional<TargetImage> image = files.load(hex, geometry, error);
    // A non-empty warning does not mean refusal: the image must load, and the warning text is
    // compared separately.
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->HexStartAddress, starts);
    QCOMPARE(image->hex_buf, data);
    QCOMPARE(image->ExtentstEraseBuffer.toHex(), erase.toHex());
    QCOMPARE(image->warning, warning);
}

// A chip read written with GetHex reads back as the same pieces, one per bank.
void TestTargetImage::readBackOfEveryLayout_data()
{
    QTest::addColumn<ChipGeometry>("geometry");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<QByteArray>>("data");

    // The first bank's last page starts on a 64 KiB boundary; a piece that does not start on a
    // 16-byte boundary has its first record after that boundary's extended address inside it.
    QTest::newRow("unaligned pieces") << ChipGeometry{{0x08000000, 0x08020000}, {0, 17}, {16, 32}, 4096}
                                      << QStringList{"08000004", "08020010"}
                                      << QList<QByteArray>{counting(0x11000 - 4), counting(0x30, 9)};
    QTest::newRow("banks listed in descending order")
        << ChipGeometry{{0x08010000, 0x08000000}, {0x80, 0}, {0x19F, 15}, 256} << QStringList{"08010000", "08000100"}
        << QList<QByteArray>{counting(0x120, 5), counting(0x40)};
}

void TestTargetImage::readBackOfEveryLayout()
{
    QFETCH(ChipGeometry, geometry);
    QFETCH(QStringList, starts);
    QFETCH(QList<QByteArray>, data);
    ImageFiles files;
    const QString path = files.path(QStringLiteral("readback.hex"));
    // The writer's text is saved first, so the load reads a real file rather than ImageFiles
    // output.
    QVERIFY(TargetImage::SaveHex(path, TargetImage::GetHex(starts, data)));
    QString error;
    const std::optional<TargetImage> image = TargetImage::Load(path, geometry, error);
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->HexStartAddress, starts);
    QCOMPARE(image->hex_buf, data);
    QVERIFY(image->warning.isEmpty());
}

void TestTargetImage::checkValues()
{
    // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
    QCOMPARE(TargetImage::Crc32("123456789"), 0xCBF43926u);
    ImageFiles files;
    QString error;
    // Nine bytes are padded to twelve with 0xFF, and checkvalue holds one CRC per piece.
    const std::optional<TargetImage> image = files.load(hexOf(0, "123456789"), oneBank(0, 16, 256), error);
    QVERIFY(image);
    QCOMPARE(image->checkvalue, QList<quint32>{0x776B7E26}); // over the piece filled with 0xFF
}

void TestTargetImage::readBackRoundTrip()
{
    // The single bank spans 64 pages of 1024 bytes from 0x0800F000, so both written pieces fall
    // into it.
    const ChipGeometry geometry = oneBank(0x0800F000, 64, 1024);
    const QStringList starts{"0800F000", "08012000"};
    // The 104-byte second piece is already a multiple of four, so padding adds nothing and
    // mid(0x3000) compares exactly.
    const QList<QByteArray> data{counting(0x1800), counting(100, 7) + "\xFF\xFF\xFF\xFF"};
    ImageFiles files;
    const QString path = files.path(QStringLiteral("readback.hex"));
    QVERIFY(TargetImage::SaveHex(path, TargetImage::GetHex(starts, data)));
    QString error;
    const std::optional<TargetImage> image = TargetImage::Load(path, geometry, error);
    QVERIFY2(image, qPrintable(error));
    // One bank: the second piece's records join the first piece after the filled gap.
    QCOMPARE(image->HexStartAddress, QStringList{"0800F000"});
    QCOMPARE(image->hex_buf.first().left(0x1800), data[0]);
    QCOMPARE(image->hex_buf.first().mid(0x3000), data[1]);
    // SaveHex reports failure when the target directory does not exist, instead of creating it.
    QVERIFY(!TargetImage::SaveHex(files.path(QStringLiteral("missing/readback.hex")), QStringLiteral(":00000001FF")));

    const ChipGeometry banks = twoBanks();
    const QStringList bankStarts{"08000100", "08010400"};
    const QList<QByteArray> bankData{counting(300), counting(64, 3)};
    QVERIFY(TargetImage::SaveHex(path, TargetImage::GetHex(bankStarts, bankData)));
    // The same error string is reused; it is only read when the load fails.
    const std::optional<TargetImage> again = TargetImage::Load(path, banks, error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->HexStartAddress, bankStarts);
    QCOMPARE(again->hex_buf, bankData);
}

void TestTargetImage::chipGeometry()
{
    MyTarnmap chip;
    chip.StartPages = {0, 256};
    chip.EndPages = {31, 287};
    chip.StartHexAddresses = {0x08000000, 0x08040000};
    chip.PageSize = 0x800;
    const ChipGeometry geometry = ChipGeometry::FromTarnmap(chip);
    QCOMPARE(geometry.bankCount(), 2);
    // windowEnd is the start of a bank's last page: bank 1 holds pages 256..287, 32 pages, so its
    // last page begins 31 × 0x800 bytes after 0x08040000, while bankSize counts all 32 pages.
    QCOMPARE(geometry.windowEnd(1), qint64(0x08040000) + 31 * 0x800);
    QCOMPARE(geometry.bankSize(1), qint64(32) * 0x800);
    chip.StartHexAddresses.removeLast();
    // With one start address left but two page ranges, only one bank is counted.
    QCOMPARE(ChipGeometry::FromTarnmap(chip).bankCount(), 1);
}

// The dialog that loads the image shows the refusal; loading itself shows nothing.
void TestTargetImage::refusalIsReturnedNotShown()
{
    // The recorder collects any prompt shown while it is alive, so an empty list afterwards shows
    // that neither refusal displayed anything.
    PromptRecorder recorder;
    ImageFiles files;
    QString error;
    QVERIFY(!TargetImage::Load(files.path(QStringLiteral("absent.hex")), oneBank(0, 16, 256), error));
    // A file that cannot be opened gets its own message, distinct from the address and format
    // messages.
    QCOMPARE(error, QStringLiteral("Hex文件无法读取!"));
    // The second refusal overwrites the error from the first, so the comparison sees only the
    // latest message.
    QVERIFY(!files.load(hexOf(0x08030000, counting(16)), twoBanks(), error));
    QCOMPARE(error, AddressMessage);
    QVERIFY(recorder.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestTargetImage)
#include "tst_targetimage.moc"
