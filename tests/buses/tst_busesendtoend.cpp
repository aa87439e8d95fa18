// The bus terminals on the simulated adapter, through the main window: UART text comes back,
// an EEPROM write reads back, the flash names itself.

#include "app/tavrik.h"
#include "buses/i2c.h"
#include "buses/receivearea.h"
#include "buses/spi.h"
#include "buses/uart.h"
#include "link/rcvdata.h"
#include "simsession.h"
#include "sim/simeeprom.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
// The program connected to a simulated Orvel.
struct Connected : SimSession {
    Connected() { connect(); }
};
} // namespace

class TestBusesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void uartTextComesBack()
    {
        Connected c;
        UART &uart = *c.window->uart;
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

    void eepromWriteReadsBack()
    {
        Connected c;
        I2C &i2c = *c.window->i2c;
        i2c.address_edit->setText("50");
        i2c.OpenI2C();
        QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
        i2c.send_area->setPlainText("10 DE AD BE EF");
        i2c.WriteData();
        QTRY_COMPARE(i2c.send_count_edit->text(), QStringLiteral("5"));
        c.clock.advance(SimEeprom::WriteCycle);
        i2c.send_area->setPlainText("10");
        i2c.read_count_spin->setValue(4);
        i2c.WRData();
        QTRY_COMPARE(i2c.rcv_area->toPlainText(), QStringLiteral("DE AD BE EF "));
        QVERIFY(c.prompts.shown.isEmpty());
    }

    void flashIdentification()
    {
        Connected c;
        SPI &spi = *c.window->spi;
        spi.OpenSPI();
        QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
        spi.send_area->setPlainText("9F");
        spi.read_count_spin->setValue(3);
        spi.WRData();
        QTRY_COMPARE(spi.rcv_area->toPlainText(), QStringLiteral("C2 20 17 "));
        QVERIFY(c.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestBusesEndToEnd)
#include "tst_busesendtoend.moc"
