// Routing of input reports, the reply watch, time-out attribution, failed writes and the
// exclusive-module check.

#include "fakedevice.h"
#include "link/rcvdata.h"
#include "pages/linknotices.h"
#include "promptrecorder.h"

#include <QtTest>

#include <thread>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
// Handles looked up by module name, for tests that set a flag through link.flag() rather than
// through Bench.
constexpr ModuleHandle step_i2c{"i2c"};

namespace {

// A link on a fake device with every signal recorded as "name" or "name:timeout".
struct Bench {
    // device is declared before link, so it is built first and destroyed last; link is constructed
    // with its address.
    FakeDevice device;
    RcvData link{&device};
    QStringList heard;
    // The kind of each notice the link gave.
    QVector<RcvData::NoticeKind> kinds;
    // The link's clock in nanoseconds. advanceMs adds ms × 1000000, so 1001 ms reads as
    // 1001000000.
    qint64 now = 0;

    Bench()
    {
        // Notices are shown through ShowLinkNotices; the tests that expect prompts read them from
        // a PromptRecorder created before the Bench.
        ShowLinkNotices(link);
        QObject::connect(&link, &RcvData::notice, &link,
                         [this](const QString &, RcvData::Severity, RcvData::NoticeKind kind) { kinds << kind; });
        // With the watch stopped, no real timer fires during a test. Tests move now and call
        // OverTime1 themselves.
        link.StopReplyWatch(); // the tests poll the watch themselves
        link.setClock([this] { return now; });
        // The fake device calls SampleHandler on the caller's thread, so reports fed through
        // device.receive are heard before it returns. The routing test compares them without
        // running the event loop.
        device.setInputHandler([this](const QByteArray &r) { link.SampleHandler(r); });
        for (LinkModule *m : link.modules()) {
            const QString name = QString::fromLatin1(m->row.name);
            QObject::connect(m, &LinkModule::received, &link,
                             [this, name](const Report &r) { heard << (r.isOverTime() ? name + ":timeout" : name); });
        }
    }
    // Each report a module heard, as "module prefix+data" or "module timeout".
    QStringList said;
    // Unlike heard, said keeps what each module got, prefix and data, so both the order and the
    // content of deliveries can be checked.
    void recordWhatIsSaid()
    {
        for (LinkModule *m : link.modules()) {
            QObject::connect(m, &LinkModule::received, &link, [this, m](const Report &r) {
                said << QString::fromLatin1(m->row.name) + ' ' +
                            (r.isOverTime() ? QStringLiteral("timeout") : QString::fromLatin1(r.prefix() + r.data()));
            });
        }
    }
    // Hands the reports to the link from a reader thread of its own, as the HID layer does.
    void fromReader(const QList<QByteArray> &texts)
    {
        // texts is captured by value and the thread is joined before returning, so every
        // SampleHandler call has ended. Deliveries to the modules then wait for the event loop.
        std::thread reader([this, texts] {
            for (const QByteArray &text : texts)
                link.SampleHandler(HidReport(text));
        });
        reader.join();
    }
    void set(const QStringList &names)
    {
        for (LinkModule *m : link.modules()) {
            // set only raises flags and never clears one, so a second call adds to the first.
            if (names.contains(QLatin1String(m->row.name)))
                m->flag = 1;
        }
    }
    // GetSend records the expected reply, and SendData writes the report and stamps the reply
    // watch with the current now.
    void send(const QByteArray &line) { link.SendData(link.GetSend(line)); }
    void advanceMs(qint64 ms) { now += ms * 1000000; }
};

} // namespace

