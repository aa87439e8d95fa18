// The DAC page on the simulated adapter: a sine on output 0 is what analog input 0 reads on the
// ADC page, a running DC level follows its amplitude box until it is stopped, and "关闭设备" right
// after a start leaves nothing running.

#include "instruments/osc.h"
#include "instruments/signalgenerator.h"
#include "simsession.h"
#include "sim/simsignal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>

// The link module this file talks to.
constexpr ModuleHandle step_generator{"generator"};

using namespace std::chrono_literals;

class TestGeneratorEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void sineOnAnalogInput()
    {
        SimSession run;
        run.connect();
        SignalGenerator::Panel &left = run.window->page<SignalGenerator>()->panels[0];
        left.frequency->setValue(10);
        left.amplitude->setValue(2.0);
        left.button->click();
        QTRY_COMPARE(left.button->text(), QStringLiteral("停止"));

        OSC &osc = *run.window->page<OSC>();
        osc.channel_boxes[0]->setChecked(true);
        osc.button1->click();
        QTRY_COMPARE(osc.button1->text(), QStringLiteral("停止"));
        run.clock.advance(200ms);
        osc.button1->click();
        QTRY_COMPARE(osc.button1->text(), QStringLiteral("开始"));

        QCOMPARE(osc.my_list[0].size(), 200);
        QVector<double> values;
        for (int i = 0; i < osc.my_list[0].size(); ++i)
            values << osc.my_list[0].at(i);
        QCOMPARE(*std::max_element(values.begin(), values.end()), 2.0);
        QCOMPARE(*std::min_element(values.begin(), values.end()), 0.0);
        QCOMPARE(values[125], 2.0); // 10 Hz: a period is 100 samples
        QVERIFY(run.prompts.shown.isEmpty());
    }

    void dcFollowsTheBox()
    {
        SimSession run;
        run.connect();
        SignalGenerator &page = *run.window->page<SignalGenerator>();
        SignalGenerator::Panel &right = page.panels[1];
        const SimSignal &dac = *run.sim.adapter().function<SimSignal>();
        right.mode->setCurrentIndex(generator::DC);
        right.amplitude->setValue(2.5);
        right.button->click();
        QTRY_COMPARE(right.button->text(), QStringLiteral("停止"));
        QCOMPARE(dac.outputs[1].volts, 2.5);
        right.amplitude->setValue(1.2);
        QTRY_COMPARE(dac.outputs[1].volts, 1.2); // the update timer's next tick
        QTRY_COMPARE(run.window->session->rcvClass->flag(step_generator).load(), 0);
        right.button->click();
        QTRY_COMPARE(right.button->text(), QStringLiteral("输出"));
        QVERIFY(!dac.running(1));
        QVERIFY(run.prompts.shown.isEmpty());
    }

    // Both panels' "输出" and at once "关闭设备", before any reply is in: the left output is
    // stopped behind its start, the right start never goes out, and nothing runs on the adapter.
    void deviceCloseRightAfterAStart()
    {
        SimSession run;
        run.connect();
        SignalGenerator &page = *run.window->page<SignalGenerator>();
        page.panels[0].button->click();
        page.panels[1].button->click();
        run.window->action_close();
        const SimSignal &dac = *run.sim.adapter().function<SimSignal>();
        QVERIFY(!dac.running(0));
        QVERIFY(!dac.running(1));
        for (const SignalGenerator::Panel &p : page.panels)
            QCOMPARE(p.button->text(), QStringLiteral("输出"));
        QVERIFY(run.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestGeneratorEndToEnd)
#include "tst_generatorendtoend.moc"
