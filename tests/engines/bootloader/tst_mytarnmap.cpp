/*
 * Tests how GetTarnmapInfo reads chip map files from a folder: product keys (checksum kind, flags,
 * reset mode and code, numbers, name), bank sections with the page entries their start pages lead
 * to, the malformed files it leaves out, and the file names it lists and in what order. Each case
 * writes its text into a fresh temporary folder through Folder and reads it back, usually through
 * readOne, which yields nothing when the file is left out. withProduct puts a [Product] body
 * before a minimal valid bank, so a single product key can be tested alone.
 */
#include "engines/bootloader/mytarnmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A bank section and its start page's entry, so that a [Product] body can be tested alone.
const QByteArray OneBank = "[Bank1]\nStartPage = 0\nEndPage = 15\n"
                           "[Page0]\nName = Page0\nIndex = 0\nAddress = 08000000\nSize = 400\n[End]\n";

// The body's last line needs its line end: without one the value runs straight into "[Bank1]", and
// the reset and reset-code rows use this to show that such a value is not taken.
QByteArray withProduct(const QByteArray &body)
{
    return "[Product]\n" + body + OneBank;
}

// Each Folder owns its own QTemporaryDir, which is removed together with the Folder, so no case
// sees another case's files.
class Folder
{
public:
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Parses every file in the folder, which folderListing relies on.
    QList<MyTarnmap> read() const { return GetTarnmapInfo(dir.path()); }

private:
    QTemporaryDir dir;
};

// The one chip of a folder holding only this file, or nothing when the file is left out.
std::optional<MyTarnmap> readOne(const QByteArray &text)
{
    // With only one file in the folder, an empty result can only mean that this file was left out.
    Folder folder;
    folder.write(QStringLiteral("chip.map"), text);
    const QList<MyTarnmap> chips = folder.read();
    if (chips.isEmpty())
        return std::nullopt;
    return chips.first();
}

} // namespace

class TestMyTarnmap : public QObject
{
    Q_OBJECT

private slots:
    void checksumKinds_data();
    void checksumKinds();
    void flagsAndReset_data();
    void flagsAndReset();
    void resetCode_data();
    void resetCode();
    void numbers_data();
    void numbers();
    void banks();
    void pageEntryFoundByText();
    void pageEntryBounds_data();
    void pageEntryBounds();
    void manyBanks();
    void droppedFiles_data();
    void droppedFiles();
    void withoutProductSection();
    void folderListing();
};

void TestMyTarnmap::checksumKinds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Only crc32, in any letter case, gives CRC32. Any other value, even READ_CRC32, gives READ,
    // and a missing key leaves the field empty.
    QTest::newRow("crc32 lower case") << QByteArray("CHECKSUM = crc32\n") << "CRC32";
    QTest::newRow("READ and 32") << QByteArray("CHECKSUM = READ_CRC32\n") << "READ";
    QTest::newRow("other value") << QByteArray("CHECKSUM = SUM\n") << "READ";
    QTest::newRow("absent") << QByteArray("Name = X\n") << "";
}

void TestMyTarnmap::checksumKinds()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const std::optional<MyTarnmap> chip = readOne(withProduct(body));
    QVERIFY(chip);
    QCOMPARE(chip->Checksum, expected);
}

void TestMyTarnmap::flagsAndReset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("app");
    QTest::addColumn<bool>("bootloader");
    QTest::addColumn<bool>("certification");
    QTest::addColumn<QString>("reset");
    // When [Product] is present, absent flags read as false, not unset. Keys match in any letter
    // case, blanks around = are optional, and Certification = HASH turns certification on.
    QTest::newRow("GO_APP 0") << QByteArray("GO_APP = 0\n") << false << false << false << "";
    QTest::newRow("go_app 1 in lower case") << QByteArray("go_app=1\n") << true << false << false << "";
    QTest::newRow("GO_BOOTLOADER and HASH")
        << QByteArray("GO_BOOTLOADER = 1\nCertification = HASH\n") << false << true << true << "";
    QTest::newRow("POWER_DOWN") << QByteArray("RESET = POWER_DOWN\n") << false << false << false << "POWER_DOWN";
    // SOFTWARE wins over POWER_DOWN even when it comes first. A value followed directly by "["
    // instead of a blank or line end is not taken.
    QTest::newRow("both resets: SOFTWARE wins")
        << QByteArray("RESET = SOFTWARE\nRESET = POWER_DOWN\n") << false << false << false << "SOFTWARE";
    QTest::newRow("reset value without a following blank")
        << QByteArray("RESET = POWER_DOWN") << false << false << false << "";
}

