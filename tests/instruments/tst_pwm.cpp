// The PWM page on a fake adapter: the commands it builds, slider and spin box coupling, typed
// values, the unit switch, live updates, "同步", replies that fail, buttons pressed within one
// reply time, and what other pages see meanwhile.

#include "heldadapter.h"
#include "instruments/pwm.h"
#include "pagefixture.h"
#include "sim/simadapter.h"
#include "sim/simpwm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
constexpr ModuleHandle step_visensor{"visensor"};
constexpr ModuleHandle step_pwm{"pwm"};

namespace {
// Types into a spin box as a user does: all of it selected, the keys, then Enter or Tab (the
// box must have the focus for Tab to leave it).
void Type(QDoubleSpinBox *box, const QString &text, Qt::Key finish = Qt::Key_Return)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, finish);
}

const SimPwm::Output &output(HeldAdapter &sim, int n)
{
    return sim.adapter.function<SimPwm>()->outputs[size_t(n)];
}

struct Pwm : PageFixture<PWM> {
    Pwm() : PageFixture(step_pwm) {}

    PWM::Channel &channel(int n) { return page.channels[size_t(n)]; }
    void open(int n)
    {
        page.OpenChannel(n);
        device.receive("!M \r\n");
        QCOMPARE(channel(n).button->text(), QStringLiteral("关闭"));
    }
    QStringList buttons()
    {
        QStringList texts;
        for (const PWM::Channel &c : page.channels)
            texts << c.button->text();
        return texts;
    }
};

const QString Open = QStringLiteral("打开");
const QString Close = QStringLiteral("关闭");
} // namespace

