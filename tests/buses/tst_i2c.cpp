// The I2C page on a fake adapter: open command texts, the data phase, write-read, read and
// scan, the programmer windows' hand-over, and slave mode.

#include "buses/i2c.h"
#include "buses/receivearea.h"
#include "buses/terminal.h"
#include "link/protocol.h"
#include "pagefixture.h"
#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/i2c_eeprom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_i2c{"i2c"};
// These handles name the link flags that the programmer-window test reads to see which module
// holds the bus.
constexpr ModuleHandle step_i2cboot{"i2cboot"};
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

// The metatype declaration lets I2cSettings be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(I2cSettings)

namespace {
struct Bus : PageFixture<I2C> {
    Bus() : PageFixture(step_i2c) {}

    void open()
    {
        // OpenI2C only sends the open line. The "!M" reply is fed in so the page treats the bus as
        // open.
        page.OpenI2C();
        device.receive("!M \r\n");
    }
};
} // namespace

class TestI2c : public QObject
{
    Q_OBJECT
private slots:
    void openLine_data()
    {
        QTest::addColumn<I2cSettings>("settings");
        QTest::addColumn<QByteArray>("line");
        I2cSettings s;
        QTest::newRow("master defaults") << s << QByteArray("?M IIC_NORMAL MSTM ADD7 CLK100 SAD55 PU1 \r\n");
        // An empty address leaves SAD with nothing after it, and the rest of the line is
        // unchanged.
        s.address = "";
        QTest::newRow("empty slave address") << s << QByteArray("?M IIC_NORMAL MSTM ADD7 CLK100 SAD PU1 \r\n");
        s = I2cSettings();
        s.mode = 1;
        QTest::newRow("slave defaults") << s
                                        << QByteArray("?M IIC_NORMAL MSTS ADD7 CLK100 SAD55 DEL0 NAK0 NAN1 PU1 \r\n");
        s.delay = true;
        s.nack = true;
        s.nack_count = 200;
        // Clock index 2 gives CLK1000. The address " a " is trimmed to SADa, and turning pull-up
        // off gives PU0.
        s.clock = 2;
        s.pull_up = false;
        s.address = " a ";
        QTest::newRow("slave, every option")
            << s << QByteArray("?M IIC_NORMAL MSTS ADD7 CLK1000 SADa DEL1 NAK1 NAN200 PU0 \r\n");
    }
    void openLine()
    {
        QFETCH(I2cSettings, settings);
        QFETCH(QByteArray, line);
        QCOMPARE(I2cOpenLine(settings), line);
    }

    void defaultTextIsOneChunkWithItsCheckByte()
    {
        Bus b;
        QStringList status;
        connect(&b.page, &ModulePage::signal, [&status](const QString &t) { status << t; });
        b.open();
        QCOMPARE(b.device.lines().first(), QByteArray("?M IIC_NORMAL MSTM ADD7 CLK100 SAD55 PU1 \r\n"));
        // The write is first announced with its byte count, and the data goes out only after the
        // device acknowledges with "!W".
        b.page.WriteData();
        QCOMPARE(b.lastLine(), QByteArray("?W 0 9 \r\n"));
        b.device.receive("!W \r\n");
        QCOMPARE(b.device.sent.last(),
                 protocol::CommandReport("?D 0 9 \r\n", QByteArray::fromHex("00112233445566778864")));
        b.device.receive("!D \r\n");
        QCOMPARE(b.page.send_count_edit->text(), QStringLiteral("9"));
        // i2c_send_all is set once the last chunk has been acknowledged.
        QCOMPARE(b.page.i2c_send_all, 1);
        QCOMPARE(status, QStringList{"I2C模块已打开"});
    }

