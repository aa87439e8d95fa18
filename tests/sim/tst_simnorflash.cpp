// The simulated NOR flash: a chip never used reads erased; its faults: protected blocks, no chip on
// the bus, a worn cell.

#include "sim/simclock.h"
#include "sim/simnorflash.h"

#include <QtTest>

// Each test builds its own SimNorFlash, so no fault setting or memory contents carry from one case
// to the next.
class TestSimNorFlash : public QObject
{
    Q_OBJECT
private slots:
    // Protected blocks take the write enable but neither erase nor program, and the latch stays.
    void protectedChipIgnoresEraseAndProgram_data()
    {
        QTest::addColumn<QByteArray>("command");
        // Opcode 02 with address 0x000010 and one data byte 0x00; programming 0x00 over 0x5A would
        // show in the memory compare.
        QTest::newRow("page program") << QByteArray::fromHex("0200001000");
        QTest::newRow("sector erase") << QByteArray::fromHex("20000000");
        QTest::newRow("64K block erase") << QByteArray::fromHex("d8000000");
        // Chip erase carries no address bytes.
        QTest::newRow("chip erase") << QByteArray::fromHex("60");
    }
    void protectedChipIgnoresEraseAndProgram()
    {
        QFETCH(QByteArray, command);
        SimManualClock clock;
        SimNorFlash flash;
        flash.setClock(clock);
        // QByteArray::fill with a size resizes to 0x2000 bytes of 0x5A, so any erase (back to FF)
        // or program in that range changes the compared bytes.
        flash.memory().fill('\x5A', 0x2000);
        flash.protect = true;
        // The second argument is how many bytes to read back; 0 sends the command only.
        flash.transaction(QByteArray::fromHex("06"), 0);
        flash.transaction(command, 0);
        // Status 0x02 shows the latch still set and no operation running, so the refused command
        // neither cleared the latch nor started a busy period.
        QCOMPARE(flash.transaction(QByteArray::fromHex("05"), 1), QByteArray("\x02"));
        QCOMPARE(flash.memory().left(0x2000), QByteArray(0x2000, '\x5A'));
        // The three-byte identification reply stays the same after the refused command.
        QCOMPARE(flash.transaction(QByteArray::fromHex("9F"), 3), QByteArray::fromHex("C22017"));
    }

    void missingChipReadsTheIdleLine_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<char>("line");
        QTest::newRow("MISO high") << int(SimNorFlash::Presence::MissingHigh) << '\xFF';
        QTest::newRow("MISO low") << int(SimNorFlash::Presence::MissingLow) << '\0';
    }
    void missingChipReadsTheIdleLine()
    {
        QFETCH(int, presence);
        QFETCH(char, line);
        SimNorFlash flash;
        flash.presence = SimNorFlash::Presence(presence);
        // Identification, status and read all return the requested three bytes at the idle line
        // level, whatever the command.
        for (const char *command : {"9F", "05", "03000000"})
            QCOMPARE(flash.transaction(QByteArray::fromHex(command), 3), QByteArray(3, line));
        flash.transaction(QByteArray::fromHex("06"), 0);
        flash.transaction(QByteArray::fromHex("20000000"), 0);
        // With no chip, write enable sets nothing and the erase starts nothing.
        QVERIFY(!flash.write_enable && !flash.busy());
    }

    // A chip whose cells were never touched behaves as an erased one, whatever its first command.
    void freshChipIsErased_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("read");
        // An empty first command means the read is the chip's first access.
        QTest::newRow("read") << QByteArray() << QByteArray::fromHex("FFFFFFFF");
        // Programs 12 34 at 0x101, so the four bytes from 0x100 read FF 12 34 FF.
        QTest::newRow("program") << QByteArray::fromHex("020001011234") << QByteArray::fromHex("FF1234FF");
        QTest::newRow("sector erase") << QByteArray::fromHex("20000100") << QByteArray::fromHex("FFFFFFFF");
        QTest::newRow("chip erase") << QByteArray::fromHex("60") << QByteArray::fromHex("FFFFFFFF");
    }
    void freshChipIsErased()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, read);
        SimManualClock clock;
        SimNorFlash flash;
        flash.setClock(clock);
        if (!first.isEmpty()) {
            flash.transaction(QByteArray::fromHex("06"), 0);
            flash.transaction(first, 0);
            // Moving the clock by the chip-erase time lets the first command finish before the
            // reads.
            clock.advance(SimNorFlash::ChipEraseTime);
        }
        QCOMPARE(flash.transaction(QByteArray::fromHex("03000100"), 4), read);
        // The bytes after the wrap are 0 and 1, which no row programs, so all four read FF.
        QCOMPARE(flash.transaction(QByteArray::fromHex("037FFFFE"), 4), QByteArray(4, '\xFF')); // wraps to 0
        // Whatever the first access, the memory array ends up at the chip's full size.
        QCOMPARE(flash.memory().size(), SimNorFlash::Size);
    }

    void wornCellStaysErased()
    {
        SimNorFlash flash;
        // Byte 0x101 is the worn cell: programming leaves it at FF.
        flash.weak_byte = 0x101;
        flash.transaction(QByteArray::fromHex("06"), 0);
        // Programs 11 22 33 at 0x100, so the worn byte is the middle one.
        flash.transaction(QByteArray::fromHex("02000100112233"), 0);
        QCOMPARE(flash.memory().mid(0x100, 3), QByteArray::fromHex("11FF33"));
    }
};

QTEST_MAIN(TestSimNorFlash)
#include "tst_simnorflash.moc"
