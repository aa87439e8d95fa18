// The bus terminals on the simulated adapter, through the main window: UART text comes back,
// also after a lost reply, an EEPROM write reads back, the flash names itself, a bus that failed does not hold the
// adapter, the slaves hear a bus master, and a setting does not stop a timed send. Every test
// runs with replies at once and again paced like a full-speed link in real time.

#include "app/tavrik.h"
#include "buses/i2c.h"
#include "buses/receivearea.h"
#include "buses/receivelog.h"
#include "buses/spi.h"
#include "buses/terminal.h"
#include "buses/uart.h"
#include "link/rcvdata.h"
#include "simsession.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"
#include "sim/simuart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_voltage{"voltage"};

Q_DECLARE_METATYPE(SimBackend::Pace)

namespace {
// The program connected to a simulated Orvel, at the pace of the test's row. At full speed the
// link and the chips run on the steady clock, so the replies come as late as on hardware.
struct Connected : SimSession {
    Connected() : SimSession(SimAdapter::Model::Orvel, EmptyFolder, std::nullopt, pace())
    {
        if (paced())
            sim.setClock(SimClock::real());
        connect();
    }
    static SimBackend::Pace pace()
    {
        QFETCH_GLOBAL(SimBackend::Pace, pace);
        return pace;
    }
    static bool paced() { return pace() == SimBackend::Pace::FullSpeed; }
    // Lets `time` pass for the adapter's chips.
    void pass(std::chrono::microseconds time)
    {
        if (paced())
            QTest::qWait(int(time.count() / 1000) + 1);
        else
            clock.advance(time);
    }
    SimAdapter &adapter() { return sim.adapter(); }
    QString status() const { return window->status_label->text(); }
};

// The page's receive area once its counter and text are on screen.
QString received(TerminalPage &page)
{
    page.terminal->Flush();
    return page.rcv_area->toPlainText();
}
} // namespace

class TestBusesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<SimBackend::Pace>("pace");
        QTest::newRow("at once") << SimBackend::Pace::Immediate;
        QTest::newRow("full speed") << SimBackend::Pace::FullSpeed;
    }

    void uartTextComesBack()
    {
        Connected c;
        UART &uart = *c.window->page<UART>();
        uart.OpenSerial();
        QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        const QString text =
            QStringLiteral("Tavrik loopback, long enough for a second chunk of the transfer: 0123456789");
        uart.send_area->setPlainText(text);
        uart.SendData();
        QTRY_COMPARE(uart.rcv_area->toPlainText(), text);
        QCOMPARE(uart.send_count_edit->text(), QString::number(text.size()));
        c.window->action_close();
        QVERIFY(c.prompts.shown.isEmpty());
    }

    // A chunk's "!D" lost: the adapter holds the chunk in its data phase. The port is closed
    // and opened again on the adapter, the page stays open, and the next send comes back whole,
    // nothing of the lost transfer before it.
    void aLostChunkReplyLeavesThePortReadyForTheNextSend()
    {
        Connected c;
        UART &uart = *c.window->page<UART>();
        uart.baud_box->setCurrentText(QStringLiteral("57600"));
        uart.OpenSerial();
        QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        const QString text =
            QStringLiteral("Tavrik loopback, long enough for a second chunk of the transfer: 0123456789");
        uart.send_area->setPlainText(text);
        c.plan.armAt(FaultPlan::Fault::Drop, 2); // the "!W", then the first chunk's "!D"
        uart.SendData();
        QTRY_COMPARE(c.prompts.texts(), QStringList{"UART模块发送命令超时!"});
        QTRY_VERIFY(uart.uart_send_all == 1);
        QCOMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        const SimUart &port = *c.adapter().function<SimUart>();
        QVERIFY(port.isOpen());
        QCOMPARE(port.baud, 57600);
        QCOMPARE(received(uart), QString());
        uart.SendData();
        QTRY_COMPARE(received(uart), text);
        QCOMPARE(uart.send_count_edit->text(), QString::number(text.size()));
        QCOMPARE(c.prompts.shown.size(), 1);
    }

    void eepromWriteReadsBack()
    {
        Connected c;
        I2C &i2c = *c.window->page<I2C>();
        i2c.address_edit->setText("50");
        i2c.OpenI2C();
        QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
        i2c.send_area->setPlainText("10 DE AD BE EF");
        i2c.WriteData();
        QTRY_COMPARE(i2c.send_count_edit->text(), QStringLiteral("5"));
        c.pass(SimEeprom::WriteCycle);
        i2c.send_area->setPlainText("10");
        i2c.read_count_spin->setValue(4);
        i2c.WRData();
        QTRY_COMPARE(i2c.rcv_area->toPlainText(), QStringLiteral("DE AD BE EF "));
        QVERIFY(c.prompts.shown.isEmpty());
    }

    void flashIdentification()
    {
        Connected c;
        SPI &spi = *c.window->page<SPI>();
        spi.OpenSPI();
        QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
        spi.send_area->setPlainText("9F");
        spi.read_count_spin->setValue(3);
        spi.WRData();
        QTRY_COMPARE(spi.rcv_area->toPlainText(), QStringLiteral("C2 20 17 "));
        QVERIFY(c.prompts.shown.isEmpty());
    }

    // An error closes the I2C page without a close command; the SPI page opened next gets the
    // adapter, which runs one function at a time.
    void aBusClosedByAnErrorDoesNotHoldTheAdapter()
    {
        Connected c;
        I2C &i2c = *c.window->page<I2C>();
        i2c.address_edit->setText("23"); // nobody there
        i2c.OpenI2C();
        QTRY_COMPARE(c.status(), QStringLiteral("I2C模块已打开"));
        i2c.WriteData();
        QTRY_COMPARE(c.prompts.texts(), QStringList{"从机无应答"});
        QCOMPARE(i2c.open_button->text(), QStringLiteral("打开"));
        QCOMPARE(c.status(), QStringLiteral("I2C模块已关闭"));

        SPI &spi = *c.window->page<SPI>();
        spi.OpenSPI();
        QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
        spi.send_area->setPlainText("9F");
        spi.read_count_spin->setValue(3);
        spi.WRData();
        QTRY_COMPARE(spi.rcv_area->toPlainText(), QStringLiteral("C2 20 17 "));
        QCOMPARE(c.prompts.texts(), QStringList{"从机无应答"});
        c.window->action_close();
        QVERIFY(c.status().isEmpty());
    }

    void i2cSlaveHearsTheBusMaster()
    {
        Connected c;
        I2C &i2c = *c.window->page<I2C>();
        i2c.mode_box->setCurrentIndex(1);
        i2c.nack_box->setChecked(true);
        i2c.nack_spin->setValue(4);
        i2c.OpenI2C();
        QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
        SimI2c &bus = *c.adapter().function<SimI2c>();
        QCOMPARE(bus.masterWrite(0x55, "hello", c.adapter()), 4); // NACK after four bytes
        QTRY_COMPARE(received(i2c), QStringLiteral("68 65 6C 6C "));
        QCOMPARE(i2c.rcv_count_edit->text(), QStringLiteral("4"));

        i2c.send_area->setPlainText("AA BB");
        i2c.Synchronous();
        QTRY_COMPARE(i2c.send_count_edit->text(), QStringLiteral("2"));
        QByteArray read;
        QVERIFY(bus.masterRead(0x55, 3, &read));
        QCOMPARE(read, QByteArray("\xAA\xBB\xFF"));
        QVERIFY(c.prompts.shown.isEmpty());
    }

    void spiSlaveHearsTheBusMaster()
    {
        Connected c;
        SPI &spi = *c.window->page<SPI>();
        spi.mode_box->setCurrentIndex(1);
        spi.OpenSPI();
        QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
        spi.send_area->setPlainText("11 22");
        spi.Synchronous();
        QTRY_COMPARE(spi.send_count_edit->text(), QStringLiteral("2"));
        SimSpi &bus = *c.adapter().function<SimSpi>();
        QCOMPARE(bus.masterTransfer("\x01\x02\x03", c.adapter()), QByteArray("\x11\x22\xFF"));
        QTRY_COMPARE(received(spi), QStringLiteral("01 02 03 "));
        QVERIFY(c.prompts.shown.isEmpty());
    }

    // The supply is set while the UART page sends: its reply, withheld from the page meanwhile,
    // is taken up afterwards, and a timed send with interval 0 goes on through settings.
    void aSettingDoesNotStopTheUart()
    {
        Connected c;
        UART &uart = *c.window->page<UART>();
        RcvData &link = *c.window->session->rcvClass;
        // The supply dialog as the link sees it: busy from its setting until the "!M".
        const auto setSupply = [&link] {
            link.flag(step_voltage) = 1;
            link.SendData(link.GetSend(QByteArrayLiteral("?M ADJ VOL3.3 \r\n")));
        };
        QObject::connect(&link.module(step_voltage), &LinkModule::received, &link, [&link](const Report &r) {
            if (r.startsWith("!M"))
                link.flag(step_voltage) = 0;
        });
        uart.OpenSerial();
        QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        uart.send_area->setPlainText("ab");
        link.flag(step_voltage) = 1; // the "!W" comes while the supply waits
        uart.SendData();
        setSupply();
        QTRY_COMPARE(received(uart), QStringLiteral("ab"));
        QCOMPARE(uart.send_count_edit->text(), QStringLiteral("2"));

        uart.interval_edit->setText("0");
        uart.timed_box->click();
        for (int round = 0; round < 5; ++round) {
            QTRY_VERIFY(uart.terminal->awaiting());
            setSupply();
            QTRY_COMPARE(link.flag(step_voltage).load(), 0);
        }
        const qint64 sent = uart.send_count_edit->text().toLongLong();
        QTRY_VERIFY(uart.send_count_edit->text().toLongLong() > sent + 10);
        uart.timed_box->click();
        QCOMPARE(c.prompts.texts(), QStringList());
    }

    // A flood of loopback data while the log runs: the log holds every block shown, in order,
    // each behind a stamp that never goes back, and is on disk before the log is stopped.
    void theLogHoldsEveryBlockOfAFlood()
    {
        Connected c;
        UART &uart = *c.window->page<UART>();
        const QString path = c.dir.filePath("flood.log");
        c.prompts.file_names.enqueue(path);
        uart.log_box->click();
        QVERIFY(uart.receive_log->active());
        uart.OpenSerial();
        QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        uart.send_area->setPlainText(QString(97, QLatin1Char('x')) + "end");
        uart.interval_edit->setText("0");
        uart.timed_box->click();
        QTRY_VERIFY_WITH_TIMEOUT(uart.terminal->rcv_count_sum > 3000, 20000);
        uart.timed_box->click();
        QTRY_VERIFY(!uart.terminal->awaiting());
        QTRY_COMPARE(uart.terminal->rcv_count_sum, qint64(uart.send_count_edit->text().toLongLong()));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\.(\\d{6})\\] (.+)$"));
        QString logged;
        qint64 previous = -1;
        for (const QString &text : lines) {
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const qint64 stamp = m.captured(1).toLongLong() * 1000000 + m.captured(2).toLongLong();
            QVERIFY(stamp >= previous);
            previous = stamp;
            logged += m.captured(3);
        }
        QVERIFY(lines.size() > 3000 / 64);
        QCOMPARE(logged, received(uart));
        uart.log_box->click();
        QVERIFY(!uart.receive_log->active());
        QVERIFY(c.prompts.shown.size() == 1); // the file dialog only
    }
};

QTEST_MAIN(TestBusesEndToEnd)
#include "tst_busesendtoend.moc"
