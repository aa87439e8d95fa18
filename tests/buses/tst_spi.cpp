// The SPI page on a fake adapter: open command texts and the clock table, write-read in text
// mode, slave mode, and the programmer windows' hand-over without a word to the adapter.

#include "buses/spi.h"
#include "link/protocol.h"
#include "pagefixture.h"
#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/spi_flash.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_spi{"spi"};
// Names of the link modules whose busy flags the programmer test reads.
constexpr ModuleHandle step_spiboot{"spiboot"};
constexpr ModuleHandle step_spiflash{"spiflash"};

// Needed to pass SpiSettings through a QTest data column.
Q_DECLARE_METATYPE(SpiSettings)

namespace {
struct Bus : PageFixture<SPI> {
    Bus() : PageFixture(step_spi) {}

    // Sends the open command and feeds the adapter's "!M" reply, so the page ends up open.
    void open()
    {
        page.OpenSPI();
        device.receive("!M \r\n");
    }
};
} // namespace

class TestSpi : public QObject
{
    Q_OBJECT
private slots:
    void openLine_data()
    {
        QTest::addColumn<SpiSettings>("settings");
        QTest::addColumn<QByteArray>("line");
        SpiSettings s;
        // Default settings send MSTRM, CPHA0, CPOL0, NSSLL, MLSTM and BAUD2.
        QTest::newRow("defaults") << s << QByteArray("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n");
        // Clock index 7, the last of the eight entries, sends BAUD256.
        s.clock = 7;
        QTest::newRow("slowest clock") << s << QByteArray("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD256 \r\n");
        s = SpiSettings();
        s.phase = 1;
        s.polarity = 1;
        s.select = 1;
        s.order = 1;
        s.mode = 1;
        s.clock = 3;
        // Each field set to 1 flips its word, to MSTRS, CPHA1, CPOL1, NSSLH and MLSTL; clock 3
        // sends BAUD16.
        QTest::newRow("every other choice")
            << s << QByteArray("?M SPI_NORMAL MSTRS CPHA1 CPOL1 NSSLH MLSTL BAUD16 \r\n");
    }
    void openLine()
    {
        QFETCH(SpiSettings, settings);
        QFETCH(QByteArray, line);
        QCOMPARE(SpiOpenLine(settings), line);
    }

    void clockTableMatchesItsLabels()
    {
        // The label names the bus clock: 42 MHz and 72 MHz divided by the number sent.
        for (int i = 0; i < 8; ++i) {
            SpiSettings s;
            s.clock = i;
            const QByteArray line = SpiOpenLine(s);
            // The divider is the number after "BAUD", e.g. 16 for clock 3.
            const int divider = line.mid(line.indexOf("BAUD") + 4).trimmed().toInt();
            const QString label = QString::fromLatin1(spiClocks[i]);
            // Drops the last character as the unit and scales by 1/1000 for a K, so a part such as
            // "164K" gives 0.164.
            const auto mhz = [](QString text) {
                const bool kilo = text.endsWith('K');
                text.chop(1);
                return text.toDouble() / (kilo ? 1000 : 1);
            };
            // A label holds two rates split at '/', and each is cut at '(' before it is read.
            const QStringList parts = label.split('/');
            QCOMPARE(parts.size(), 2);
            // The first rate may be rounded, so 1% of 42/divider is allowed; the second must equal
            // 72/divider exactly.
            QVERIFY2(qAbs(mhz(parts[0].section('(', 0, 0)) - 42.0 / divider) < 0.01 * 42.0 / divider,
                     qPrintable(label));
            QCOMPARE(mhz(parts[1].section('(', 0, 0)), 72.0 / divider);
        }
    }

    void textWriteReadOfAB()
    {
        Bus b;
        b.open();
        // With text mode the characters of "AB" go out as the bytes 0x41 and 0x42.
        b.page.hex_send_box->setChecked(false);
        b.page.send_area->setPlainText("AB");
        b.page.read_count_spin->setValue(4);
        b.page.WRData();
        // The write-read line carries the two bytes to write and the four to read.
        QCOMPARE(b.lastLine(), QByteArray("?WR 0 0 2 4 \r\n"));
        b.device.receive("!W \r\n");
        // After "!W" the data goes out as a data report.
        QCOMPARE(b.device.sent.last(), protocol::CommandReport("?D 0 2 \r\n", QByteArray("\x41\x42\x83")));
        b.device.receive("!D \r\n");
        // After the closing "!D" the page's spi_send_all reads 1.
        QCOMPARE(b.page.spi_send_all, 1);
    }

    void slaveModeSynchronisesOnly()
    {
        Bus b;
        // Index 1 is chosen before the open so that the page opens in slave mode.
        b.page.mode_box->setCurrentIndex(1);
        b.open();
        QVERIFY(b.page.sync_button->isEnabled());
        // Writing, reading, write-read and each programmer button stay disabled.
        for (QPushButton *button :
             QList<QPushButton *>{b.page.write_button, b.page.read_button, b.page.write_read_button} +
                 b.page.programmer_buttons)
            QVERIFY(!button->isEnabled());
        QVERIFY(!b.page.clock_box->isEnabled());
    }

    void programmerWindowsTakeTheBusSilently()
    {
        Bus b;
        b.open();
        const int sent = b.sentCount();
        b.page.programmer_buttons[SPI::BootWindow]->click();
        // Opening a programmer window sends nothing to the adapter.
        QCOMPARE(b.sentCount(), sent);
        QCOMPARE(b.page.SPI_BOOT()->windowTitle(), QStringLiteral("SPI_BOOT"));
        // While the window is open the SPI page's flag is 0 and the window's is 1; closing the
        // window swaps them back.
        QCOMPARE(b.link.flag(step_spi).load(), 0);
        QCOMPARE(b.link.flag(step_spiboot).load(), 1);
        b.page.SPI_BOOT()->close();
        QCOMPARE(b.link.flag(step_spiboot).load(), 0);
        QCOMPARE(b.link.flag(step_spi).load(), 1);
        b.page.programmer_buttons[SPI::FlashWindow]->click();
        QCOMPARE(b.link.flag(step_spiflash).load(), 1);
        b.page.SPI_FLASH()->close();
        QCOMPARE(b.link.flag(step_spiflash).load(), 0);
        QCOMPARE(b.link.flag(step_spi).load(), 1);
    }

    void timedSendWhileClosed()
    {
        Bus b;
        b.page.timed_box->click();
        // The timed box refuses while the module is closed and clears itself.
        QCOMPARE(b.prompts.texts(), QStringList{"SPI模块未打开"});
        QVERIFY(!b.page.timed_box->isChecked());
    }
};

QTEST_MAIN(TestSpi)
#include "tst_spi.moc"