void TestMyTarnmap::flagsAndReset()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, app);
    QFETCH(bool, bootloader);
    QFETCH(bool, certification);
    QFETCH(QString, reset);
    const std::optional<MyTarnmap> chip = readOne(withProduct(body));
    QVERIFY(chip);
    QCOMPARE(chip->SupportApp, std::optional<bool>(app));
    QCOMPARE(chip->SupportBootloader, std::optional<bool>(bootloader));
    QCOMPARE(chip->Certification, std::optional<bool>(certification));
    QCOMPARE(chip->SetVoltage, reset);
}

void TestMyTarnmap::resetCode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QByteArray>("code");
    // The code is hex byte pieces joined by underscores, 12_34_A5 giving 12 34 A5. A non-hex,
    // empty or over-byte piece drops the whole file, while a value glued to "[" only leaves the
    // code empty.
    QTest::newRow("before a line end") << QByteArray("SOFTWARE_RESET_CODE = 12_34_A5\n") << true
                                       << QByteArray("\x12\x34\xA5");
    QTest::newRow("directly before [") << QByteArray("SOFTWARE_RESET_CODE = 12_34_A5") << true << QByteArray();
    QTest::newRow("piece G1 drops the file") << QByteArray("SOFTWARE_RESET_CODE = 12_G1\n") << false << QByteArray();
    QTest::newRow("empty piece drops the file")
        << QByteArray("SOFTWARE_RESET_CODE = 12__34\n") << false << QByteArray();
    QTest::newRow("piece above a byte drops the file")
        << QByteArray("SOFTWARE_RESET_CODE = 123_34\n") << false << QByteArray();
}

void TestMyTarnmap::resetCode()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, listed);
    QFETCH(QByteArray, code);
    const std::optional<MyTarnmap> chip = readOne(withProduct(body));
    QCOMPARE(bool(chip), listed);
    if (chip)
        QCOMPARE(chip->ResetCode, code);
}

void TestMyTarnmap::numbers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("ack");
    QTest::addColumn<QString>("name");
    // PacketSize is hex (100 is 256, 80 is 128), RESET_DELAY_MS is decimal, and a name with a
    // blank keeps only the part before the blank.
    QTest::newRow("hex packet size, decimal delay")
        << QByteArray("Name = TVK-S16 chip\nPacketSize = 100\nRESET_DELAY_MS = 100\n") << 256 << 100 << 0 << "TVK-S16";
    QTest::newRow("ACK after a blank, with a suffix and 0x")
        << QByteArray("PacketSize=80\n  ACK_VALUE\t=\n0x79\n") << 128 << 0 << 0x79 << "";
    QTest::newRow("ACK glued to other text is not the key")
        << QByteArray("PACKETSIZE = 40\nXACK = 79\n") << 64 << 0 << 0 << "";
    QTest::newRow("keys in any letter case")
        << QByteArray("packetsize = 20\nack = 1F\nreset_delay_ms = 5 \n") << 32 << 5 << 0x1F << "";
}

void TestMyTarnmap::numbers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, packetSize);
    QFETCH(int, delay);
    QFETCH(int, ack);
    QFETCH(QString, name);
    const std::optional<MyTarnmap> chip = readOne(withProduct(body));
    QVERIFY(chip);
    QCOMPARE(chip->PacketSize, packetSize);
    QCOMPARE(chip->ResetDelayMs, delay);
    QCOMPARE(chip->ACK, ack);
    QCOMPARE(chip->Name, name);
}