// Most tests build a Bench, flag modules with set, and drive the link through a hand-set clock and
// direct calls to OverTime1.
class TestRcvData : public QObject
{
    Q_OBJECT
private slots:
    void routing_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("heard");
        // The heard order follows the link's module order, not the order of the flags. Flags
        // canboot, uart, main and i2c are heard as main, uart, i2c, canboot.
        QTest::newRow("routing order") << QStringList{"canboot", "uart", "main", "i2c"} << QByteArray("?D 0 1 \r\nA")
                                       << QStringList{"main", "uart", "i2c", "canboot"};
        QTest::newRow("no flag, nobody") << QStringList{} << QByteArray("!M") << QStringList{};
        // While pwm waits for its reply, uart, i2c, spi and can hear nothing, yet osc still gets
        // the data report.
        QTest::newRow("pwm waits: terminals muted, ADC data delivered")
            << QStringList{"pwm", "uart", "i2c", "spi", "osc", "can"} << QByteArray("?D 0 1 \r\nA")
            << QStringList{"pwm", "osc"};
        // A waiting generator keeps its reply "!M" from visensor, logic and osc, but data reports
        // still reach the monitors.
        QTest::newRow("generator waits: monitor misses !M")
            << QStringList{"generator", "visensor", "logic", "osc"} << QByteArray("!M \r\n")
            << QStringList{"generator"};
        QTest::newRow("generator waits: monitor data still arrives")
            << QStringList{"generator", "visensor", "logic"} << QByteArray("?D 0 2 \r\nab")
            << QStringList{"visensor", "generator", "logic"};
        // A waiting voltage module mutes neither main nor any of the programmers.
        QTest::newRow("voltage waits: programmers still hear")
            << QStringList{"voltage", "i2cboot", "i2ceeprom", "spiboot", "spiflash", "canboot", "update", "main"}
            << QByteArray("!D \r\n")
            << QStringList{"main", "voltage", "update", "i2cboot", "i2ceeprom", "spiboot", "spiflash", "canboot"};
        // Muting needs a waiting setting module; with none flagged, every flagged module hears.
        QTest::newRow("nothing muted without a setting module")
            << QStringList{"uart", "visensor", "osc"} << QByteArray("!M \r\n")
            << QStringList{"uart", "visensor", "osc"};
    }
    void routing()
    {
        QFETCH(QStringList, flags);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, heard);
        Bench b;
        b.set(flags);
        b.device.receive(text);
        QCOMPARE(b.heard, heard);
    }

    // The reader thread's reports reach the modules in deliveries: across modules and across
    // deliveries they keep the order in which they came.
    void deliveriesKeepTheOrderOfArrival()
    {
        Bench b;
        b.recordWhatIsSaid();
        b.set({"pwm", "visensor"}); // the PWM awaits its "!M": the monitor hears only data
        // Reports from another thread are queued, so nothing is heard right after the join.
        // QTRY_COMPARE then runs the event loop until all three arrive in order, each routed in
        // module order with visensor before pwm.
        b.fromReader({"?D 0 1 \r\na", "!M \r\n", "?D 0 1 \r\nb"});
        QVERIFY(b.said.isEmpty());
        QTRY_COMPARE(b.said, (QStringList{"visensor ?Da", "pwm ?Da", "pwm !M", "visensor ?Db", "pwm ?Db"}));
    }

    // Data of streams alone wait for the hold timer; a reply takes them along at once, behind them.
    void streamDataWaitForTheHoldTimer()
    {
        Bench b;
        b.recordWhatIsSaid();
        b.set({"osc", "logic"});
        b.fromReader({"?D 0 1 \r\na"});
        // One pass over the posted events delivers the first data report at once.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(b.said, (QStringList{"osc ?Da", "logic ?Da"}));
        b.fromReader({"?D 0 1 \r\nb"});
        QCoreApplication::sendPostedEvents();
        // A second data report arriving within the hold time stays back until the hold timer runs
        // out, which QTRY_COMPARE waits for.
        QCOMPARE(b.said.size(), 2); // held
        QTRY_COMPARE(b.said.size(), 4);
        // A reply behind held data flushes it: data c goes out ahead of "!M" without waiting for
        // the timer.
        b.fromReader({"?D 0 1 \r\nc", "!M \r\n"});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(b.said.mid(4), (QStringList{"osc ?Dc", "logic ?Dc", "osc !M", "logic !M"}));
    }

    // A report that came before the deadline is heard before the time-out, even when the event
    // loop has not run since.
    void timeOutFollowsWhatCameBeforeIt()
    {
        PromptRecorder prompts;
        Bench b;
        b.recordWhatIsSaid();
        b.set({"uart"});
        b.send("?M UART_ \r\n");
        b.fromReader({"?D 0 1 \r\nx"});
        b.advanceMs(1001);
        // The data report is queued but not yet heard. At 1001 ms the time-out first hands over
        // what came before it, so uart hears its data and then the time-out, and later events add
        // nothing twice.
        b.link.OverTime1();
        QCOMPARE(b.said, (QStringList{"uart ?Dx", "uart timeout"}));
        QCoreApplication::processEvents();
        QCOMPARE(b.said.size(), 2);
    }

    void replyWatch()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"uart"});
        b.send("?M UART_ \r\n");
        // Late means strictly past 1.0 s: at 1000000000 ns nothing fires, and one nanosecond later
        // it does.
        b.advanceMs(1000);
        b.link.OverTime1();
        QVERIFY(b.heard.isEmpty()); // exactly 1.0 s is not late yet
        b.now += 1;
        b.link.OverTime1();
        QCOMPARE(b.heard, QStringList{"uart:timeout"});
        QCOMPARE(prompts.texts(), QStringList{"UART模块发送命令超时!"});
        QCOMPARE(prompts.shown.first().icon, QMessageBox::Information);
        // Firing sets old_time to -1, which disarms the watch, so 5 more seconds bring no second
        // time-out.
        QCOMPARE(b.link.old_time.load(), qint64(-1));
        b.advanceMs(5000);
        b.link.OverTime1();
        QCOMPARE(b.heard.size(), 1); // fired once, then disarmed
    }

    // The watch's timer runs only while a reply is awaited: an idle link never wakes.
    void watchTimerRunsOnlyToTheDeadline()
    {
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        device.setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });
        qint64 now = 0;
        link.setClock([&now] { return now; });
        QVERIFY(!link.over_time1->isActive());
        link.flag(step_uart) = 1;
        link.SendData(link.GetSend(QByteArrayLiteral("?M UART_ \r\n")));
        QVERIFY(link.over_time1->isActive());
        // Armed at now 0, the timer gets 1001 ms, the first whole millisecond beyond the 1000 ms
        // limit.
        QCOMPARE(link.over_time1->interval(), 1001); // the first millisecond strictly past 1.0 s

        // A later write re-arms from its own moment: the deadline moves with it.
        now = 400 * 1000000LL;
        link.SendData(link.GetSend(QByteArrayLiteral("?M UART_ \r\n")));
        QCOMPARE(link.over_time1->interval(), 1001);
        // The watch was re-armed at 400 ms, so it is not late until past 1400 ms. OverTime1
        // restarts the timer for the 400 ms left, reaching 1401 ms.
        now = 1001 * 1000000LL; // the first deadline, had it stayed: not late for the second write
        link.OverTime1();
        QCOMPARE(link.over_time1->interval(), 400);
        QVERIFY(link.over_time1->isActive());

        // The reply disarms on the reader thread; the deadline then passes without a word.
        device.receive("!M \r\n");
        now = 1401 * 1000000LL;
        link.OverTime1();
        QVERIFY(prompts.shown.isEmpty());
    }

    void watchOnTheEventLoop()
    {
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        device.setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });
        link.flag(step_i2c) = 1;
        link.SendData(link.GetSend(QByteArrayLiteral("?M IIC_NORMAL \r\n")));
        device.receive("!M \r\n");
        // This runs on the real event loop. After the reply the timer wakes once, finds the watch
        // disarmed and stays stopped; 3000 ms bounds the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!link.over_time1->isActive(), 3000); // one wake-up, not re-armed
        QVERIFY(prompts.shown.isEmpty());
        // "?R" neither arms the watch nor starts its timer.
        link.SendData(link.GetSend(QByteArrayLiteral("?R 0 5 \r\n")));
        QVERIFY(!link.over_time1->isActive());

        link.SendData(link.GetSend(QByteArrayLiteral("?M IIC_NORMAL \r\n")));
        // With no reply, the timer fires once 1.0 s has passed, the I2C prompt appears, and the
        // timer then stops.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.texts(), QStringList{"I2C模块发送命令超时!"}, 3000);
        QVERIFY(!link.over_time1->isActive());
        // Once stopped (a closing connection), writes arm nothing that could fire.
        link.StopReplyWatch();
        link.SendData(link.GetSend(QByteArrayLiteral("?M IIC_NORMAL \r\n")));
        QVERIFY(!link.over_time1->isActive());
    }

    void releasingTheWatchSparesALaterWrite()
    {
        Bench b;
        b.send("?M ADJ VOL3.3 \r\n");
        // old_time holds the clock reading of the write that armed the watch, here 0.
        const qint64 mine = b.link.old_time.load();
        // ReleaseReplyWatch disarms only while the stamp it is given still equals old_time.
        b.link.ReleaseReplyWatch(mine);
        QCOMPARE(b.link.old_time.load(), qint64(-1));
        b.send("?M ADJ VOL3.3 \r\n");
        // The 1 ms step gives the last write a stamp that differs from mine. With equal stamps,
        // the stale release would disarm it.
        b.advanceMs(1);
        b.send("?M UART_ \r\n");
        b.link.ReleaseReplyWatch(mine);
        QVERIFY(b.link.old_time.load() >= 0);
    }

    void replyErrorLooksOnlyAtTheLineOfDataReports_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Replies are searched whole, with SLAVE_BUSY tried before BUSY.
        QTest::newRow("reply, keyword anywhere") << QByteArray("!D 0 SLAVE_NACK \r\n") << "从机无应答";
        QTest::newRow("reply, SLAVE_BUSY before BUSY") << QByteArray("!M SLAVE_BUSY \r\n") << "从机忙";
        QTest::newRow("data report, keyword in its line") << QByteArray("?D 0 BUSY \r\n") << "硬件忙";
        // For data reports only the line up to the line end is searched, so BUSY in the data bytes
        // gives no error. Without a line end, the whole text counts as the line.
        QTest::newRow("data report, keyword in its data") << QByteArray("?D 0 4 \r\nBUSY") << "";
        QTest::newRow("data report without line end") << QByteArray("?D 0 BUSY") << "硬件忙";
        QTest::newRow("no keyword") << QByteArray("!W \r\n") << "";
    }
    void replyErrorLooksOnlyAtTheLineOfDataReports()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QCOMPARE(ReplyError(Report(HidReport(text))), error);
    }

    void replyDisarmsOnlyWithItsPrefix()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"i2c"});
        b.send("?W 0 3 \r\n");
        // Only a reply whose prefix equals the expected one, "!W" after "?W", disarms the watch.
        b.device.receive("?D 0 1 \r\nA"); // data reports never disarm
        b.device.receive("!M \r\n");      // nor does another reply
        QVERIFY(b.link.old_time.load() >= 0);
        b.device.receive("!W \r\n");
        QCOMPARE(b.link.old_time.load(), qint64(-1));
    }

    void readsNeitherArmNorDisarm()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"i2c"});
        b.send("?R 0 5 \r\n");
        QCOMPARE(b.link.old_time.load(), qint64(-1));
        b.send("?W 0 3 \r\n");
        // A later read records "!R" as the expected reply, yet receiving it leaves the watch from
        // "?W" armed.
        b.link.GetSend(QByteArrayLiteral("?R 0 5 \r\n"));
        b.device.receive("!R \r\n");
        QVERIFY(b.link.old_time.load() >= 0);
    }

    void attribution_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QStringList>("messages");
        // A time-out goes to one flagged module, picked in TimeOutOrder: voltage before uart, main
        // before uart, spiflash before osc.
        QTest::newRow("voltage before uart") << QStringList{"uart", "voltage"} << QByteArray("!M")
                                             << QStringList{"voltage:timeout"} << QStringList{"设置电压超时!"};
        QTest::newRow("main before uart") << QStringList{"uart", "main"} << QByteArray("!V")
                                          << QStringList{"main:timeout"} << QStringList{"?V 命令超时!"};
        QTest::newRow("update: event and message") << QStringList{"update"} << QByteArray("!D")
                                                   << QStringList{"update:timeout"} << QStringList{"更新操作命令超时!"};
        // Some modules, such as i2cboot, get the time-out event without any prompt.
        QTest::newRow("i2c boot: event, no message")
            << QStringList{"i2cboot"} << QByteArray("!D") << QStringList{"i2cboot:timeout"} << QStringList{};
        // Some pairs of module and expected reply drop the time-out entirely: visensor with "!C",
        // can and canboot with "!D". can still hears one after "!W".
        QTest::newRow("monitor with !C drops everything")
            << QStringList{"visensor", "can"} << QByteArray("!C") << QStringList{} << QStringList{};
        QTest::newRow("monitor otherwise")
            << QStringList{"visensor"} << QByteArray("!M") << QStringList{"visensor:timeout"}
            << QStringList{"功耗监视模块发送命令超时!"};
        QTest::newRow("can with !D dropped")
            << QStringList{"can"} << QByteArray("!D") << QStringList{} << QStringList{};
        QTest::newRow("can boot with !D dropped")
            << QStringList{"canboot"} << QByteArray("!D") << QStringList{} << QStringList{};
        QTest::newRow("can with !W") << QStringList{"can"} << QByteArray("!W") << QStringList{"can:timeout"}
                                     << QStringList{"CAN模块发送命令超时!"};
        QTest::newRow("spi flash") << QStringList{"spiflash", "osc"} << QByteArray("!W")
                                   << QStringList{"spiflash:timeout"} << QStringList{"SPI_FLASH模块发送命令超时!"};
        QTest::newRow("no flag") << QStringList{} << QByteArray("!M") << QStringList{} << QStringList{};
    }
    void attribution()
    {
        QFETCH(QStringList, flags);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, heard);
        QFETCH(QStringList, messages);
        PromptRecorder prompts;
        Bench b;
        b.set(flags);
        // replace turns "!M" into "?M", so the sent command makes GetSend expect exactly the row's
        // reply.
        b.send(expected.replace(0, 1, "?") + " \r\n");
        b.advanceMs(1001);
        b.link.OverTime1();
        QCOMPARE(b.heard, heard);
        QCOMPARE(prompts.texts(), messages);
        // Each prompt shown is of the TimeOut kind; rows without prompts leave kinds empty.
        QCOMPARE(b.kinds, QVector<RcvData::NoticeKind>(messages.size(), RcvData::TimeOut));
        // The watch ends disarmed in every row, dropped time-outs included.
        QCOMPARE(b.link.old_time.load(), qint64(-1));
    }

    void longExchangeTimerLeavesTheWatchAlone()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"i2cboot"});
        b.send("?W 0 3 \r\n");
        // over_time is started by hand. OverTime stops it and tells i2cboot of a time-out, but
        // leaves the reply watch armed.
        b.link.over_time->start(1500);
        b.link.OverTime();
        QVERIFY(!b.link.over_time->isActive());
        QCOMPARE(b.heard, QStringList{"i2cboot:timeout"});
        QVERIFY(b.link.old_time.load() >= 0);
    }

    void failedWrite_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("heard");
        // A failed write is heard as a time-out by the first flagged module in time-out order, so
        // update comes before i2c.
        QTest::newRow("update hears it too") << QStringList{"update", "i2c"} << QStringList{"update:timeout"};
        QTest::newRow("no exception for can") << QStringList{"can"} << QStringList{"can:timeout"};
        // The write-error prompt is shown even when no module is flagged.
        QTest::newRow("nobody busy") << QStringList{} << QStringList{};
    }
    void failedWrite()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, heard);
        PromptRecorder prompts;
        Bench b;
        b.set(flags);
        // A non-empty write_error makes the fake device fail the write with that text, which
        // becomes the Warning prompt.
        b.device.write_error = QStringLiteral("device write failed");
        b.send("?D 0 1 \r\n");
        QCOMPARE(b.heard, heard);
        QCOMPARE(prompts.texts(), QStringList{"device write failed"});
        QCOMPARE(prompts.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(b.kinds, QVector<RcvData::NoticeKind>{RcvData::WriteFailed});
        QVERIFY(b.link.old_time.load() >= 0); // the watch stays armed
    }

    void refusedReportTakesTheFailedWritePath()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"spi"});
        // A 10-character line plus 60 bytes makes 71 against 65, so GetSend returns an empty
        // report. SendData writes nothing, yet reports it the way a failed write is reported.
        b.link.SendData(b.link.GetSend(QByteArrayLiteral("?D 0 30 \r\n"), QByteArray(60, 'x')));
        QVERIFY(b.device.sent.isEmpty());
        QCOMPARE(b.heard, QStringList{"spi:timeout"});
        QCOMPARE(prompts.shown.size(), 1);
    }

    // A time-out or a failed write belongs to the setting modules first, then to the others, each
    // in the table's order; the table has no order typed into it that could repeat or be missing.
    void timeOutOrderComesFromTheTable()
    {
        QStringList order;
        // TimeOutOrder yields row indexes into moduleRows for the given count.
        for (int row : TimeOutOrder(moduleRows, ModuleCount))
            order << QString::fromLatin1(moduleRows[row].name);
        QCOMPARE(order,
                 (QStringList{"voltage", "pwm", "generator", "main", "uart", "visensor", "update", "i2c", "i2cboot",
                              "i2ceeprom", "spi", "spiboot", "spiflash", "osc", "logic", "can", "canboot"}));
    }

    void moduleTableSelfCheck()
    {
        // The real table has no faults. Each hand-made table below breaks one rule and yields
        // exactly one fault text.
        QCOMPARE(ModuleTableFaults(moduleRows, ModuleCount), QStringList{});
        // ModuleHandle(name).row() is that module's index in moduleRows.
        const ModuleRow uart = moduleRows[ModuleHandle("uart").row()];
        const ModuleRow pwm = moduleRows[ModuleHandle("pwm").row()];
        struct Case {
            std::vector<ModuleRow> rows;
            QStringList faults;
        };
        const Case cases[] = {
            {{uart, pwm, uart}, {"uart is named twice"}},
            {{{"", Routing::Muted, false, nullptr, nullptr, nullptr}}, {"row 0 has no name"}},
            {{{"pwm", Routing::Filtered, true, nullptr, nullptr, nullptr}}, {"pwm would not hear its own !M"}},
            {{{"pwm", Routing::Always, true, nullptr, nullptr, "x"}}, {"pwm is a setting module and exclusive"}},
            {{{"can", Routing::Muted, false, nullptr, "!", nullptr}}, {"can is dropped on no reply prefix"}},
        };
        for (const Case &c : cases)
            QCOMPARE(ModuleTableFaults(c.rows.data(), int(c.rows.size())), c.faults);
    }

    void exclusiveModules()
    {
        PromptRecorder prompts;
        Bench b;
        b.set({"pwm", "generator", "voltage", "i2cboot"});
        // With only pwm, generator, voltage and i2cboot flagged, HasOpenModule is true.
        QVERIFY(b.link.HasOpenModule());
        b.set({"can", "uart"});
        // Once can and uart are flagged too, the check fails with one Busy notice, and that notice
        // names UART only.
        QVERIFY(!b.link.HasOpenModule());
        QCOMPARE(prompts.texts(), QStringList{"UART模块未关闭,请先关闭UART模块!"});
        QCOMPARE(b.kinds, QVector<RcvData::NoticeKind>{RcvData::Busy});
        // After init_states the check passes again.
        b.link.init_states();
        QVERIFY(b.link.HasOpenModule());
    }
};

// Unlike the protocol test, this one uses QTEST_MAIN, the form that sets up a full application
// object.
QTEST_MAIN(TestRcvData)
#include "tst_rcvdata.moc"
