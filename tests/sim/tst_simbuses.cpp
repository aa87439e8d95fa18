// The simulated adapter's buses: UART loopback and its refusals, the I2C EEPROM with its pages,
// write cycle and scan, and the SPI NOR flash with its latch, busy times and long reads.

#include "sim/simclock.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"
#include "sim/simuart.h"

#include <QtTest>

using std::chrono::nanoseconds;

namespace {
// Test double for the port: each reply is kept as its text, and each data report is kept as a
// separate entry, so tests can check both what was sent and how it was split.
struct Port : SimPort {
    QList<QByteArray> replies;
    QList<QByteArray> data; // one entry per data report
    // The second argument of reply is dropped, so tests compare only the text.
    void reply(const QByteArray &text, const QByteArray &) override { replies << text; }
    void sendData(const QByteArray &bytes, int per_report) override
    {
        // Cuts the bytes into reports of per_report bytes, and the last report may be shorter. For
        // example, 30 bytes at 11 per report give reports of 11, 11 and 8.
        for (int at = 0; at < bytes.size(); at += per_report)
            data << bytes.mid(at, per_report);
    }
    // Joins the reports back in order, so a test can check the whole stream without caring how it
    // was split.
    QByteArray received() const { return data.join(); }
};

// Splits on single spaces, so the mode keyword stays as the first field, as configure expects.
QList<QByteArray> fields(const char *line)
{
    return QByteArray(line).split(' ');
}
} // namespace

