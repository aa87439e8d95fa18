// The DAC page on a fake adapter: the start and stop commands, the DC updates and what they do
// while a reply is awaited, typed amplitudes, modes, failures, both panels pressed within one
// reply time, and closing the device.

#include "heldadapter.h"
#include "instruments/signalgenerator.h"
#include "pagefixture.h"
#include "session/runfolder.h"
#include "sim/simsignal.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
constexpr ModuleHandle step_visensor{"visensor"};
constexpr ModuleHandle step_generator{"generator"};

namespace {
// Types into a spin box as a user does: all of it selected, the keys, then Enter or Tab (the
// box must have the focus for Tab to leave it).
void Type(QAbstractSpinBox *box, const QString &text, Qt::Key finish = Qt::Key_Return)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, finish);
}

struct Generator : PageFixture<SignalGenerator> {
    Generator() : PageFixture(step_generator) {}

    SignalGenerator::Panel &panel(int number) { return page.panels[size_t(number - 1)]; }
    void set(int number, generator::Mode mode, int frequency, int value, double volts)
    {
        SignalGenerator::Panel &p = panel(number);
        p.mode->setCurrentIndex(mode);
        p.frequency->setValue(frequency);
        p.phase->setValue(value);
        p.amplitude->setValue(volts);
    }
    void click(int number) { panel(number).button->click(); }
    // Starts or stops a panel and confirms it.
    void toggle(int number)
    {
        click(number);
        device.receive("!M \r\n");
    }
    QString buttonText(int number) { return panel(number).button->text(); }
};
} // namespace