    void chunkBoundary_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("48") << 48 << QList<QByteArray>{"?W 0 30 \r\n", "?D 0 30 \r\n"};
        // A chunk holds at most 0x30 = 48 bytes, so 49 bytes go as 48 then 1, and the announced
        // total is 0x31.
        QTest::newRow("49") << 49 << QList<QByteArray>{"?W 0 31 \r\n", "?D 0 30 \r\n", "?D 0 1 \r\n"};
    }
    void chunkBoundary()
    {
        QFETCH(int, size);
        QFETCH(QList<QByteArray>, lines);
        Bus b;
        b.open();
        b.page.send_area->setPlainText(QString(QStringLiteral("AB ")).repeated(size));
        b.page.WriteData();
        b.device.receive("!W \r\n");
        // Each "!D" acknowledges one chunk and lets the page send the next, until the page marks
        // the whole send as done.
        while (b.page.i2c_send_all == 0)
            b.device.receive("!D \r\n");
        // The first line is the open line, so it is skipped.
        QCOMPARE(b.device.lines().mid(1), lines);
        QCOMPARE(b.page.send_count_edit->text(), QString::number(size));
    }

    void writeReadReadAndScan()
    {
        Bus b;
        b.open();
        b.page.hex_send_box->setChecked(false);
        b.page.new_line_box->setChecked(true);
        b.page.send_area->setPlainText("AB");
        b.page.read_count_spin->setValue(16);
        b.page.WRData();
        // "?WR 0 0 4 10" carries 4 bytes to write, which are the text plus the new-line bytes, and
        // a read count of 16, written as 10 in hex.
        QCOMPARE(b.lastLine(), QByteArray("?WR 0 0 4 10 \r\n"));
        b.device.receive("!W \r\n");
        const int sent = b.sentCount();
        // While the write-read is still pending, neither ReadData nor Scan may send anything,
        // which the unchanged count confirms.
        b.page.ReadData(); // wait until the transfer is over
        b.page.Scan();
        QCOMPARE(b.sentCount(), sent);
        b.device.receive("!D \r\n");
        b.page.ReadData();
        QCOMPARE(b.lastLine(), QByteArray("?R 0 10 \r\n"));
        b.page.Scan();
        // The scan command is sent only after the "!D" ends the write-read.
        QCOMPARE(b.lastLine(), QByteArray("?D 00 40 \r\n"));
        b.device.receive("!D \r\n");
        // Data received after "!D" is shown as hex bytes, each followed by a space.
        b.device.receive("?D 0 2 \r\n", "\x50\x51");
        QCOMPARE(b.page.rcv_area->toPlainText(), QStringLiteral("50 51 "));
        // The send count still reflects the 4 bytes of the write-read.
        QCOMPARE(b.page.send_count_edit->text(), QStringLiteral("4"));
    }

    void errorReplyClosesThePage()
    {
        Bus b;
        b.open();
        b.page.WriteData();
        b.device.receive("!W \r\n");
        // A "!D" with an error word shows a prompt and closes the page, clears the module's link
        // flag and disables writing.
        b.device.receive("!D SLAVE_NACK \r\n");
        QCOMPARE(b.prompts.texts(), QStringList{"从机无应答"});
        QCOMPARE(b.link.flag(step_i2c).load(), 0);
        QCOMPARE(b.page.open_button->text(), QStringLiteral("打开"));
        QVERIFY(!b.page.write_button->isEnabled());
    }

    void programmerWindowsTakeTheBusAndGiveItBack()
    {
        Bus b;
        b.open();
        QPointer<I2C_BOOT> first = b.page.I2C_BOOT();
        QVERIFY(first);
        QCOMPARE(first->startcommand, b.page.testcommand);
        b.page.programmer_buttons[I2C::BootWindow]->click();
        // Clicking the boot button sends the signal line and moves the link flag from the i2c
        // module to the boot module.
        QCOMPARE(b.lastLine(), QByteArray("?M SIGNAL0 DC AMPLVDD \r\n"));
        QCOMPARE(b.link.flag(step_i2c).load(), 0);
        QCOMPARE(b.link.flag(step_i2cboot).load(), 1);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        // The page stays closed to this reply and keeps the same window, so it neither reopens nor
        // rebuilds anything.
        b.device.receive("!M \r\n"); // the reply of the signal line belongs to the window
        QCOMPARE(b.page.I2C_BOOT(), first.data());
        first->close();
        // Closing the window gives the bus back: the boot flag returns to 0 and the i2c flag to 1.
        QCOMPARE(b.link.flag(step_i2cboot).load(), 0);
        QCOMPARE(b.link.flag(step_i2c).load(), 1);

        b.page.programmer_buttons[I2C::EepromWindow]->click();
        QCOMPARE(b.link.flag(step_i2ceeprom).load(), 1);
        QCOMPARE(b.link.flag(step_i2c).load(), 0);
        // Rejecting the EEPROM dialog hands the bus back in the same way as closing the boot
        // window.
        b.page.I2C_EEPROM()->reject();
        QCOMPARE(b.link.flag(step_i2ceeprom).load(), 0);
        QCOMPARE(b.link.flag(step_i2c).load(), 1);

        // On an open page OpenI2C closes the bus. The "!M" acknowledges the close, and b.open()
        // then reopens it.
        b.page.OpenI2C();
        b.device.receive("!M \r\n");
        b.open();
        QVERIFY(!first); // a new window at each open
        QVERIFY(b.page.I2C_BOOT());
    }

    void lateSettingReplyLeavesTheOpenPageAlone()
    {
        Bus b;
        b.open();
        QPointer<I2C_BOOT> boot = b.page.I2C_BOOT();
        QPointer<I2C_EEPROM> eeprom = b.page.I2C_EEPROM();
        const int sent = b.sentCount();
        // An unasked "!M" reply must not rebuild the windows, close the page or send anything.
        b.device.receive("!M ADJ VOL3.3 \r\n"); // a supply reply a closed window left behind
        QCOMPARE(b.page.I2C_BOOT(), boot.data());
        QCOMPARE(b.page.I2C_EEPROM(), eeprom.data());
        QCOMPARE(b.page.open_button->text(), QStringLiteral("关闭"));
        QCOMPARE(b.sentCount(), sent);
    }

    void slaveModeSynchronisesOnly()
    {
        Bus b;
        // The delay, nack and nack count controls are enabled only after slave mode is chosen.
        QVERIFY(!b.page.delay_box->isEnabled());
        b.page.mode_box->setCurrentIndex(1);
        QVERIFY(b.page.delay_box->isEnabled() && b.page.nack_box->isEnabled() && b.page.nack_spin->isEnabled());
        b.open();
        QVERIFY(b.page.sync_button->isEnabled());
        // In slave mode only synchronisation is allowed, so every transfer button and every
        // programmer button stays disabled.
        for (QPushButton *button : QList<QPushButton *>{b.page.write_button, b.page.read_button,
                                                        b.page.write_read_button, b.page.scan_button} +
                                       b.page.programmer_buttons)
            QVERIFY(!button->isEnabled());
        QVERIFY(!b.page.mode_box->isEnabled() && !b.page.nack_box->isEnabled());
        b.page.Synchronous();
        // Synchronous sends the same 9-byte write announcement as the default text.
        QCOMPARE(b.lastLine(), QByteArray("?W 0 9 \r\n"));
    }

    void closeRunningClosesAnOpenBusOnly()
    {
        Bus b;
        // With the bus closed, CloseRunning sends nothing.
        b.page.CloseRunning();
        QCOMPARE(b.sentCount(), 0);
        b.open();
        b.page.CloseRunning();
        QCOMPARE(b.lastLine(), QByteArray("?M IIC_NORMAL CLOSE \r\n"));
    }

    void timedSendWhileClosed()
    {
        Bus b;
        b.page.timed_box->click();
        QCOMPARE(b.prompts.texts(), QStringList{"I2C模块未打开"});
        // A timed send cannot start on a closed bus: a prompt is shown and the box is unchecked
        // again.
        QVERIFY(!b.page.timed_box->isChecked());
    }
};

QTEST_MAIN(TestI2c)
#include "tst_i2c.moc"