class TestSimBuses : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the inversion flag for the SimUart constructor, a configuration line, and the
    // one reply expected. Only "!M \r\n" counts as an accepted open.
    void uartRefusesWhatThePortCannotDo_data()
    {
        QTest::addColumn<bool>("inversion");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("defaults") << false << QByteArray("UART_NORMAL BAUD115200 LEN8 STOP1 PSN INV0")
                                  << QByteArray("!M \r\n");
        // The same INV2 setting that is refused here is accepted in the next row, where the UART
        // is built with inversion enabled.
        QTest::newRow("inversion on a Tavrik")
            << false << QByteArray("UART_NORMAL BAUD115200 LEN8 STOP1 PSN INV2") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("inversion on later models")
            << true << QByteArray("UART_NORMAL BAUD9600 LEN7 STOP2 PSE INV3") << QByteArray("!M \r\n");
        QTest::newRow("unknown baud") << true << QByteArray("UART_NORMAL BAUD1234 LEN8 STOP1 PSN INV0")
                                      << QByteArray("!M PARAM_ERROR \r\n");
        // UART_MULTC needs a SADD field; the next row adds SADDA and is accepted.
        QTest::newRow("multiprocessor without address")
            << true << QByteArray("UART_MULTC BAUD9600 LEN8 STOP1 PSN INV0") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("multiprocessor") << true << QByteArray("UART_MULTC BAUD9600 LEN8 STOP1 PSN SADDA INV0")
                                        << QByteArray("!M \r\n");
    }
    void uartRefusesWhatThePortCannotDo()
    {
        QFETCH(bool, inversion);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        SimUart uart(inversion);
        Port port;
        uart.configure(line.split(' '), port);
        QCOMPARE(port.replies, QList<QByteArray>{reply});
        // The UART must be open exactly when the reply was the plain acceptance, so a refused line
        // leaves it closed.
        QCOMPARE(uart.isOpen(), reply == "!M \r\n");
    }

    void uartLoopsBackAtTheLinePace()
    {
        SimUart uart(true);
        Port port;
        // LEN7 keeps seven data bits, so each 0xC1 sent comes back as 0xC1 & 0x7F = 0x41.
        uart.configure(fields("UART_NORMAL BAUD115200 LEN7 STOP1 PSN INV0"), port);
        uart.transfer(QByteArray(30, '\xC1'), 0, port);
        QCOMPARE(port.replies.last(), QByteArray("!D \r\n"));
        // Worked numbers: 30 bytes at 11 per report give reports of 11, 11 and 8.
        QCOMPARE(port.data.size(), 3); // 11 bytes a millisecond at 115200 baud
        QCOMPARE(port.received(), QByteArray(30, '\x41'));
    }

    // Each part: a write that runs past the end of its last page wraps to that page's start,
    // and the chip answers at one address per 256 bytes up to 2 KiB, at 0x50 alone above.
    void eepromPartsWrapInsideTheirPages_data()
    {
        // One row for each of the first ten entries of SimEeprom::parts, named by the part's name.
        QTest::addColumn<int>("part");
        for (int i = 0; i < 10; ++i)
            QTest::newRow(SimEeprom::parts[i].name) << i;
    }
    void eepromPartsWrapInsideTheirPages()
    {
        QFETCH(int, part);
        const SimEeprom::Part &p = SimEeprom::parts[part];
        SimManualClock clock;
        SimEeprom chip;
        chip.setClock(clock);
        QVERIFY(chip.setPart(p.name));
        QCOMPARE(chip.memory.size(), p.size);
        // page is the start of the last page and at is two bytes before the end of the chip. For a
        // 256-byte part with 16-byte pages, page is 240 and at is 254, so A1 A2 land at 254 and
        // 255 and A3 A4 wrap to 240 and 241.
        const int page = p.size - p.page_size;
        const int at = page + p.page_size - 2;
        const bool wide = p.address_bytes == 2;
        // Parts with one address byte carry the high address bits in the device address. For a
        // 2048-byte part, at is 2046 and the device is 0x50 + 7 = 0x57. Parts with two address
        // bytes always use 0x50.
        const int device = wide ? 0x50 : 0x50 + at / 256;
        QByteArray bytes;
        // With two address bytes, the high byte goes first.
        if (wide)
            bytes.append(char(at >> 8));
        bytes.append(char(at));
        QVERIFY(chip.write(device, bytes + QByteArray::fromHex("A1A2A3A4")));
        QCOMPARE(chip.memory.mid(page, 2), QByteArray::fromHex("A3A4"));
        QCOMPARE(chip.memory.mid(at, 2), QByteArray::fromHex("A1A2"));
        // A fresh chip holds only 0xFF, so this proves the write changed exactly four bytes.
        QCOMPARE(chip.memory.count('\xFF'), p.size - 4);
        QVERIFY(!chip.answers(device)); // its write cycle
        clock.advance(p.write_cycle);
        // Parts of 256 bytes or fewer answer at 0x50 alone, which qMax ensures. A 2048-byte part
        // answers at 0x50 through 0x57 but not at 0x58.
        const int addresses = wide ? 1 : qMax(1, p.size / 256);
        QVERIFY(chip.answers(0x50 + addresses - 1));
        QVERIFY(!chip.answers(0x50 + addresses));
        // A read from the last byte goes on at the first.
        QByteArray read;
        // A write of only the address moves the read position. The read that follows is expected
        // to start at byte p.size - 1 and then wrap to byte 0.
        QVERIFY(chip.write(device, wide ? QByteArray::fromHex("FFFF") : QByteArray::fromHex("FF")));
        QVERIFY(chip.read(device, 2, &read));
        QCOMPARE(read, QByteArray(1, chip.memory.at(p.size - 1)) + chip.memory.left(1));
    }

    void eepromPagesWriteCycleAndBlocks()
    {
        SimManualClock clock;
        SimI2c i2c;
        i2c.setClock(clock);
        Port port;
        // SAD50 points the transfers at the EEPROM's first 256-byte block.
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK400 SAD50 PU1"), port);
        // 0x0E is the address and four data bytes follow. 01 and 02 go to 0x0E and 0x0F, and 03
        // and 04 wrap to 0x00 and 0x01 of the 16-byte page.
        i2c.transfer(QByteArray::fromHex("0E01020304"), 0, port); // wraps inside the page 00..0F
        QCOMPARE(port.replies.last(), QByteArray("!D 0 5 OK \r\n"));
        // One nanosecond before the write cycle ends, the chip still refuses the address write of
        // a read.
        clock.advance(SimEeprom::WriteCycle - nanoseconds(1));
        i2c.transfer(QByteArray::fromHex("00"), 2, port);
        QCOMPARE(port.replies.last(), QByteArray("!D SLAVE_NACK \r\n")); // still writing
        clock.advance(nanoseconds(1));
        // Reading two bytes at 0x0E and then two at 0x00 yields 01 02 03 04, which shows where the
        // wrapped bytes went.
        i2c.transfer(QByteArray::fromHex("0E"), 2, port);
        i2c.transfer(QByteArray::fromHex("00"), 2, port);
        QCOMPARE(port.received(), QByteArray::fromHex("01020304"));
        // Byte 0x10, the first byte of the next page, is untouched.
        QCOMPARE(i2c.eeprom.memory.mid(0x10, 1), QByteArray("\xFF"));

        // SAD51 selects the second block, so offset 0x00 is memory byte 0x100.
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK400 SAD51 PU1"), port);
        i2c.transfer(QByteArray::fromHex("0077"), 0, port);
        QCOMPARE(i2c.eeprom.memory.at(0x100), '\x77');
        QVERIFY(i2c.eeprom.busy()); // each write starts a cycle of its own
        clock.advance(SimEeprom::WriteCycle);

        // Nothing answers at 0x23: a transfer and a plain read both report SLAVE_NACK, under !D
        // and !R respectively.
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK400 SAD23 PU1"), port);
        i2c.transfer(QByteArray::fromHex("00"), 1, port);
        QCOMPARE(port.replies.last(), QByteArray("!D SLAVE_NACK \r\n"));
        i2c.read(1, port);
        QCOMPARE(port.replies.last(), QByteArray("!R SLAVE_NACK \r\n"));
    }

    void scanSlaveModeAndRefusedSettings()
    {
        SimI2c i2c;
        Port port;
        QVERIFY(!i2c.command("?D 00 40 ", {}, port)); // not open
        // SAD without digits is refused.
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK100 SAD PU1"), port);
        QCOMPARE(port.replies.last(), QByteArray("!M PARAM_ERROR \r\n"));
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK100 SAD55 PU1"), port);
        // The list does not include 0x55, the address this master was given.
        QVERIFY(i2c.command("?D 00 40 ", {}, port));
        QCOMPARE(port.received(), QByteArray("\x38\x50\x51")); // the bootloader target and the EEPROM
        // In slave mode (MSTS), transfer stores the bytes in slave_data for a bus master to read,
        // and answers with a plain !D.
        i2c.configure(fields("IIC_NORMAL MSTS ADD7 CLK100 SAD55 DEL0 NAK0 NAN1 PU1"), port);
        i2c.transfer("sync", 0, port);
        QCOMPARE(i2c.slave_data, QByteArray("sync"));
        QCOMPARE(port.replies.last(), QByteArray("!D \r\n"));
    }

    void slavesHearTheBusMaster()
    {
        SimI2c i2c;
        Port port;
        i2c.configure(fields("IIC_NORMAL MSTS ADD7 CLK100 SAD55 DEL0 NAK1 NAN3 PU1"), port);
        QCOMPARE(i2c.masterWrite(0x56, "hello", port), -1); // another address
        // With NAK1 and NAN3, the slave takes three bytes and NACKs the fourth. The bytes it takes
        // are passed on to the port as data.
        QCOMPARE(i2c.masterWrite(0x55, "hello", port), 3);  // NACK after three bytes
        QCOMPARE(port.received(), QByteArray("hel"));
        i2c.transfer("sync", 0, port);
        QByteArray read;
        QVERIFY(i2c.masterRead(0x55, 6, &read));
        // A master read longer than slave_data gets the four stored bytes, then 0xFF filler.
        QCOMPARE(read, QByteArray("sync\xFF\xFF"));
        i2c.configure(fields("IIC_NORMAL MSTS ADD7 CLK100 SAD55 DEL1 NAK0 NAN3 PU1"), port);
        // With NAK0, the NAN3 count does not stop the write, so all five bytes are taken.
        QCOMPARE(i2c.masterWrite(0x55, "hello", port), 5);
        i2c.configure(fields("IIC_NORMAL MSTM ADD7 CLK100 SAD55 PU1"), port);
        QCOMPARE(i2c.masterWrite(0x55, "x", port), -1); // a master is no slave
        QVERIFY(!i2c.masterRead(0x55, 1, &read));

        SimSpi spi;
        // The reports are cleared so that received() holds only the SPI traffic below.
        port.data.clear();
        spi.configure(fields("SPI_NORMAL MSTRS CPHA0 CPOL0 NSSLL MLSTM BAUD2"), port);
        spi.transfer("ab", 0, port);
        // In slave mode (MSTRS), the bytes queued by transfer answer the master, and 0xFF fills
        // past them. The master's bytes go out as port data.
        QCOMPARE(spi.masterTransfer("xyz", port), QByteArray("ab\xFF"));
        QCOMPARE(port.received(), QByteArray("xyz"));
        spi.configure(fields("SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2"), port);
        QCOMPARE(spi.masterTransfer("xyz", port), QByteArray(3, '\xFF'));
        // received() still shows only "xyz" from the earlier call, so in master mode
        // masterTransfer passes nothing to the port.
        QCOMPARE(port.received(), QByteArray("xyz"));
    }

    void flashIdentificationProgramAndErase()
    {
        SimManualClock clock;
        SimSpi spi;
        spi.setClock(clock);
        Port port;
        spi.configure(fields("SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2"), port);
        // Command 0x9F with three bytes read returns the identification bytes.
        spi.transfer("\x9F", 3, port);
        QCOMPARE(port.received(), QByteArray::fromHex("C22017"));
        SimNorFlash &flash = spi.flash;

        // The memory of a fresh flash reads 0xFF.
        flash.transaction(QByteArray::fromHex("02000000AA"), 0); // no write enable: ignored
        QCOMPARE(flash.memory().at(0), '\xFF');
        flash.transaction(QByteArray::fromHex("06"), 0);
        // Write enable sets status bit 0x02.
        QCOMPARE(flash.status(), quint8(0x02));
        // Address 0x0001FE with four data bytes: 01 and 02 fill 0x1FE and 0x1FF, then 03 and 0F
        // wrap to 0x100 of the same 256-byte page, and 0x200 stays erased.
        flash.transaction(QByteArray::fromHex("020001FE0102030F"), 0); // wraps inside its page
        QCOMPARE(flash.memory().mid(0x1FE, 2), QByteArray::fromHex("0102"));
        QCOMPARE(flash.memory().mid(0x100, 2), QByteArray::fromHex("030F"));
        QCOMPARE(flash.memory().at(0x200), '\xFF');

        // The status is exactly 0x01, not 0x03, so starting the program cleared the write-enable
        // latch.
        QCOMPARE(flash.status(), quint8(0x01));          // programming
        flash.transaction(QByteArray::fromHex("06"), 0); // busy: ignored
        clock.advance(SimNorFlash::ProgramTime);
        // Status 0 here shows that the write enable sent while busy did not set the latch.
        QCOMPARE(flash.status(), quint8(0));
        flash.transaction(QByteArray::fromHex("06"), 0);
        // Sector erase (0x20) at 0x000123 must clear 0x100 and 0x101, which were programmed above.
        flash.transaction(QByteArray::fromHex("20000123"), 0);
        // Status read through a transaction: command 0x05 with one byte read reports busy.
        QCOMPARE(flash.transaction(QByteArray::fromHex("05"), 1), QByteArray("\x01"));
        clock.advance(SimNorFlash::SectorEraseTime - nanoseconds(1));
        QCOMPARE(flash.transaction(QByteArray::fromHex("03000100"), 1), QByteArray("\xFF")); // busy: ignored
        clock.advance(nanoseconds(1));
        QCOMPARE(flash.status(), quint8(0));
        QCOMPARE(flash.memory().mid(0x100, 2), QByteArray::fromHex("FFFF"));

        flash.transaction(QByteArray::fromHex("06"), 0);
        // Chip erase (0x60) stays busy until exactly ChipEraseTime has passed.
        flash.transaction(QByteArray::fromHex("60"), 0);
        clock.advance(SimNorFlash::ChipEraseTime - nanoseconds(1));
        QCOMPARE(flash.status(), quint8(0x01));
        clock.advance(nanoseconds(1));
        QCOMPARE(flash.status(), quint8(0));
    }

    void longReadsComeFiftyTwoToAReport()
    {
        SimSpi spi;
        Port port;
        spi.configure(fields("SPI_NORMAL MSTRM CPHA1 CPOL1 NSSLL MLSTM BAUD256"), port);
        spi.flash.memory().replace(0x7FFFF0, 16, QByteArray(16, '\x5A'));
        // Reading 120 bytes from 0x7FFFF0 gives the 16 bytes of 0x5A, then 0xFF from address 0.
        // The 120 bytes come in reports of 52, 52 and 16.
        spi.transfer(QByteArray::fromHex("037FFFF0"), 120, port); // wraps at the end of the chip
        QCOMPARE(port.data.size(), 3);
        QCOMPARE(port.data.last().size(), 16);
        QCOMPARE(port.received().left(17), QByteArray(16, '\x5A') + '\xFF');
        // BAUD256 was accepted above, but BAUD3 is refused.
        spi.configure(fields("SPI_NORMAL MSTRM CPHA1 CPOL1 NSSLL MLSTM BAUD3"), port);
        QCOMPARE(port.replies.last(), QByteArray("!M PARAM_ERROR \r\n"));
    }
};

QTEST_MAIN(TestSimBuses)
#include "tst_simbuses.moc"
