// The chip map files and sample images shipped in the run folder's products folder.

#include "engines/bootloader/bootframes.h"
#include "engines/bootloader/mytarnmap.h"
#include "engines/bootloader/targetimage.h"

#include <QDir>
#include <QtTest>

class TestBootProducts : public QObject
{
    Q_OBJECT

private slots:
    void shippedChips_data();
    void shippedChips();
};

void TestBootProducts::shippedChips_data()
{
    QTest::addColumn<QString>("bus");
    QTest::newRow("I2C") << QStringLiteral("I2C");
    QTest::newRow("SPI") << QStringLiteral("SPI");
    QTest::newRow("CAN") << QStringLiteral("CAN");
}

// Every chip map file is listed (none is dropped), names a chip the frames can serve, and its
// sample image loads against it.
void TestBootProducts::shippedChips()
{
    QFETCH(QString, bus);
    const QDir folder(QStringLiteral(TAVRIK_RUN_DIR "/products/") + bus);
    const QStringList files = folder.entryList({QStringLiteral("*map")}, QDir::Files);
    const QList<MyTarnmap> chips = GetTarnmapInfo(folder.path());
    QVERIFY(!chips.isEmpty());
    QCOMPARE(chips.size(), files.size());
    for (const MyTarnmap &chip : chips) {
        QVERIFY(!chip.Name.isEmpty());
        QVERIFY2(IsValidPacketSize(chip.PacketSize), qPrintable(chip.Name));
        QCOMPARE(chip.StartHexAddresses.size(), chip.StartPages.size());
        QString error;
        const std::optional<TargetImage> image = TargetImage::Load(
            folder.filePath(chip.Name + QStringLiteral("_demo.hex")), ChipGeometry::FromTarnmap(chip), error);
        QVERIFY2(image, qPrintable(chip.Name + QLatin1Char(' ') + error));
        QCOMPARE(image->hex_buf.size(), chip.StartPages.size());
    }
}

QTEST_GUILESS_MAIN(TestBootProducts)
#include "tst_bootproducts.moc"
