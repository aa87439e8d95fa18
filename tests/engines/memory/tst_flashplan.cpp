// The flash's plans without a link: erase units that cover every written byte, the unit table,
// the identification, read requests and the texts a job shows.

#include "link/protocol.h"
#include "engines/memory/flashplan.h"

#include <QtTest>

using namespace spiflash;
using Plan = QList<Erase>;
// Lets a list of erases be a column of test data.
Q_DECLARE_METATYPE(Plan)

class TestFlashPlan : public QObject
{
    Q_OBJECT
private slots:
    void erasePlanCoversTheWrittenRange_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("size");
        QTest::addColumn<Plan>("plan");
        // 70000 is 0x11170. One 64K block covers 0 to 0xFFFF, and two 4K sectors cover the
        // remaining 0x1170 bytes.
        QTest::newRow("70000 at 0") << 0 << 70000
                                    << Plan{{Block64Erase, 0}, {SectorErase, 0x10000}, {SectorErase, 0x11000}};
        // 20000 (0x4E20) would need five sectors and is planned as one 32K block, while 16384 is
        // exactly four sectors and stays as sectors.
        QTest::newRow("20000 at 0") << 0 << 20000 << Plan{{Block32Erase, 0}};
        QTest::newRow("16384 at 0") << 0 << 16384
                                    << Plan{{SectorErase, 0},
                                            {SectorErase, 0x1000},
                                            {SectorErase, 0x2000},
                                            {SectorErase, 0x3000}};
        // 0xF00 + 0x1200 ends at 0x2100, so the plan starts at the aligned sector 0 and takes
        // three sectors.
        QTest::newRow("0x1200 at 0xF00") << 0xF00 << 0x1200
                                         << Plan{{SectorErase, 0}, {SectorErase, 0x1000}, {SectorErase, 0x2000}};
        // 0xF000 + 40000 ends at 0x18C40. The sector at 0xF000 brings the plan to the 64K
        // boundary, where one block covers the rest.
        QTest::newRow("40000 at 0xF000") << 0xF000 << 40000 << Plan{{SectorErase, 0xF000}, {Block64Erase, 0x10000}};
        QTest::newRow("2 at 0x123") << 0x123 << 2 << Plan{{SectorErase, 0}};
        // 0x7000 + 0x9800 ends at 0x10800: one sector up to the 32K boundary, one 32K block up to
        // 0x10000, and a sector for the last 0x800 bytes.
        QTest::newRow("a 32K block after sectors")
            << 0x7000 << 0x9800 << Plan{{SectorErase, 0x7000}, {Block32Erase, 0x8000}, {SectorErase, 0x10000}};
        QTest::newRow("the last byte") << 0xFFFFFF << 1 << Plan{{SectorErase, 0xFFF000}};
    }
    void erasePlanCoversTheWrittenRange()
    {
        QFETCH(int, start);
        QFETCH(int, size);
        QFETCH(Plan, plan);
        QCOMPARE(ErasePlan(start, size), plan);
        // Units follow each other without gaps, each aligned to its size.
        int at = PlanStart(plan);
        for (const Erase &e : plan) {
            QCOMPARE(e.address, at);
            QCOMPARE(e.address % UnitOf(e.opcode)->size, 0);
            at += UnitOf(e.opcode)->size;
        }
        QVERIFY(PlanStart(plan) <= start && PlanEnd(plan) >= start + size);
        // The plan never begins a whole sector or more before the first written byte.
        QVERIFY(start - PlanStart(plan) < 0x1000);
    }

    void unitTableIsConsistent()
    {
        // Starting from 0x20000 requires the first unit to divide 128K. The loop then checks that
        // units run from largest to smallest and end at the 4K sector.
        int previous = 0x20000;
        for (const EraseUnit &u : eraseUnits) {
            QCOMPARE(previous % u.size, 0); // each unit is made of whole smaller units
            QVERIFY(u.size < previous);
            QVERIFY(u.busy_limit_ms >= 1000);
            QCOMPARE(UnitOf(u.opcode), &u);
            previous = u.size;
        }
        QCOMPARE(eraseUnits.back().size, 4096);
        QVERIFY(ChipEraseLimitMs(0x800000) > 100000);
    }

    void identification_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("size");
        // The third ID byte is the capacity as a power of two: 0x17 gives 2^23 = 0x800000, 0x18
        // gives 16 MiB and 0x13 gives 512 KiB. A byte out of range gives size 0 but still counts
        // as a chip.
        QTest::newRow("8 MiB") << QByteArray::fromHex("C22017") << false << 0x800000;
        QTest::newRow("16 MiB") << QByteArray::fromHex("EF4018") << false << 0x1000000;
        QTest::newRow("512 KiB") << QByteArray::fromHex("C22013") << false << 0x80000;
        QTest::newRow("capacity byte out of range") << QByteArray::fromHex("BF2541") << false << 0;
        // All-ones, all-zeros or fewer than three bytes means no chip answered.
        QTest::newRow("MISO high") << QByteArray::fromHex("FFFFFF") << true << 0;
        QTest::newRow("MISO low") << QByteArray::fromHex("000000") << true << 0;
        QTest::newRow("short answer") << QByteArray::fromHex("C220") << true << 0;
    }
    void identification()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, missing);
        QFETCH(int, size);
        QCOMPARE(NoChip(id), missing);
        if (!missing)
            QCOMPARE(ChipSize(id), size);
    }

    void textsOfTheWindow()
    {
        QCOMPARE(ReadLine(0x50000), QByteArray("?WR 0 0 4 50000 \r\n"));
        QCOMPARE(protocol::WriteLine(0x29), QByteArray("?W 0 29 \r\n"));
        // The opcode byte is followed by the address as three big-endian bytes.
        QCOMPARE(Command(ReadData, 0x150000), QByteArray::fromHex("03150000"));
        QCOMPARE(IdText(QByteArray::fromHex("c22017")), QByteArray("C22017"));
        QCOMPARE(SizeText(0x800000), QByteArray("8MB"));
        QCOMPARE(SizeText(0x80000), QByteArray("512KB"));
        // Each byte is shown as two uppercase hex digits and a space.
        QCOMPARE(DisplayText(QByteArray::fromHex("0aff")), QByteArray("0A FF "));
        // The display stops once past its limit; the bytes are kept elsewhere.
        QCOMPARE(DisplayText(QByteArray(0x20000, 'x')).size(), DisplayCharsMax + 3);
        // Bit 0 set means busy whatever else is set. With it clear, bit 1 alone gives
        // ReadyLatched.
        QCOMPARE(Classify(0x03), Status::Busy);
        QCOMPARE(Classify(0x00), Status::Ready);
        QCOMPARE(Classify(0x02), Status::ReadyLatched);
        QCOMPARE(Classify(0xFC), Status::Ready); // protection bits do not matter
    }

    void rateAndTimeLeft()
    {
        // Nothing done yet gives no text. 51200 bytes in 1000 ms is 50.0KB/s, and the 460800 bytes
        // left take 9 s, shown as 0:09. 180K left at 1K/s is 180 s, shown as 3:00.
        QCOMPARE(RateText(0, 100, 1000), QString());
        QCOMPARE(RateText(51200, 512000, 1000), QStringLiteral("50.0KB/s  剩余 0:09"));
        QCOMPARE(RateText(1024, 1024 * 181, 1000), QStringLiteral("1.0KB/s  剩余 3:00"));
    }
};

QTEST_MAIN(TestFlashPlan)
#include "tst_flashplan.moc"
