// The supply-voltage dialog on the simulated adapter: closing it while it waits, and data
// reports that arrive while it waits.

#include "app/setvoltage.h"
#include "buses/receivearea.h"
#include "buses/uart.h"
#include "fakedevice.h"
#include "simsession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_voltage{"voltage"};

namespace {

// Connects, opens the UART page (a terminal the setting mutes while it waits) and returns it.
UART &connectWithUartOpen(SimSession &run)
{
    run.connect();
    UART &uart = *run.window->page<UART>();
    uart.OpenSerial();
    [&] { QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口")); }();
    return uart;
}

} // namespace

class TestSupplyVoltage : public QObject
{
    Q_OBJECT
private slots:
    void closingWhileWaitingLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("escape"); // Esc, or the title bar's close button
        QTest::newRow("Esc") << true;
        QTest::newRow("title bar") << false;
    }
    void closingWhileWaitingLeavesNothingBehind()
    {
        QFETCH(bool, escape);
        SimSession run;
        UART &uart = connectWithUartOpen(run);
        Tavrik &window = *run.window;
        RcvData *link = window.session->rcvClass;
        run.prompts.on_dialog = [&](QDialog &dialog) {
            auto &voltage = dynamic_cast<SetVoltage &>(dialog);
            dialog.show();
            run.plan.delayNext(300); // the "!M" comes after the dialog has gone
            voltage.voltage_edit->setText(QStringLiteral("3.3"));
            voltage.setVoltage();
            [&] { QCOMPARE(link->flag(step_voltage).load(), 1); }();
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
            [&] { QVERIFY(!dialog.isVisible()); }();
            return dialog.result();
        };
        window.SetVoltage();
        QCOMPARE(link->flag(step_voltage).load(), 0);
        QCOMPARE(link->old_time.load(), qint64(-1));

        QTest::qWait(500); // the late "!M" is no longer the dialog's
        QVERIFY(!window.status_label->text().contains(QStringLiteral("电压")));
        QCOMPARE(run.prompts.shown.size(), 1); // the dialog itself, and no box

        // The terminal hears again, and a lost reply is its own time-out.
        uart.send_area->setPlainText(QStringLiteral("ok"));
        uart.SendData();
        QTRY_COMPARE(uart.rcv_area->toPlainText(), QStringLiteral("ok"));
        run.plan.dropNext();
        uart.SendData();
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("UART模块发送命令超时!"), 3000);
        QVERIFY(!run.shown("设置电压超时!"));
    }

    void dataSpellingAKeywordDoesNotFailTheSetting()
    {
        SimSession run;
        run.connect();
        Tavrik &window = *run.window;
        run.prompts.on_dialog = [&](QDialog &dialog) {
            auto &voltage = dynamic_cast<SetVoltage &>(dialog);
            dialog.show();
            run.plan.delayNext(200);
            voltage.voltage_edit->setText(QStringLiteral("2.50"));
            voltage.setVoltage();
            // Stream data that happens to spell "BUSY", ahead of the real reply.
            window.session->rcvClass->SampleHandler(HidReport("?D 0 4 \r\n", "BUSY"));
            [&] { QTRY_VERIFY(!dialog.isVisible()); }();
            return dialog.result();
        };
        window.SetVoltage();
        QCOMPARE(window.status_label->text(), QStringLiteral("当前电压为:2.50V"));
        QCOMPARE(run.prompts.shown.size(), 1); // the dialog itself, and no box
    }
};

QTEST_MAIN(TestSupplyVoltage)
#include "tst_supplyvoltage.moc"