void TestMyTarnmap::banks()
{
    // Banks are taken in text order. Each StartPage finds its page entry, whose Address and Index
    // are hex (Index 10 is 0x10), and PageSize comes from the Size of the last bank's entry, so
    // 800 gives 0x800.
    const std::optional<MyTarnmap> two = readOne("[Product]\nName = D\n"
                                                 "[Bank1]\nStartPage = 0\nEndPage = 31\n"
                                                 "[Bank7]\nStartPage = 256\nEndPage = 287\n"
                                                 "[Page0]\nName = Page0\nIndex = 10\nAddress = 08000000\nSize = 400\n"
                                                 "[Page256]\nName = Page256\nIndex = 20\nAddress = 08040000\n"
                                                 "Size = 800\n[End]\n");
    QVERIFY(two);
    QCOMPARE(two->StartPages, (QList<int>{0, 256}));
    QCOMPARE(two->EndPages, (QList<int>{31, 287}));
    QCOMPARE(two->StartHexAddresses, (QList<quint32>{0x08000000, 0x08040000}));
    QCOMPARE(two->EraseStartIndex, (QList<quint32>{0x10, 0x20}));
    QCOMPARE(two->PageSize, 0x800);

    // A lower-case [bank1] is not a bank: the file is still listed, but with no banks or
    // addresses.
    const std::optional<MyTarnmap> lower =
        readOne("[Product]\nName = L\n[bank1]\nStartPage = 0\nEndPage = 15\n"
                "[Page0]\nName = Page0\nIndex = 0\nAddress = 0\nSize = 400\n[End]\n");
    QVERIFY(lower);
    QVERIFY(lower->StartPages.isEmpty());
    QVERIFY(lower->StartHexAddresses.isEmpty());
}

void TestMyTarnmap::pageEntryFoundByText()
{
    // Entries are found by their text: the Page10 entry comes before Page1 and begins with the
    // same text, so start page 1 takes address 0x2800.
    const std::optional<MyTarnmap> chip = readOne("[Product]\nName = P\n[Bank1]\nStartPage = 1\nEndPage = 9\n"
                                                  "[Page10]\nName = Page10\nIndex = A\nAddress = 2800\nSize = 400\n"
                                                  "[Page1]\nName = Page1\nIndex = 1\nAddress = 0400\nSize = 400\n"
                                                  "[End]\n");
    QVERIFY(chip);
    QCOMPARE(chip->StartHexAddresses, QList<quint32>{0x2800});
}

// An entry's keys are those between its name and the next "[", whatever else the file holds.
void TestMyTarnmap::pageEntryBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<quint32>>("addresses"); // empty: the file is left out

    const QByteArray banks = "[Product]\nName = B\n[Bank1]\nStartPage = 1\nEndPage = 9\n"
                             "[Bank2]\nStartPage = 20\nEndPage = 29\n";
    // Page20's Size lies after an [End], outside its entry, so the entry has no Size and the file
    // is left out.
    QTest::newRow("keys of the entry before are not taken")
        << (banks + "[Page1]\nName = Page1\nIndex = 1\nAddress = 400\nSize = 400\n"
                    "[Page20]\nName = Page20\nIndex = 2\nAddress = 5000\n[End]\nSize = 400\n[End]\n")
        << QList<quint32>{};
    // [Keys] ends Page20's entry right after its name.
    QTest::newRow("keys after the entry's end are not taken")
        << (banks + "[Page1]\nName = Page1\nIndex = 1\nAddress = 400\nSize = 400\n"
                    "[Page20]\nName = Page20\n[Keys]\nIndex = 2\nAddress = 5000\nSize = 400\n[End]\n")
        << QList<quint32>{};
    // Keys before "Name = Page1" belong to no entry, so Address 9999 is never taken.
    QTest::newRow("an entry runs from its name, not from its header")
        << (banks + "[Pages]\nIndex = 9\nAddress = 9999\nSize = 400\nName = Page1\nIndex = 1\nAddress = 400\n"
                    "Size = 400\nName = Page20\nIndex = 2\nAddress = 5000\nSize = 800\n[End]\n")
        << QList<quint32>{0x400, 0x5000};
    // Page20's entry has no "[" after it.
    QTest::newRow("an entry with no [ after it is not found")
        << (banks + "[Page1]\nName = Page1\nIndex = 1\nAddress = 400\nSize = 400\n[End]\n"
                    "Name = Page20\nIndex = 2\nAddress = 5000\nSize = 400\n")
        << QList<quint32>{};
    // Both banks start at page 4 and find the same entry, so the address appears twice.
    QTest::newRow("two banks on one start page share its entry")
        << QByteArray("[Product]\nName = S\n[Bank1]\nStartPage = 4\nEndPage = 9\n[Bank2]\nStartPage = 4\n"
                      "EndPage = 7\n[Page4]\nName = Page4\nIndex = 4\nAddress = 1000\nSize = 400\n[End]\n")
        << QList<quint32>{0x1000, 0x1000};
    // Text searched for page 20 does not match the Page2 entry, so page 20 has no entry.
    QTest::newRow("Page2 does not name page 20")
        << (banks + "[Page2]\nName = Page2\nIndex = 2\nAddress = 800\nSize = 400\n"
                    "[Page1]\nName = Page1\nIndex = 1\nAddress = 400\nSize = 400\n[End]\n")
        << QList<quint32>{};
}