class TestPwm : public QObject
{
    Q_OBJECT
private slots:
    void commands_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("frequency"); // spin box
        QTest::addColumn<double>("duty");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("centre");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("defaults") << 0 << 0 << 1.0 << 0.0 << false << false
                                  << QByteArray("?M PWM0 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n");
        QTest::newRow("kHz 2.5, half, high, centred")
            << 2 << 1 << 2.5 << 50.0 << true << true << QByteArray("?M PWM2 FREQ2500 DUTY50.00 POLAH CAMSEN \r\n");
        QTest::newRow("MHz at the top") << 1 << 2 << 10.0 << 100.0 << false << false
                                        << QByteArray("?M PWM1 FREQ10000000 DUTY100.00 POLAL CAMSDIS \r\n");
        QTest::newRow("Hz at the top, duty 0.29")
            << 0 << 0 << 999.9 << 0.29 << true << false << QByteArray("?M PWM0 FREQ999.9 DUTY0.29 POLAH CAMSDIS \r\n");
        QTest::newRow("kHz at the top") << 1 << 1 << 1000.0 << 12.34 << false << true
                                        << QByteArray("?M PWM1 FREQ1000000 DUTY12.34 POLAL CAMSEN \r\n");
    }
    void commands()
    {
        QFETCH(int, channel);
        QFETCH(int, unit);
        QFETCH(double, frequency);
        QFETCH(double, duty);
        QFETCH(bool, high);
        QFETCH(bool, centre);
        QFETCH(QByteArray, line);
        Pwm f;
        PWM::Channel &c = f.channel(channel);
        c.unit->setCurrentIndex(unit);
        c.frequ_spin->setValue(frequency);
        c.duty_spin->setValue(duty);
        c.level->setCurrentIndex(high ? 1 : 0);
        c.centre->setChecked(centre);
        c.button->click();
        QCOMPARE(f.lastLine(), line);
        QCOMPARE(f.link.flag(step_pwm).load(), 1);
        QCOMPARE(c.open, int(PWM::Opening));
    }

    void slidersAndSpinBoxes()
    {
        Pwm f;
        PWM::Channel &c = f.channel(1);
        c.duty_spin->setValue(0.29);
        QCOMPARE(c.duty_slider->value(), 29);
        QCOMPARE(c.duty_spin->text(), QStringLiteral("0.29"));
        c.duty_slider->setValue(2500);
        QCOMPARE(c.duty_spin->value(), 25.0);
        c.frequ_slider->setValue(4567);
        QCOMPARE(c.frequ_spin->text(), QStringLiteral("456.7"));
        c.frequ_spin->setValue(12.3);
        QCOMPARE(c.frequ_slider->value(), 123);
        QCOMPARE(f.page.frequency(1), QStringLiteral("12.3"));
    }

    // Typed values keep every decimal, finished with Enter or by leaving the box: the box, the
    // slider and the open command all carry them.
    void typing_data()
    {
        QTest::addColumn<int>("unit"); // key-downs in the unit box
        QTest::addColumn<bool>("duty"); // else the frequency box
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("finish");
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("duty 0.29") << 0 << true << "0.29" << int(Qt::Key_Return) << 29
                                   << QByteArray("?M PWM1 FREQ1.0 DUTY0.29 POLAL CAMSDIS \r\n");
        QTest::newRow("duty 12.34, Tab") << 0 << true << "12.34" << int(Qt::Key_Tab) << 1234
                                         << QByteArray("?M PWM1 FREQ1.0 DUTY12.34 POLAL CAMSDIS \r\n");
        QTest::newRow("2.5 KHz") << 1 << false << "2.5" << int(Qt::Key_Return) << 25
                                 << QByteArray("?M PWM1 FREQ2500 DUTY0.00 POLAL CAMSDIS \r\n");
        QTest::newRow("456.7 Hz, Tab") << 0 << false << "456.7" << int(Qt::Key_Tab) << 4567
                                       << QByteArray("?M PWM1 FREQ456.7 DUTY0.00 POLAL CAMSDIS \r\n");
        QTest::newRow("7.5 MHz") << 2 << false << "7.5" << int(Qt::Key_Return) << 75
                                 << QByteArray("?M PWM1 FREQ7500000 DUTY0.00 POLAL CAMSDIS \r\n");
    }
    void typing()
    {
        QFETCH(int, unit);
        QFETCH(bool, duty);
        QFETCH(QString, typed);
        QFETCH(int, finish);
        QFETCH(int, position);
        QFETCH(QByteArray, line);
        Pwm f;
        f.page.show();
        f.page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        PWM::Channel &c = f.channel(1);
        for (int i = 0; i < unit; ++i)
            QTest::keyClick(c.unit, Qt::Key_Down);
        QCOMPARE(c.unit->currentIndex(), unit);
        QDoubleSpinBox *box = duty ? c.duty_spin : c.frequ_spin;
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->hasFocus());
        Type(box, typed, Qt::Key(finish));
        QCOMPARE(box->hasFocus(), finish != Qt::Key_Tab);
        QCOMPARE(box->cleanText(), typed);
        QCOMPARE((duty ? c.duty_slider : c.frequ_slider)->value(), position);
        QTest::mouseClick(c.button, Qt::LeftButton);
        QCOMPARE(f.lastLine(), line);
    }

    // Typed into a running channel, the value goes out whole with the next tick.
    void typingIntoARunningChannel()
    {
        Pwm f;
        f.open(2);
        Type(f.channel(2).duty_spin, QStringLiteral("0.29"));
        QTRY_COMPARE(f.lastLine(), QByteArray("?M PWM2 FREQ1.0 DUTY0.29 POLAL CAMSDIS \r\n"));
        f.device.receive("!M \r\n");
        Type(f.channel(2).duty_spin, QStringLiteral("12.34"));
        QTRY_COMPARE(f.lastLine(), QByteArray("?M PWM2 FREQ1.0 DUTY12.34 POLAL CAMSDIS \r\n"));
        QCOMPARE(f.channel(2).duty_slider->value(), 1234);
    }

    // A unit resets the channel to 1.0 in that unit with its own ranges; on a running channel
    // the next tick sends the new frequency.
    void unitSwitch()
    {
        Pwm f;
        PWM::Channel &c = f.channel(0);
        c.frequ_slider->setValue(5000);
        f.open(0);
        // The open does not tell the timer its setting: the first tick sends it again.
        QTRY_COMPARE(f.sentCount(), 2);
        QCOMPARE(f.lastLine(), QByteArray("?M PWM0 FREQ500.0 DUTY0.00 POLAL CAMSDIS \r\n"));
        f.device.receive("!M \r\n");

        c.unit->setCurrentIndex(2);
        QCOMPARE(c.frequ_slider->value(), 10);
        QCOMPARE(c.frequ_slider->maximum(), 100);
        QCOMPARE(c.frequ_slider->pageStep(), 1);
        QCOMPARE(c.frequ_spin->maximum(), 10.0);
        QCOMPARE(c.frequ_spin->text(), QStringLiteral("1.0"));
        c.unit->setCurrentIndex(1);
        QCOMPARE(c.frequ_slider->maximum(), 10000);
        QCOMPARE(c.frequ_spin->singleStep(), 0.1);
        QTRY_COMPARE(f.lastLine(), QByteArray("?M PWM0 FREQ1000 DUTY0.00 POLAL CAMSDIS \r\n"));
        f.device.receive("!M \r\n");
        QCOMPARE(f.buttons(), (QStringList{Close, Open, Open}));
        QCOMPARE(f.link.flag(step_pwm).load(), 0);
    }

    // A live update uses the channel's own polarity; its reply changes no button and shows no
    // status.
    void liveUpdate()
    {
        Pwm f;
        QSignalSpy status(&f.page, &ModulePage::signal);
        f.channel(1).level->setCurrentIndex(1);
        f.open(1);
        QCOMPARE(status.takeFirst().value(0).toString(), QStringLiteral("PWM模块通道1已打开"));
        QVERIFY(!f.channel(1).level->isEnabled());
        QVERIFY(!f.channel(1).centre->isEnabled());
        QTest::qWait(2 * PWM::interval);
        QCOMPARE(f.sentCount(), 1); // the defaults are what the timer saw last
        f.channel(1).duty_slider->setValue(2500);
        QTRY_COMPARE(f.lastLine(), QByteArray("?M PWM1 FREQ1.0 DUTY25.00 POLAH CAMSDIS \r\n"));
        f.device.receive("!M \r\n");
        QCOMPARE(f.link.flag(step_pwm).load(), 0);
        QCOMPARE(f.buttons(), (QStringList{Open, Close, Open}));
        QVERIFY(status.isEmpty());
        QTest::qWait(3 * PWM::interval);
        QCOMPARE(f.sentCount(), 2); // nothing changed since
    }

    // While any PWM reply is awaited a tick sends nothing and keeps its change for later.
    void aTickWaitsForTheReply()
    {
        Pwm f;
        f.open(0);
        f.page.select_FreQu(0);
        f.page.OpenChannel(2);
        f.channel(0).duty_slider->setValue(1000);
        f.page.select_FreQu(0);
        QCOMPARE(f.sentCount(), 2);
        f.device.receive("!M \r\n");
        QCOMPARE(f.buttons(), (QStringList{Close, Open, Close}));
        f.page.select_FreQu(0);
        QCOMPARE(f.lastLine(), QByteArray("?M PWM0 FREQ1.0 DUTY10.00 POLAL CAMSDIS \r\n"));
    }

    void synchronisation()
    {
        Pwm f;
        QSignalSpy status(&f.page, &ModulePage::signal);
        f.open(0);
        QVERIFY(!f.page.sync_button->isEnabled());
        f.open(2);
        QVERIFY(f.page.sync_button->isEnabled());
        f.page.sync_button->click();
        QCOMPARE(f.lastLine(), QByteArray("?M PWM0 DYN \r\n"));
        f.device.receive("!M \r\n");
        QCOMPARE(status.last().value(0).toString(), QStringLiteral("PWM模块同步操作已完成"));
        QCOMPARE(f.page.synchronous, 2);
        f.open(1);
        f.page.OpenChannel(0);
        f.device.receive("!M \r\n");
        QCOMPARE(status.last().value(0).toString(), QStringLiteral("PWM模块通道0已关闭"));
        QVERIFY(f.page.sync_button->isEnabled()); // 1 and 2 still run
        f.page.OpenChannel(2);
        f.device.receive("!M \r\n");
        QVERIFY(!f.page.sync_button->isEnabled());
        QVERIFY(!f.channel(2).select_frequ->isActive());
        QVERIFY(f.channel(2).level->isEnabled());
    }

    // A reply that never comes or an error keyword: only the channel whose open or close was
    // pending shows idle; a failed live update or "同步" changes no button.
    void failures_data()
    {
        QTest::addColumn<QString>("pending");  // "open1", "close0", "update0", "sync"
        QTest::addColumn<QByteArray>("reply"); // empty: the time-out event
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("prompts");
        const QStringList none;
        QTest::newRow("time-out on channel 1's open")
            << "open1" << QByteArray() << QStringList{Close, Open, Close} << none;
        QTest::newRow("error on channel 1's open") << "open1" << QByteArray("!M PARAM_ERROR \r\n")
                                                   << QStringList{Close, Open, Close} << QStringList{"参数错误"};
        QTest::newRow("time-out on channel 0's close")
            << "close0" << QByteArray() << QStringList{Open, Open, Close} << none;
        QTest::newRow("time-out on a live update")
            << "update0" << QByteArray() << QStringList{Close, Open, Close} << none;
        QTest::newRow("error on a live update")
            << "update0" << QByteArray("!M BUSY \r\n") << QStringList{Close, Open, Close} << QStringList{"硬件忙"};
        QTest::newRow("time-out on 同步") << "sync" << QByteArray() << QStringList{Close, Open, Close} << none;
    }
    void failures()
    {
        QFETCH(QString, pending);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, prompts);
        Pwm f;
        f.open(0);
        f.open(2);
        if (pending == "open1") {
            f.page.OpenChannel(1);
        } else if (pending == "close0") {
            f.page.OpenChannel(0);
        } else if (pending == "update0") {
            f.channel(0).duty_slider->setValue(4000);
            f.page.select_FreQu(0);
            QCOMPARE(f.lastLine(), QByteArray("?M PWM0 FREQ1.0 DUTY40.00 POLAL CAMSDIS \r\n"));
        } else {
            f.page.SynchronousData();
        }
        QCOMPARE(f.link.flag(step_pwm).load(), 1);
        if (reply.isEmpty())
            emit f.link.module(step_pwm).received(Report::overTime());
        else
            f.device.receive(reply);
        QCOMPARE(f.buttons(), buttons);
        QCOMPARE(f.prompts.texts(), prompts);
        QCOMPARE(f.link.flag(step_pwm).load(), 0);
        for (int n = 0; n < PwmChannels; ++n) {
            QCOMPARE(f.channel(n).open, int(PWM::Idle));
            QCOMPARE(f.channel(n).select_frequ->isActive(), buttons[n] == Close);
        }
        QCOMPARE(f.page.synchronous, 2);
        QCOMPARE(f.page.sync_button->isEnabled(), buttons.count(Close) >= 2);

        // The next confirmation belongs to the next command.
        f.page.OpenChannel(1);
        f.device.receive("!M \r\n");
        QCOMPARE(f.channel(1).button->text(), buttons[1] == Open ? Close : Open);
    }

    // "关闭设备": a close command for every running channel, then every channel idle and disabled.
    void deviceClose()
    {
        Pwm f;
        f.open(0);
        f.open(2);
        const int before = f.sentCount();
        f.page.CloseRunning();
        QCOMPARE(f.device.lines().mid(before), (QList<QByteArray>{"?M PWM0 CLOSE \r\n", "?M PWM2 CLOSE \r\n"}));
        f.page.init_states();
        QCOMPARE(f.buttons(), (QStringList{Open, Open, Open}));
        for (const PWM::Channel &c : f.page.channels) {
            QVERIFY(!c.button->isEnabled());
            QVERIFY(!c.select_frequ->isActive());
            QCOMPARE(c.open, int(PWM::Idle));
        }
        QVERIFY(!f.page.sync_button->isEnabled());
    }

    // While the page waits, a UART data report is kept from the UART page and the power monitor
    // is not given the "!M" reply; both see their reports again once the page is done.
    void otherPagesWhileWaiting()
    {
        Pwm f;
        QSignalSpy uart(&f.link.module(step_uart), &LinkModule::received);
        QSignalSpy visensor(&f.link.module(step_visensor), &LinkModule::received);
        f.link.flag(step_uart) = 1;
        f.link.flag(step_visensor) = 1;
        f.page.OpenChannel(0);
        f.device.receive("?D 0 1 \r\n", "x");
        QCOMPARE(uart.count(), 0);
        QCOMPARE(visensor.count(), 1);
        f.device.receive("!M \r\n");
        QCOMPARE(visensor.count(), 1);
        QCOMPARE(f.channel(0).button->text(), Close);
        f.device.receive("?D 0 1 \r\n", "y");
        f.device.receive("!M \r\n");
        QCOMPARE(uart.count(), 2);
        QCOMPARE(visensor.count(), 3);
    }

    // A close pressed while a live update waits goes out after the update's reply and takes only
    // its own; no tick reopens the channel, and the adapter ends with the channel stopped.
    void closeDuringLiveUpdate()
    {
        Pwm f;
        HeldAdapter sim(f.device);
        f.page.OpenChannel(0);
        QVERIFY(sim.deliverOne());
        f.channel(0).duty_slider->setValue(7500);
        const QByteArray update("?M PWM0 FREQ1.0 DUTY75.00 POLAL CAMSDIS \r\n");
        QTRY_COMPARE(f.lastLine(), update);
        f.channel(0).duty_slider->setValue(5000);
        f.channel(0).button->click();
        QTest::qWait(3 * PWM::interval);
        QCOMPARE(f.lastLine(), update);
        QVERIFY(sim.deliverOne());
        QCOMPARE(f.lastLine(), QByteArray("?M PWM0 CLOSE \r\n"));
        QCOMPARE(f.channel(0).button->text(), Close);
        QVERIFY(sim.deliverOne());
        QCOMPARE(f.channel(0).button->text(), Open);
        QTest::qWait(3 * PWM::interval);
        QCOMPARE(f.lastLine(), QByteArray("?M PWM0 CLOSE \r\n"));
        QVERIFY(!output(sim, 0).running);
    }

    // "打开" pressed while a live update waits: the update's reply opens nothing, the open goes
    // out next, and its own reply, refusal or time-out decides what the channel shows.
    void anOpenWhileALiveUpdateWaits_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the time-out event
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("prompts");
        QTest::newRow("confirmed") << QByteArray("!M \r\n") << Close << QStringList();
        QTest::newRow("refused") << QByteArray("!M PARAM_ERROR \r\n") << Open << QStringList{"参数错误"};
        QTest::newRow("time-out") << QByteArray() << Open << QStringList();
    }
    void anOpenWhileALiveUpdateWaits()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        QFETCH(QStringList, prompts);
        Pwm f;
        QSignalSpy status(&f.page, &ModulePage::signal);
        f.open(0);
        Type(f.channel(0).duty_spin, QStringLiteral("40"));
        const QByteArray update("?M PWM0 FREQ1.0 DUTY40.00 POLAL CAMSDIS \r\n");
        QTRY_COMPARE(f.lastLine(), update);
        f.channel(1).button->click();
        f.channel(1).button->click(); // a second press while the first waits adds nothing
        QCOMPARE(f.lastLine(), update);
        f.device.receive("!M \r\n");
        QCOMPARE(f.buttons(), (QStringList{Close, Open, Open}));
        QCOMPARE(f.lastLine(), QByteArray("?M PWM1 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n"));
        QCOMPARE(f.link.flag(step_pwm).load(), 1);
        const int sent = f.sentCount();
        if (reply.isEmpty())
            emit f.link.module(step_pwm).received(Report::overTime());
        else
            f.device.receive(reply);
        QCOMPARE(f.buttons(), (QStringList{Close, shown, Open}));
        QCOMPARE(f.channel(1).select_frequ->isActive(), shown == Close);
        QCOMPARE(f.prompts.texts(), prompts);
        QCOMPARE(f.link.flag(step_pwm).load(), 0);
        QCOMPARE(f.channel(1).open, int(PWM::Idle));
        QCOMPARE(f.sentCount(), sent);
        QCOMPARE(status.count(), shown == Close ? 2 : 1);
    }

    // Buttons pressed within one reply time: the commands go out one after the other and each
    // reply lands on its own, on the screen and on the adapter.
    void pressesWithinOneReplyTime()
    {
        Pwm f;
        HeldAdapter sim(f.device);
        QSignalSpy status(&f.page, &ModulePage::signal);
        for (int n = 0; n < PwmChannels; ++n)
            f.channel(n).button->click();
        QCOMPARE(f.sentCount(), 1);
        sim.deliverAll();
        QCOMPARE(f.device.lines(), (QList<QByteArray>{"?M PWM0 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n",
                                                      "?M PWM1 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n",
                                                      "?M PWM2 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n"}));
        QCOMPARE(f.buttons(), (QStringList{Close, Close, Close}));
        for (int n = 0; n < PwmChannels; ++n)
            QVERIFY(output(sim, n).running);

        f.page.sync_button->click();
        f.channel(2).button->click();
        f.channel(0).button->click();
        sim.deliverAll();
        QCOMPARE(f.device.lines().mid(3),
                 (QList<QByteArray>{"?M PWM0 DYN \r\n", "?M PWM2 CLOSE \r\n", "?M PWM0 CLOSE \r\n"}));
        QStringList texts;
        for (const QList<QVariant> &args : status)
            texts << args.value(0).toString();
        QCOMPARE(texts, (QStringList{"PWM模块通道0已打开", "PWM模块通道1已打开", "PWM模块通道2已打开",
                                     "PWM模块同步操作已完成", "PWM模块通道2已关闭", "PWM模块通道0已关闭"}));
        QCOMPARE(f.buttons(), (QStringList{Open, Close, Open}));
        QVERIFY(!output(sim, 0).running && output(sim, 1).running && !output(sim, 2).running);
        QCOMPARE(f.link.flag(step_pwm).load(), 0);
        QCOMPARE(f.page.synchronous, 2);
    }

    // "关闭设备" while channel 1's open is on its way and channel 2's waits: channel 1 is closed
    // behind its open, channel 2's open never goes out, and nothing runs on the adapter.
    void deviceCloseWhileAnOpenIsOnItsWay()
    {
        Pwm f;
        HeldAdapter sim(f.device);
        f.channel(0).button->click();
        QVERIFY(sim.deliverOne());
        f.channel(1).button->click();
        f.channel(2).button->click();
        const int sent = f.sentCount();
        f.page.CloseRunning();
        f.page.init_states();
        QCOMPARE(f.device.lines().mid(sent - 1),
                 (QList<QByteArray>{"?M PWM1 FREQ1.0 DUTY0.00 POLAL CAMSDIS \r\n", "?M PWM0 CLOSE \r\n",
                                    "?M PWM1 CLOSE \r\n"}));
        for (int n = 0; n < PwmChannels; ++n)
            QVERIFY(!output(sim, n).running);
        QCOMPARE(f.buttons(), (QStringList{Open, Open, Open}));
    }
};

QTEST_MAIN(TestPwm)
#include "tst_pwm.moc"
