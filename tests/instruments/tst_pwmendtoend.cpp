// The PWM page on the simulated adapter, through the main window: an output seen on the logic
// pen and measured there, "关闭设备" after a lost reply and right after an open, and a UART timed
// send that goes on while the page updates a running channel.

#include "buses/uart.h"
#include "instruments/logic.h"
#include "app/lefttabwidget.h"
#include "instruments/pwm.h"
#include "sim/simpwm.h"
#include "simsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_pwm{"pwm"};

using namespace std::chrono_literals;

namespace {
void Toggle(PWM &page, int n, const char *reads)
{
    page.channels[size_t(n)].button->click();
    QTRY_COMPARE(page.channels[size_t(n)].button->text(), QString::fromUtf8(reads));
}
} // namespace

class TestPwmEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // Channel 0 at 1 kHz and 25 % drives logic input 0: rising edges 1 ms apart, high for a
    // quarter of each period, and the A/B measurement between two rises reads 1 ms.
    void outputOnTheLogicPen()
    {
        SimSession run;
        run.connect();
        PWM &pwm = *run.window->page<PWM>();
        LOGIC &logic = *run.window->page<LOGIC>();
        PWM::Channel &c = pwm.channels[0];
        c.unit->setCurrentIndex(1);
        c.duty_spin->setValue(25.0);
        c.level->setCurrentIndex(1);
        Toggle(pwm, 0, "关闭");
        const SimPwm::Output &out = run.sim.adapter().function<SimPwm>()->outputs[0];
        QCOMPARE(out.frequency, 1000.0);
        QCOMPARE(out.duty, 0.25);
        // The channel's first update tick resends its setting; the logic pen starts once that
        // exchange is over, so its own "!M" replies never meet a setting reply in flight.
        QTRY_COMPARE(c.preduty, QStringLiteral("25.00"));
        QTRY_COMPARE(run.window->session->rcvClass->flag(step_pwm).load(), 0);

        logic.channel_boxes[0]->setChecked(true);
        logic.button1->click();
        QTRY_COMPARE(logic.button1->text(), QStringLiteral("停止"));
        run.clock.advance(10500us);
        QTRY_VERIFY(logic.traces[0].size() >= 4 * 10);
        logic.button1->click();
        QTRY_COMPARE(logic.button1->text(), QStringLiteral("开始"));

        // An edge is two points at one time; a rise goes from 0 to 0.5.
        const Plot::Curve &trace = logic.traces[0];
        QVector<double> rises;
        QVector<double> falls;
        for (int i = 1; i < trace.size(); ++i) {
            if (trace.keyAt(i) == trace.keyAt(i - 1) && trace.valueAt(i) != trace.valueAt(i - 1))
                (trace.valueAt(i) > trace.valueAt(i - 1) ? rises : falls).append(trace.keyAt(i));
        }
        QVERIFY(rises.size() >= 9);
        for (int i = 1; i < rises.size(); ++i)
            QCOMPARE(std::llround((rises[i] - rises[i - 1]) / logicx(1)), 1000LL);
        for (double rise : rises) {
            const auto fall = std::upper_bound(falls.begin(), falls.end(), rise);
            if (fall != falls.end())
                QCOMPARE(std::llround((*fall - rise) / logicx(1)), 250LL);
        }

        run.window->tabWidget->list->setCurrentRow(1);
        run.window->resize(1200, 900);
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        logic.plot->setRanges(rises[2] - logicx(500), rises[3] + logicx(500), 0, 8);
        logic.plot->replotNow();
        logic.MeasureValue();
        logic.mouseClicked(Qt::LeftButton, logic.plot->toScene({rises[2], 0.5}));
        logic.mouseClicked(Qt::LeftButton, logic.plot->toScene({rises[3], 0.5}));
        QVERIFY2(logic.plot->label().contains(QStringLiteral("时间差值：<span style='color: red'>1.000000ms</span>")),
                 qPrintable(logic.plot->label()));
    }

    // Channel 1's open loses its reply: after the time-out, channels 0 and 2 still read "关闭",
    // and "关闭设备" stops both on the adapter.
    void deviceCloseAfterATimeOut()
    {
        SimSession run;
        run.connect();
        PWM &pwm = *run.window->page<PWM>();
        Toggle(pwm, 0, "关闭");
        Toggle(pwm, 2, "关闭");
        run.plan.dropNext();
        pwm.channels[1].button->click();
        QTRY_VERIFY(run.shown("PWM模块发送命令超时!"));
        QCOMPARE(pwm.channels[0].button->text(), QStringLiteral("关闭"));
        QCOMPARE(pwm.channels[1].button->text(), QStringLiteral("打开"));
        QCOMPARE(pwm.channels[2].button->text(), QStringLiteral("关闭"));
        QVERIFY(pwm.sync_button->isEnabled());

        run.window->action_close();
        const SimPwm &sim = *run.sim.adapter().function<SimPwm>();
        QVERIFY(!sim.outputs[0].running);
        QVERIFY(!sim.outputs[2].running);
        for (const PWM::Channel &c : pwm.channels) {
            QCOMPARE(c.button->text(), QStringLiteral("打开"));
            QVERIFY(!c.button->isEnabled());
        }
    }

    // "打开" and at once "关闭设备", before the reply is in: the channel is closed behind its open
    // and nothing runs on the adapter; the next connection starts idle.
    void deviceCloseRightAfterAnOpen()
    {
        SimSession run;
        run.connect();
        PWM &pwm = *run.window->page<PWM>();
        Toggle(pwm, 0, "关闭");
        pwm.channels[1].button->click();
        pwm.channels[2].button->click();
        run.window->action_close();
        const SimPwm &sim = *run.sim.adapter().function<SimPwm>();
        for (const SimPwm::Output &out : sim.outputs)
            QVERIFY(!out.running);
        run.connect();
        Toggle(pwm, 2, "关闭");
        QCOMPARE(pwm.channels[1].button->text(), QStringLiteral("打开"));
        QVERIFY(!sim.outputs[1].running);
        QVERIFY(sim.outputs[2].running);
        QVERIFY(run.prompts.shown.isEmpty());
    }

    // The UART page sends on its timer while the PWM page updates a running channel: both get
    // their replies and the output follows every update.
    void uartTimedSendDuringUpdates()
    {
        SimSession run;
        run.connect();
        UART &uart = *run.window->page<UART>();
        PWM &pwm = *run.window->page<PWM>();
        uart.OpenSerial();
        QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
        uart.send_area->setPlainText("t");
        uart.interval_edit->setText("0");
        uart.timed_box->click();
        Toggle(pwm, 1, "关闭");
        const SimPwm::Output &out = run.sim.adapter().function<SimPwm>()->outputs[1];
        for (int duty : {1000, 2000, 3000, 4000, 5000}) {
            const qint64 sent = uart.send_count_edit->text().toLongLong();
            pwm.channels[1].duty_slider->setValue(duty);
            QTRY_COMPARE(out.duty, duty / 10000.0);
            QTRY_VERIFY(uart.send_count_edit->text().toLongLong() > sent);
        }
        uart.timed_box->click();
        QCOMPARE(pwm.channels[1].button->text(), QStringLiteral("关闭"));
        QVERIFY(run.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestPwmEndToEnd)
#include "tst_pwmendtoend.moc"