void TestMyTarnmap::pageEntryBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<quint32>, addresses);
    const std::optional<MyTarnmap> chip = readOne(text);
    QCOMPARE(bool(chip), !addresses.isEmpty());
    if (chip)
        QCOMPARE(chip->StartHexAddresses, addresses);
}

// A chip map with thousands of banks, each start page's entry after all bank sections, in
// descending page order so that every longer number comes before its prefixes.
void TestMyTarnmap::manyBanks()
{
    // Bank b starts and ends at page b × 7; its entry's Index is b in hex, its Address is
    // 0x08000000 + b × 0x400, and its Size is 0x400 + b.
    constexpr int Banks = 3000;
    QByteArray text = "[Product]\nName = M\n";
    for (int b = 0; b < Banks; ++b)
        text += QStringLiteral("[Bank%1]\nStartPage = %2\nEndPage = %2\n").arg(b).arg(b * 7).toUtf8();
    for (int b = Banks - 1; b >= 0; --b)
        text += QStringLiteral("[Page%1]\nName = Page%1\nIndex = %2\nAddress = %3\nSize = %4\n")
                    .arg(b * 7)
                    .arg(b, 0, 16)
                    .arg(0x08000000 + b * 0x400, 0, 16)
                    .arg(0x400 + b, 0, 16)
                    .toUtf8();
    text += "[End]\n";

    const std::optional<MyTarnmap> chip = readOne(text);
    QVERIFY(chip);
    QCOMPARE(chip->StartPages.size(), Banks);
    QList<quint32> addresses;
    QList<quint32> indexes;
    for (int b = 0; b < Banks; ++b) {
        // A start page whose number is a longer number's prefix takes that number's entry when
        // it comes first: 7 takes 70..., 14 takes 14...; only the first place counts.
        const QString number = QString::number(b * 7);
        // Searching from the highest b down follows the text order, so the first match is the
        // entry found first. For start page 7 that is page 7994 = 7 × 1142, which gives address
        // 0x08000000 + 1142 × 0x400 = 0x0811D800.
        int owner = -1;
        for (int later = Banks - 1; later >= 0 && owner < 0; --later)
            if (QString::number(later * 7).startsWith(number))
                owner = later;
        addresses.append(quint32(0x08000000 + owner * 0x400));
        indexes.append(quint32(owner));
    }
    // The last bank's page 20993 = 2999 × 7 is the longest number, so only its own entry can match
    // it, and PageSize is 0x400 + 2999.
    QCOMPARE(chip->StartHexAddresses, addresses);
    QCOMPARE(chip->EraseStartIndex, indexes);
    QCOMPARE(chip->PageSize, 0x400 + int(indexes.last())); // the last bank's entry decides
}

