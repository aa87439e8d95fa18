// The flash file image: records, list lines and the limits of a file choice.

#include "engines/memory/flashimage.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace spiflash;

namespace {
// Writes a file of `size` bytes of `fill` in the folder and returns its path.
QString MakeFile(const QTemporaryDir &dir, const QString &name, qint64 size, char fill = 'x')
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // MakeFile returns an empty path if the file cannot be opened or fewer than `size` bytes are
    // written, so a failed helper shows up as a file choice with a bad path rather than as a test
    // failure here.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(int(size), fill)) != size)
        return {};
    return path;
}
} // namespace

// Tests ChooseFiles, FileListLine and IndexRecord on real files in a temporary folder.
class TestFlashImage : public QObject
{
    Q_OBJECT
private slots:
    void recordsOfTwoFiles_data()
    {
        QTest::addColumn<int>("index_space");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // Each record is a 4-byte big-endian offset, a 4-byte big-endian size, the name and a NUL.
        // With a 1K index, a.bin starts at 0x400 (1024) with size 0x64 (100), and b.bin starts at
        // 0x464 (1024 + 100) with size 0xBB8 (3000). The data follows the index area, so the
        // offsets move with index_space.
        QTest::newRow("1K") << 1024 << QByteArray::fromHex("0000040000000064") + "a.bin" + '\0'
                            << QByteArray::fromHex("0000046400000BB8") + "b.bin" + '\0';
        QTest::newRow("4K") << 4096 << QByteArray::fromHex("0000100000000064") + "a.bin" + '\0'
                            << QByteArray::fromHex("0000106400000BB8") + "b.bin" + '\0';
    }
    void recordsOfTwoFiles()
    {
        QFETCH(int, index_space);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QTemporaryDir dir;
        const FileChoice c =
            ChooseFiles({MakeFile(dir, "a.bin", 100, 'a'), MakeFile(dir, "b.bin", 3000, 'b')}, index_space);
        QVERIFY(c.accepted);
        QVERIFY(c.messages.isEmpty());
        QCOMPARE(c.image.records, (QList<QByteArray>{first, second}));
        QCOMPARE(c.image.data, QByteArray(100, 'a') + QByteArray(3000, 'b'));
        // Records sit in 64-byte slots of an index area exactly index_space long. The second
        // record starts at 0x40, and the gap after the first record up to 0x40 is filled with
        // 0xFF.
        const QByteArray area = c.image.IndexArea();
        QCOMPARE(area.size(), index_space);
        QCOMPARE(area.mid(0x40, second.size()), second);
        QCOMPARE(area.mid(first.size(), 0x40 - first.size()), QByteArray(0x40 - first.size(), '\xFF'));
        // 3000 bytes is about 2.93K, shown as 3KB.
        QCOMPARE(c.image.lines.value(1), "1:    " + dir.filePath("b.bin") + "    size:3000Byte(3KB)");
    }

    void listLines_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("line");
        QTest::newRow("under 1K") << qint64(1023) << "0:    C:/img/x.bin    size:1023Byte";
        // Sizes at half a kilobyte round to the even count: 1536 is 1.5K and becomes 2KB, and 2560
        // is 2.5K and also becomes 2KB.
        QTest::newRow("half rounds to even, up") << qint64(1536) << "0:    C:/img/x.bin    size:1536Byte(2KB)";
        QTest::newRow("half rounds to even, down") << qint64(2560) << "0:    C:/img/x.bin    size:2560Byte(2KB)";
        QTest::newRow("2K") << qint64(2048) << "0:    C:/img/x.bin    size:2048Byte(2KB)";
    }
    void listLines()
    {
        QFETCH(qint64, size);
        QFETCH(QString, line);
        QCOMPARE(FileListLine(0, "C:/img/x.bin", size), line);
    }

    void countLimits_data()
    {
        QTest::addColumn<int>("index_space");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("accepted");
        // At most index_space / 64 files fit, one 64-byte slot each: 16 for 1K and 64 for 4K.
        QTest::newRow("17 with 1K") << 1024 << 17 << false;
        QTest::newRow("16 with 1K") << 1024 << 16 << true;
        QTest::newRow("64 with 4K") << 4096 << 64 << true;
        QTest::newRow("65 with 4K") << 4096 << 65 << false;
    }
    void countLimits()
    {
        QFETCH(int, index_space);
        QFETCH(int, files);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < files; ++i)
            paths << MakeFile(dir, QString("f%1.bin").arg(i), 10);
        const FileChoice c = ChooseFiles(paths, index_space);
        QCOMPARE(c.accepted, accepted);
        // A choice refused for its count keeps no records at all.
        QCOMPARE(c.image.records.size(), accepted ? files : 0);
        if (!accepted)
            QCOMPARE(c.messages, QStringList{QString("最多选择%1个文件").arg(index_space / 64)});
    }

    void nameOfFiftyBytesIsTheLongest()
    {
        QTemporaryDir dir;
        // 46 + 4 = 50 bytes, the longest accepted name. The next file's name is 51 bytes and is
        // refused alone, while the files around it are kept.
        const QString fifty = QString(46, 'n') + ".bin";
        const QString fifty_one = QString(47, 'n') + ".bin";
        const FileChoice c =
            ChooseFiles({MakeFile(dir, fifty, 5), MakeFile(dir, fifty_one, 7), MakeFile(dir, "c.bin", 9, 'c')}, 1024);
        QCOMPARE(c.messages, QStringList{fifty_one + "文件名过长,最大长度为50字节."});
        QCOMPARE(c.image.records.size(), 2);
        // 59 = 8 bytes of offset and size + 50 name bytes + NUL.
        QCOMPARE(c.image.records[0].size(), 59);
        // c.bin starts at 0x405, which is 1024 + 5: the refused 7-byte file takes no space in the
        // data.
        QCOMPARE(c.image.records[1], QByteArray::fromHex("0000040500000009") + "c.bin" + '\0');
        QVERIFY(c.image.lines[1].startsWith("2:    ")); // positions count the refused file
        // A name outside one byte per character counts its UTF-8 bytes.
        QCOMPARE(IndexRecord(0, 0, QString(16, QChar(0x56FE)) + "ab").size(), 59);
        QVERIFY(IndexRecord(0, 0, QString(17, QChar(0x56FE))).isEmpty());
    }

    void tooLargeIsRefusedBeforeReading()
    {
        QTemporaryDir dir;
        const QString small = MakeFile(dir, "small.bin", 10);
        // A sparse file larger than the address space: refused by its size, never loaded.
        const QString big = dir.filePath("big.bin");
        QFile file(big);
        // 3 << 30 is 3 GiB, set by resize without writing the bytes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30));
        file.close();
        const FileChoice c = ChooseFiles({small, big}, 1024);
        // The choice stays accepted but carries an empty image and only the total-size message.
        QVERIFY(c.accepted);
        QCOMPARE(c.messages, QStringList{"文件太大,总大小最大为16M"});
        QVERIFY(c.image.isEmpty());
        QVERIFY(c.image.data.isEmpty() && c.image.lines.isEmpty());

        // Exactly up to the end of the address space is taken.
        const FileChoice fits = ChooseFiles({MakeFile(dir, "fits.bin", 0x1000000 - 1024, '\0')}, 1024);
        QVERIFY(fits.messages.isEmpty());
        QCOMPARE(fits.image.data.size(), 0x1000000 - 1024);
    }
};

QTEST_MAIN(TestFlashImage)
#include "tst_flashimage.moc"