class TestSignalGenerator : public QObject
{
    Q_OBJECT
private slots:
    void startCommands_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("volts");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("left sine") << 1 << int(generator::Sine) << 1000 << 0 << 3.3
                                   << QByteArray("?M SIGNAL0 SINE FREQ1000 PHSE0 AMPL3.3 \r\n");
        QTest::newRow("right square, whole volts keep a decimal")
            << 2 << int(generator::Square) << 500 << 25 << 5.0
            << QByteArray("?M SIGNAL1 SQUARE FREQ500 DUTY25 AMPL5.0 \r\n");
        QTest::newRow("left DC") << 1 << int(generator::DC) << 1000 << 0 << 2.5
                                 << QByteArray("?M SIGNAL0 DC AMPL2.5 \r\n");
        QTest::newRow("0.29 is not a binary artefact")
            << 2 << int(generator::DC) << 0 << 0 << 0.29 << QByteArray("?M SIGNAL1 DC AMPL0.29 \r\n");
        QTest::newRow("limits") << 1 << int(generator::Sine) << 42000 << 360 << 0.0
                                << QByteArray("?M SIGNAL0 SINE FREQ42000 PHSE360 AMPL0.0 \r\n");
    }
    void startCommands()
    {
        QFETCH(int, number);
        QFETCH(int, mode);
        QFETCH(int, frequency);
        QFETCH(int, value);
        QFETCH(double, volts);
        QFETCH(QByteArray, line);
        Generator g;
        g.set(number, generator::Mode(mode), frequency, value, volts);
        g.click(number);
        QCOMPARE(g.lastLine(), line);
        QCOMPARE(g.link.flag(step_generator).load(), 1);
        QCOMPARE(g.buttonText(number), QStringLiteral("输出")); // until the confirmation
        g.device.receive("!M \r\n");
        QCOMPARE(g.link.flag(step_generator).load(), 0);
        QCOMPARE(g.buttonText(number), QStringLiteral("停止"));
        QVERIFY(!g.panel(number).mode->isEnabled());
        QVERIFY(!g.panel(number).frequency->isEnabled());
        // A DC level stays adjustable while it runs.
        QCOMPARE(g.panel(number).amplitude->isEnabled(), mode == generator::DC);
        QCOMPARE(g.page.channel_count, 0);
    }

    // Both panels run at once; each stop closes its own channel in the mode it was started in.
    void stops()
    {
        Generator g;
        g.set(1, generator::Sine, 1000, 0, 3.3);
        g.set(2, generator::DC, 1000, 0, 1.0);
        g.toggle(1);
        g.toggle(2);
        g.click(2);
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL1 DC CLOSE \r\n"));
        g.device.receive("!M \r\n");
        QCOMPARE(g.buttonText(2), QStringLiteral("输出"));
        QCOMPARE(g.buttonText(1), QStringLiteral("停止"));
        QVERIFY(!g.page.select_voltage2->isActive());
        QVERIFY(g.panel(2).mode->isEnabled());
        g.click(1);
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 SINE CLOSE \r\n"));
        g.device.receive("!M \r\n");
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
        QVERIFY(g.panel(1).amplitude->isEnabled());
    }

    // First DC run since program start: the start carries 2.5, the first tick 2.50, the slider
    // at 120 sends 1.20 on the next tick, and an unchanged level sends nothing.
    void dcUpdates()
    {
        Generator g;
        g.set(1, generator::DC, 1000, 0, 2.5);
        g.toggle(1);
        QVERIFY(g.page.select_voltage1->isActive());
        QCOMPARE(g.page.select_voltage1->interval(), 100);
        QVERIFY(!g.page.select_voltage2->isActive());
        g.page.SelectVoltage1();
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL2.50 \r\n"));
        g.device.receive("!M \r\n");
        QCOMPARE(g.link.flag(step_generator).load(), 0);
        QCOMPARE(g.buttonText(1), QStringLiteral("停止"));

        g.panel(1).slider->setValue(120);
        QCOMPARE(g.panel(1).amplitude->value(), 1.2);
        g.page.SelectVoltage1();
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL1.20 \r\n"));
        g.device.receive("!M \r\n");
        const int sent = g.sentCount();
        g.page.SelectVoltage1();
        QCOMPARE(g.sentCount(), sent);

        // The text remembered belongs to the timer: a new run at the same level sends no update.
        g.toggle(1);
        g.toggle(1);
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL1.2 \r\n"));
        g.page.SelectVoltage1();
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL1.2 \r\n"));
    }

    // A tick while a reply is awaited sends nothing and keeps the change; a close followed by a
    // tick leaves the output closed.
    void ticksWhileAReplyIsAwaited()
    {
        Generator g;
        g.set(1, generator::DC, 1000, 0, 2.0);
        g.toggle(1);
        g.page.SelectVoltage1();
        g.panel(1).amplitude->setValue(1.5);
        g.page.SelectVoltage1(); // the 2.00 update still waits
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL2.00 \r\n"));
        g.device.receive("!M \r\n");
        g.page.SelectVoltage1();
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC AMPL1.50 \r\n"));
        g.device.receive("!M \r\n");

        g.panel(1).amplitude->setValue(0.8);
        g.click(1);
        g.page.SelectVoltage1(); // the timer still runs until the close is confirmed
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC CLOSE \r\n"));
        g.device.receive("!M \r\n");
        QVERIFY(!g.page.select_voltage1->isActive());
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL0 DC CLOSE \r\n"));
    }

    // A typed amplitude keeps its decimals, finished with Enter or by leaving the box: in the
    // box, on the slider, in the start command and in the DC updates of a running level.
    void amplitudeAndSlider_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("finish");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("position");
        QTest::newRow("3.3") << "3.3" << int(Qt::Key_Return) << "3.30" << 330;
        QTest::newRow("0.29") << "0.29" << int(Qt::Key_Return) << "0.29" << 29;
        QTest::newRow("0.57, Tab") << "0.57" << int(Qt::Key_Tab) << "0.57" << 57;
        QTest::newRow("4.99, Tab") << "4.99" << int(Qt::Key_Tab) << "4.99" << 499;
    }
    void amplitudeAndSlider()
    {
        QFETCH(QString, typed);
        QFETCH(int, finish);
        QFETCH(QString, shown);
        QFETCH(int, position);
        Generator g;
        g.page.show();
        g.page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g.page));
        SignalGenerator::Panel &p = g.panel(2);
        QDoubleSpinBox *box = p.amplitude;
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->hasFocus());
        Type(box, typed, Qt::Key(finish));
        QCOMPARE(box->hasFocus(), finish != Qt::Key_Tab);
        QCOMPARE(box->cleanText(), shown);
        QCOMPARE(p.slider->value(), position);
        QTest::mouseClick(p.button, Qt::LeftButton);
        QCOMPARE(g.lastLine(), "?M SIGNAL1 SINE FREQ1000 PHSE0 AMPL" + typed.toLatin1() + " \r\n");
        QTest::mouseClick(p.button, Qt::LeftButton); // still waiting: a second press adds nothing
        g.device.receive("!M \r\n");
        QTest::mouseClick(p.button, Qt::LeftButton);
        g.device.receive("!M \r\n");

        // A running DC level takes the typed value whole with its next update.
        QTest::keyClick(p.mode, Qt::Key_Down);
        QTest::keyClick(p.mode, Qt::Key_Down);
        QCOMPARE(p.mode->currentIndex(), int(generator::DC));
        Type(box, QStringLiteral("1"));
        QTest::mouseClick(p.button, Qt::LeftButton);
        g.device.receive("!M \r\n");
        QTRY_COMPARE(g.lastLine(), QByteArray("?M SIGNAL1 DC AMPL1.00 \r\n"));
        g.device.receive("!M \r\n");
        QTest::mouseClick(box, Qt::LeftButton);
        Type(box, typed);
        QTRY_COMPARE(g.lastLine(), "?M SIGNAL1 DC AMPL" + shown.toLatin1() + " \r\n");
        QCOMPARE(p.slider->value(), position);
    }

    void modes()
    {
        runfolder::Set(QStringLiteral(TAVRIK_RUN_DIR));
        Generator g;
        SignalGenerator::Panel &p = g.panel(1);
        g.page.show();
        p.phase->setValue(200);
        p.mode->setCurrentIndex(generator::Square);
        QCOMPARE(p.phase->value(), 100);
        QCOMPARE(p.phase->suffix(), QStringLiteral(" 占空比/%"));
        QVERIFY(p.picture->isVisible());
        QVERIFY(!p.slider_area->isVisible());
        p.mode->setCurrentIndex(generator::DC);
        QVERIFY(p.frequency->isReadOnly());
        QVERIFY(p.phase->isReadOnly());
        QVERIFY(!p.picture->isVisible());
        QVERIFY(p.slider_area->isVisible());
        p.mode->setCurrentIndex(generator::Sine);
        QCOMPARE(p.phase->suffix(), QStringLiteral(" 相位/°"));
        QCOMPARE(p.phase->maximum(), 360);
        QVERIFY(!p.frequency->isReadOnly());
        QVERIFY(!p.picture->pixmap()->isNull());
    }

    // A time-out or an error keyword returns the panel of the outstanding command to idle; the
    // other panel keeps running.
    void failures()
    {
        Generator g;
        g.toggle(2);
        g.click(1);
        emit g.link.module(step_generator).received(Report::overTime());
        QCOMPARE(g.link.flag(step_generator).load(), 0);
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
        QCOMPARE(g.buttonText(2), QStringLiteral("停止"));

        g.click(2);
        g.device.receive("!M BUSY \r\n");
        QCOMPARE(g.prompts.texts(), QStringList{"硬件忙"});
        QCOMPARE(g.link.flag(step_generator).load(), 0);
        QCOMPARE(g.buttonText(2), QStringLiteral("输出"));
        QVERIFY(g.panel(2).mode->isEnabled());

        // A stray "!M" while nothing waits changes nothing.
        g.device.receive("!M \r\n");
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
    }

    // "输出" on the right panel while the left panel's command waits: the right start goes out
    // once the left reply is in, and each reply, refusal or time-out lands on its own panel.
    void anotherPanelWhileACommandWaits_data()
    {
        QTest::addColumn<bool>("dc_update"); // else the left panel's start waits
        QTest::addColumn<QByteArray>("reply"); // to the left command; empty: the time-out event
        QTest::addColumn<QString>("left");
        QTest::addColumn<QStringList>("prompts");
        const QString stop = QStringLiteral("停止");
        const QString start = QStringLiteral("输出");
        QTest::newRow("start confirmed") << false << QByteArray("!M \r\n") << stop << QStringList();
        QTest::newRow("start refused") << false << QByteArray("!M BUSY \r\n") << start << QStringList{"硬件忙"};
        QTest::newRow("start timed out") << false << QByteArray() << start << QStringList();
        QTest::newRow("DC update confirmed") << true << QByteArray("!M \r\n") << stop << QStringList();
    }
    void anotherPanelWhileACommandWaits()
    {
        QFETCH(bool, dc_update);
        QFETCH(QByteArray, reply);
        QFETCH(QString, left);
        QFETCH(QStringList, prompts);
        Generator g;
        g.set(2, generator::Square, 500, 25, 5.0);
        if (dc_update) {
            g.set(1, generator::DC, 1000, 0, 2.0);
            g.toggle(1);
            g.page.SelectVoltage1();
        } else {
            g.click(1);
        }
        const int sent = g.sentCount();
        g.click(2);
        g.click(2);
        QCOMPARE(g.sentCount(), sent);
        if (reply.isEmpty())
            emit g.link.module(step_generator).received(Report::overTime());
        else
            g.device.receive(reply);
        QCOMPARE(g.buttonText(1), left);
        QCOMPARE(g.buttonText(2), QStringLiteral("输出"));
        QCOMPARE(g.prompts.texts(), prompts);
        QCOMPARE(g.sentCount(), sent + 1);
        QCOMPARE(g.lastLine(), QByteArray("?M SIGNAL1 SQUARE FREQ500 DUTY25 AMPL5.0 \r\n"));
        g.device.receive("!M \r\n");
        QCOMPARE(g.buttonText(1), left);
        QCOMPARE(g.buttonText(2), QStringLiteral("停止"));
        QCOMPARE(g.link.flag(step_generator).load(), 0);
        QCOMPARE(g.page.channel_count, 0);
    }

    // Both panels pressed within one reply time, to start and then to stop: each reply lands on
    // its own panel, and the adapter runs what the panels show.
    void bothPanelsWithinOneReplyTime()
    {
        Generator g;
        HeldAdapter sim(g.device);
        const SimSignal &dac = *sim.adapter.function<SimSignal>();
        g.set(2, generator::DC, 1000, 0, 1.5);
        g.click(1);
        g.click(2);
        QCOMPARE(g.sentCount(), 1);
        sim.deliverAll();
        QCOMPARE(g.device.lines(), (QList<QByteArray>{"?M SIGNAL0 SINE FREQ1000 PHSE0 AMPL3.3 \r\n",
                                                      "?M SIGNAL1 DC AMPL1.5 \r\n"}));
        QCOMPARE(g.buttonText(1), QStringLiteral("停止"));
        QCOMPARE(g.buttonText(2), QStringLiteral("停止"));
        QVERIFY(dac.running(0) && dac.running(1));

        g.page.SelectVoltage2(); // a DC update on its way too
        g.click(2);
        g.click(1);
        sim.deliverAll();
        QCOMPARE(g.device.lines().mid(2), (QList<QByteArray>{"?M SIGNAL1 DC AMPL1.50 \r\n", "?M SIGNAL1 DC CLOSE \r\n",
                                                             "?M SIGNAL0 SINE CLOSE \r\n"}));
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
        QCOMPARE(g.buttonText(2), QStringLiteral("输出"));
        QVERIFY(!dac.running(0) && !dac.running(1));
        QVERIFY(!g.page.select_voltage2->isActive());
    }

    // While the generator waits, a terminal's data report is withheld and the power monitor
    // does not see the "!M"; its other replies still reach it.
    void routingWhileWaiting()
    {
        Generator g;
        QSignalSpy uart(&g.link.module(step_uart), &LinkModule::received);
        QSignalSpy visensor(&g.link.module(step_visensor), &LinkModule::received);
        g.link.flag(step_uart) = 1;
        g.link.flag(step_visensor) = 1;
        g.click(1);
        g.device.receive("?D 0 2 \r\n", "ab");
        g.device.receive("!C 1 2 \r\n");
        g.device.receive("!M \r\n");
        QCOMPARE(uart.count(), 0);
        QCOMPARE(visensor.count(), 2);
        QCOMPARE(visensor.last().at(0).value<Report>().textBytes().left(2), QByteArray("!C"));
        QCOMPARE(g.buttonText(1), QStringLiteral("停止"));
        g.device.receive("!M \r\n");
        QCOMPARE(visensor.count(), 3);
    }

    // "关闭设备" while the left start is on its way and the right one waits: the left output is
    // stopped behind its start, the right start never goes out, and nothing runs on the adapter.
    void deviceCloseWhileAStartIsOnItsWay()
    {
        Generator g;
        HeldAdapter sim(g.device);
        g.click(1);
        g.click(2);
        g.page.CloseRunning();
        g.page.CloseSet();
        g.page.init_states();
        QCOMPARE(g.device.lines(), (QList<QByteArray>{"?M SIGNAL0 SINE FREQ1000 PHSE0 AMPL3.3 \r\n",
                                                      "?M SIGNAL0 SINE CLOSE \r\n"}));
        const SimSignal &dac = *sim.adapter.function<SimSignal>();
        QVERIFY(!dac.running(0) && !dac.running(1));
        QCOMPARE(g.buttonText(1), QStringLiteral("输出"));
    }

    // Closing the device stops every running output, then leaves both panels idle.
    void deviceClose()
    {
        Generator g;
        g.set(1, generator::DC, 1000, 0, 1.0);
        g.set(2, generator::Square, 100, 50, 2.0);
        g.toggle(1);
        g.toggle(2);
        const int sent = g.sentCount();
        g.page.CloseRunning();
        QCOMPARE(g.device.lines().mid(sent),
                 QList<QByteArray>({"?M SIGNAL0 DC CLOSE \r\n", "?M SIGNAL1 SQUARE CLOSE \r\n"}));
        g.page.CloseSet();
        g.page.init_states();
        for (int number : {1, 2}) {
            QCOMPARE(g.buttonText(number), QStringLiteral("输出"));
            QVERIFY(!g.panel(number).button->isEnabled());
            QCOMPARE(g.panel(number).mode->currentIndex(), int(generator::Sine));
            QVERIFY(g.panel(number).amplitude->isEnabled());
        }
        QVERIFY(!g.page.select_voltage1->isActive());
        g.page.start_init();
        QVERIFY(g.panel(2).button->isEnabled());
    }
};

QTEST_MAIN(TestSignalGenerator)
#include "tst_signalgenerator.moc"
