// The readouts and the trigger on the simulated adapter, whose PWM outputs drive the logic pen
// and whose DAC outputs drive the ADC: known signals read back through the pages as a user
// works them (typed values, chosen items, clicked buttons), on the main window as shown.

#include "app/lefttabwidget.h"
#include "instruments/logic.h"
#include "instruments/logictools.h"
#include "instruments/osc.h"
#include "instruments/osctools.h"
#include "instruments/pwm.h"
#include "instruments/readouttable.h"
#include "instruments/signalgenerator.h"
#include "instruments/triggerbar.h"
#include "sim/simosc.h"
#include "sim/simpwm.h"
#include "sim/simsignal.h"
#include "simsession.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_pwm{"pwm"};

using namespace std::chrono_literals;

namespace {
void Click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Ticks a box with the space bar (a click lands on its label only where the text is).
void Tick(QCheckBox *box)
{
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
}

void Type(QAbstractSpinBox *box, const QString &text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Picks an item with the keyboard, from the top.
void Choose(QComboBox *box, const QString &text)
{
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

void Toggle(QPushButton *button, const char *reads)
{
    Click(button);
    QTRY_COMPARE(button->text(), QString::fromUtf8(reads));
}

// The main window shown on a page of its list.
void Show(SimSession &run, int row)
{
    run.window->tabWidget->list->setCurrentRow(row);
    run.window->resize(1200, 900);
    run.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
}

// Lets the adapter's clock run in steps, the pages taking what comes.
void Run(SimSession &run, std::chrono::milliseconds time, std::chrono::milliseconds step = 100ms)
{
    for (auto t = 0ms; t < time; t += step) {
        run.clock.advance(step);
        QTest::qWait(5);
    }
}
// The DAC's 1 Hz sine of 2.5 V on analog input 0, captured for 6 s on the ADC page with a 5 s view.
void CaptureSine(SimSession &run)
{
    SignalGenerator::Panel &left = run.window->page<SignalGenerator>()->panels[0];
    Type(left.frequency, QStringLiteral("1"));
    Type(left.amplitude, QStringLiteral("2.5"));
    Toggle(left.button, "停止");
    const SimSignal::Output &dac = run.sim.adapter().function<SimSignal>()->outputs[0];
    QCOMPARE(dac.wave, SimSignal::Output::Sine);
    QCOMPARE(dac.frequency, 1);
    QCOMPARE(dac.volts, 2.5);

    OSC &osc = *run.window->page<OSC>();
    Show(run, 0);
    Tick(osc.channel_boxes[0]);
    Choose(osc.time_box, QStringLiteral("5s"));
    Toggle(osc.button1, "停止");
    Run(run, 6000ms);
    Toggle(osc.button1, "开始");
    QCOMPARE(osc.my_list[0].size(), 6000);
}
} // namespace

class TestReadoutsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // PWM channel 0 at 1 kHz and 25 % on logic input 0: the pen's readout gives its frequency,
    // period and duty to the pen's microsecond, over the view and between the A/B markers.
    void pwmOnTheLogicPen()
    {
        SimSession run;
        run.connect();
        PWM &pwm = *run.window->page<PWM>();
        LOGIC &logic = *run.window->page<LOGIC>();
        PWM::Channel &c = pwm.channels[0];
        QTest::keyClick(c.unit, Qt::Key_Down); // kHz: the frequency box reads 1.0
        Type(c.duty_spin, QStringLiteral("25"));
        QTest::keyClick(c.level, Qt::Key_Down); // active high
        Toggle(c.button, "关闭");
        const SimPwm::Output &out = run.sim.adapter().function<SimPwm>()->outputs[0];
        QCOMPARE(out.frequency, 1000.0);
        QCOMPARE(out.duty, 0.25);
        QTRY_COMPARE(c.preduty, QStringLiteral("25.00"));
        QTRY_COMPARE(run.window->session->rcvClass->flag(step_pwm).load(), 0);

        Show(run, 1);
        Tick(logic.channel_boxes[0]);
        Toggle(logic.button1, "停止");
        run.clock.advance(10500us);
        QTRY_VERIFY(logic.traces[0].size() >= 4 * 10);
        Toggle(logic.button1, "开始");

        Toggle(logic.tools->table->button, "隐藏测量");
        QVERIFY(logic.tools->table->isVisible());
        const QStringList row = logic.tools->table->texts().value(0);
        QCOMPARE(row.mid(0, 4), (QStringList{"通道0", "1.0000kHz", "1.000ms", "25.0%"}));
        QVERIFY(row.value(4).toInt() >= 19); // ten periods and a half: two edges each

        // Between A and B on two rises two periods apart: five edges.
        const Plot::Curve &trace = logic.traces[0];
        QVector<double> rises;
        for (int i = 1; i < trace.size(); ++i) {
            if (trace.keyAt(i) == trace.keyAt(i - 1) && trace.valueAt(i) > trace.valueAt(i - 1))
                rises << trace.keyAt(i);
        }
        QVERIFY(rises.size() >= 5);
        logic.plot->setRanges(rises[1] - logicx(500), rises[4] + logicx(500), 0, 8);
        logic.plot->replotNow();
        Click(logic.button3);
        for (double x : {rises[1], rises[3]})
            QTest::mouseClick(logic.plot->widget(), Qt::LeftButton, Qt::NoModifier,
                              logic.plot->toScene({x, 0.5}).toPoint());
        QCOMPARE(logic.marker_curve.size(), 2);
        QTRY_COMPARE(logic.tools->table->texts().value(0),
                     (QStringList{"通道0", "1.0000kHz", "1.000ms", "25.0%", "5"}));
    }

    // The DAC's 1 Hz sine of 2.5 V on analog input 0 over a 5 s view: its frequency, its levels
    // and its RMS to the converter's 0.1 mV.
    void dacSineOnTheAdc()
    {
        SimSession run;
        run.connect();
        CaptureSine(run);
        OSC &osc = *run.window->page<OSC>();

        Toggle(osc.tools->table->button, "隐藏测量");
        // min, max, mean, RMS (2.5 V × √(3/8)), peak-to-peak, frequency
        QCOMPARE(osc.tools->table->texts(),
                 (QList<QStringList>{{"通道0", "0.0mV", "2.5000V", "1.2500V", "1.5309V", "2.5000V", "1.0000Hz"}}));

        // Zoomed in to half a period: less than a period shows no frequency.
        osc.plot->setRanges(1.0, 1.5, -1, 7);
        QTRY_COMPARE(osc.tools->table->texts().value(0).value(6), QStringLiteral("--"));
    }

    // A single trigger on input 0's test sine (1.65 V ± 1.5 V at 1 Hz) at 2 V rising: the display
    // holds the window of the first rising edge at or above 2 V, the capture runs on underneath,
    // and "返回实时" brings the live view back.
    void singleTriggerHoldsTheFirstRisingEdge()
    {
        SimSession run;
        run.connect();
        OSC &osc = *run.window->page<OSC>();
        const auto input = run.sim.adapter().function<SimOsc>()->inputs[0];
        Show(run, 0);
        Tick(osc.channel_boxes[0]);
        Choose(osc.time_box, QStringLiteral("5s"));
        TriggerBar &bar = *osc.tools->bar;
        Type(bar.level_box, QStringLiteral("2"));
        Choose(bar.edge_box, QStringLiteral("上升沿"));
        Choose(bar.mode_box, QStringLiteral("单次"));
        Toggle(osc.button1, "停止");
        Run(run, 7000ms);

        qint64 first = -1;
        for (qint64 i = 1; first < 0; ++i) {
            if (input(i - 1) < 20000 && input(i) >= 20000)
                first = i;
        }
        const OscTools &tools = *osc.tools;
        QTRY_VERIFY(tools.state.frozen());
        QCOMPARE(tools.state.trigger(), first); // not a later edge
        QVERIFY(tools.state.complete(tools.total));
        QVERIFY(osc.plot->keyMarked());
        // The trigger came within the first tenth of the window: it starts at the capture's first
        // sample, the trigger point where it lies, and it ends 5000 − 500 samples after the trigger.
        QCOMPARE(osc.plot->markedKey(), first * OscAxisSpacing);
        const SampleRing &held = tools.held[0];
        QCOMPARE(qint64(held.size()), first - 500 + 5000);
        for (int i = 0; i < held.size(); ++i)
            QCOMPARE(held.at(i), input(i) / 10000.0);
        // Drawn from the held window: each point a held sample at its place, the last at the end.
        const Plot::Curve &curve = osc.curves[0];
        for (int i = 0; i < curve.size(); ++i) {
            const qint64 at = std::llround(curve.keyAt(i) / OscAxisSpacing);
            QVERIFY(at >= 0 && at < held.size());
            QCOMPARE(curve.valueAt(i), held.at(int(at)));
        }
        QCOMPARE(curve.keyAt(curve.size() - 1), (held.size() - 1) * OscAxisSpacing);
        // Nothing lost underneath: every sample is in the buffer, and later edges changed nothing.
        Toggle(osc.button1, "开始");
        QCOMPARE(osc.my_list[0].size(), 7000);
        QCOMPARE(tools.state.trigger(), first);
        // The export writes what is on screen: the held window.
        run.prompts.file_names.enqueue(run.dir.filePath("held.csv"));
        const QList<QAction *> entries = osc.plot->widget()->actions();
        const auto exportWindow = std::find_if(entries.begin(), entries.end(), [](QAction *action) {
            return action->text() == QStringLiteral("导出CSV(可见窗口)");
        });
        QVERIFY(exportWindow != entries.end());
        (*exportWindow)->trigger();
        QFile csv(run.dir.filePath("held.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.size(), held.size() + 2); // header, rows, nothing after the last line end
        QCOMPARE(lines[1 + first].split(',').value(1).trimmed().toDouble(), input(first) / 10000.0);

        Click(bar.live_button);
        QVERIFY(!tools.state.frozen());
        QVERIFY(!osc.plot->keyMarked());
        QCOMPARE(curve.keyAt(curve.size() - 1), (5000 - 1) * OscAxisSpacing);
        QCOMPARE(curve.valueAt(curve.size() - 1), input(6999) / 10000.0); // the live window's newest
    }

    // The logic pen's trigger on input 3's square wave (5 ms high, 5 ms low, low at the start)
    // in single mode, falling edge, with a 20 ms view: the window from 2 ms before the first fall
    // (at 10 ms) is held on curves of its own, and its readout is of what it holds.
    void logicPenHoldsTheFirstFallingEdge()
    {
        SimSession run;
        run.connect();
        LOGIC &logic = *run.window->page<LOGIC>();
        Show(run, 1);
        Tick(logic.channel_boxes[3]);
        logic.plot->setRanges(0, 0.02, 0, 8);
        TriggerBar &bar = *logic.tools->bar;
        Choose(bar.channel_box, QStringLiteral("通道3"));
        Choose(bar.edge_box, QStringLiteral("下降沿"));
        Choose(bar.mode_box, QStringLiteral("单次"));
        Toggle(logic.button1, "停止");
        Run(run, 100ms, 5ms);
        Toggle(logic.button1, "开始");

        const LogicTools &tools = *logic.tools;
        QVERIFY(tools.state.frozen());
        QCOMPARE(tools.state.trigger(), qint64(10000));
        QVERIFY(logic.plot->keyMarked());
        QCOMPARE(logic.plot->markedKey(), logicx(2000));
        QVERIFY(tools.held[3].isVisible() && !logic.traces[3].isVisible());
        // The held trace: the fall at 2 ms into the window, a rise 5 ms later, and so on to its end.
        const Plot::Curve &held = tools.held[3];
        QCOMPARE(held.keyAt(0), logicx(2000));
        QCOMPARE(held.valueAt(0), 3.5);
        QCOMPARE(held.valueAt(1), 3.0);
        QVERIFY(held.keyAt(held.size() - 1) < logicx(20000));
        Toggle(logic.tools->table->button, "隐藏测量");
        QCOMPARE(logic.tools->table->texts(), (QList<QStringList>{{"通道3", "100.0000Hz", "10.000ms", "50.0%", "4"}}));
        // A and B snap to the held trace: the fall at 2 ms and the next one at 12 ms.
        Click(logic.button3);
        for (double x : {0.0021, 0.0119})
            QTest::mouseClick(logic.plot->widget(), Qt::LeftButton, Qt::NoModifier,
                              logic.plot->toScene({x, 3.2}).toPoint());
        QCOMPARE(logic.marker_curve.size(), 2);
        QCOMPARE(logic.marker_curve.keyAt(0), logicx(2000));
        QCOMPARE(logic.marker_curve.keyAt(1), logicx(12000));
        // The capture went on underneath: the live trace holds the whole 100 ms.
        QVERIFY(logic.traces[3].keyAt(logic.traces[3].size() - 1) >= logicx(90000));

        Click(bar.live_button);
        QVERIFY(!tools.state.frozen());
        QVERIFY(!logic.plot->keyMarked());
        QVERIFY(!tools.held[3].isVisible() && logic.traces[3].isVisible());
    }

    // The DAC's sine on the ADC and input 3's square wave on the logic pen, captured, saved, and
    // opened in a window with no adapter: the readouts of the same views read the same.
    void anOpenedCaptureReadsTheSame()
    {
        SimSession run;
        run.connect();
        CaptureSine(run);
        OSC *osc = run.window->page<OSC>();
        LOGIC *logic = run.window->page<LOGIC>();
        Show(run, 1);
        Tick(logic->channel_boxes[3]);
        Toggle(logic->button1, "停止");
        Run(run, 100ms, 5ms);
        Toggle(logic->button1, "开始");

        // Each page's readout over a view set the same way on both sides.
        const auto readouts = [&] {
            Show(run, 0);
            osc->plot->setRanges(1.0, 4.5, -1, 7);
            Toggle(osc->tools->table->button, "隐藏测量");
            Show(run, 1);
            logic->plot->setRanges(0.005, 0.085, 0, 8);
            Toggle(logic->tools->table->button, "隐藏测量");
            QTest::qWait(300); // the tables refresh a few times a second
            return osc->tools->table->texts() + logic->tools->table->texts();
        };
        const QList<QStringList> live = readouts();
        QCOMPARE(live.size(), 2);
        QCOMPARE(live[0].value(6), QStringLiteral("1.0000Hz"));
        QCOMPARE(live[1].mid(1, 3), (QStringList{"100.0000Hz", "10.000ms", "50.0%"}));

        const QString dir = run.dir.path();
        const auto choose = [&](Plot *plot, const char *entry, const QString &file) {
            run.prompts.file_names.enqueue(file);
            for (QAction *action : plot->widget()->actions()) {
                if (action->text() == QString::fromUtf8(entry))
                    return action->trigger();
            }
            QFAIL(entry);
        };
        choose(osc->plot, "保存采集", dir + "/adc.csv");
        choose(logic->plot, "保存采集", dir + "/logic.vcd");

        run.prompts.default_answer = QMessageBox::Yes;
        QVERIFY(run.window->close());
        run.window = std::make_unique<Tavrik>(&run.bus);
        osc = run.window->page<OSC>();
        logic = run.window->page<LOGIC>();
        QVERIFY(!osc->button1->isEnabled()); // not connected
        choose(osc->plot, "打开采集", dir + "/adc.csv");
        choose(logic->plot, "打开采集", dir + "/logic.vcd");
        QCOMPARE(readouts(), live);
    }
};

QTEST_MAIN(TestReadoutsEndToEnd)
#include "tst_readoutsendtoend.moc"