void TestMyTarnmap::droppedFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QByteArray truncated = withProduct("Name = T\n");
    // Chopping 40 bytes removes "= 0\n", the Address and Size lines and "[End]\n", so the text
    // ends at "Index " inside the page entry.
    truncated.chop(40);
    QTest::newRow("bank without EndPage")
        << QByteArray("[Product]\nName = E\n[Bank1]\nStartPage = 0\n[Page0]\nName = Page0\nIndex = 0\n"
                      "Address = 0\nSize = 400\n[End]\n");
    QTest::newRow("start page without an entry")
        << QByteArray("[Product]\nName = E\n[Bank1]\nStartPage = 3\nEndPage = 9\n"
                      "[Page0]\nName = Page0\nIndex = 0\nAddress = 0\nSize = 400\n[End]\n");
    QTest::newRow("entry without Size") << QByteArray("[Product]\nName = E\n[Bank1]\nStartPage = 0\nEndPage = 9\n"
                                                      "[Page0]\nName = Page0\nIndex = 0\nAddress = 0\n[End]\n");
    QTest::newRow("truncated inside the page entry") << truncated;
    // C3 28 is not a valid UTF-8 sequence.
    QTest::newRow("not UTF-8") << withProduct("Name = \xC3\x28\n");
    // 65536 is the first page number above 16 bits.
    QTest::newRow("page number above 16 bits")
        << QByteArray("[Product]\nName = E\n[Bank1]\nStartPage = 0\nEndPage = 65536\n"
                      "[Page0]\nName = Page0\nIndex = 0\nAddress = 0\nSize = 400\n[End]\n");
    // The nine hex digits 108000000 exceed 32 bits.
    QTest::newRow("address above 32 bits") << withProduct("Name = E\n").replace("08000000", "108000000");
    QTest::newRow("packet size beyond any number") << withProduct("PacketSize = FFFFFFFFFFFFFFFFFFFF\n");
    // 2 << 20 blanks (2097152 bytes) are enough to leave the file out.
    QTest::newRow("huge file") << withProduct(QByteArray(2 << 20, ' '));
}

void TestMyTarnmap::droppedFiles()
{
    QFETCH(QByteArray, text);
    QVERIFY(!readOne(text));
}

void TestMyTarnmap::withoutProductSection()
{
    // Without [Product] the flags stay unset rather than false, yet the bank is still read.
    const std::optional<MyTarnmap> noProduct = readOne(OneBank);
    QVERIFY(noProduct);
    QVERIFY(noProduct->Name.isEmpty());
    QVERIFY(!noProduct->SupportApp.has_value());
    QVERIFY(!noProduct->Certification.has_value());
    QCOMPARE(noProduct->StartPages, QList<int>{0});

    // (i * 37) & 0x7F keeps every byte below 0x80, so the noise is valid UTF-8 and the file is
    // listed, only with no name and no banks.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37) & 0x7F);
    const std::optional<MyTarnmap> noise = readOne(binary);
    QVERIFY(noise);
    QVERIFY(noise->Name.isEmpty());
    QVERIFY(noise->StartPages.isEmpty());
}

void TestMyTarnmap::folderListing()
{
    Folder folder;
    // Files whose names end in map are listed, in name order, so a_chip comes before b_chip. The
    // upper-case .MAP and the .txt files are skipped, and 0_bad.map is dropped because ZZ is not
    // hex.
    folder.write(QStringLiteral("b_chip.map"), withProduct("Name = B\n"));
    folder.write(QStringLiteral("a_chip.Tarnmap"), withProduct("Name = A\n"));
    folder.write(QStringLiteral("c_chip.MAP"), withProduct("Name = C\n"));
    folder.write(QStringLiteral("c_chip.txt"), withProduct("Name = T\n"));
    folder.write(QStringLiteral("0_bad.map"), withProduct("SOFTWARE_RESET_CODE = ZZ\n"));
    const QList<MyTarnmap> chips = folder.read();
    QStringList names;
    for (const MyTarnmap &chip : chips)
        names.append(chip.Name);
    QCOMPARE(names, (QStringList{"A", "B"}));
    // A folder that does not exist gives an empty list.
    QVERIFY(GetTarnmapInfo(QStringLiteral("/nonexistent/products/I2C")).isEmpty());
}

QTEST_GUILESS_MAIN(TestMyTarnmap)
#include "tst_mytarnmap.moc"
