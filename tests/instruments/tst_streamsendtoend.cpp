// The ADC page and the logic pen on the simulated adapter: start, receive, stop; the buffers
// and traces hold what the adapter sampled; samples that spell a keyword; the exported files read back.

#include "instruments/captureactions.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "buses/receivearea.h"
#include "buses/uart.h"
#include "simsession.h"
#include "sim/simlogic.h"
#include "sim/simosc.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
void Tick(const std::vector<QCheckBox *> &boxes)
{
    for (QCheckBox *box : boxes)
        box->setChecked(true);
}

void Toggle(StreamPage &page, const char *reads)
{
    page.button1->click();
    QTRY_COMPARE(page.button1->text(), QString::fromUtf8(reads));
}

QList<QByteArray> ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}
// Opens the UART page and lets the adapter's clock run: nothing arrives that nobody sent.
void ExpectSilentUart(SimSession &run)
{
    UART &uart = *run.window->page<UART>();
    uart.OpenSerial();
    QTRY_COMPARE(uart.open_button->text(), QStringLiteral("关闭串口"));
    for (int i = 0; i < 10; ++i) {
        run.clock.advance(100ms);
        QTest::qWait(10);
    }
    QCOMPARE(uart.rcv_area->toPlainText(), QString());
}
} // namespace

class TestStreamsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void adcCapture()
    {
        SimSession run;
        run.connect();
        OSC &page = *run.window->page<OSC>();
        SimOsc &osc = *run.sim.adapter().function<SimOsc>();
        // Channels 0 and 1 spell "BUSY" in every group.
        osc.inputs[0] = [](qint64) { return quint16(0x4255); };
        osc.inputs[1] = [](qint64) { return quint16(0x5359); };
        Tick({page.channel_boxes[0], page.channel_boxes[1], page.channel_boxes[3]});
        Toggle(page, "停止");
        run.clock.advance(300ms);
        QTRY_COMPARE(page.my_list[3].size(), 300 / 9 * 9); // whole reports of 9 groups
        QCOMPARE(page.button1->text(), QStringLiteral("停止"));
        QVERIFY(run.prompts.shown.isEmpty());
        Toggle(page, "开始");
        QCOMPARE(page.my_list[3].size(), 300); // the rest came before the closing reply

        for (int i = 0; i < 300; ++i) {
            QCOMPARE(page.my_list[0].at(i), 1.6981);
            QCOMPARE(page.my_list[1].at(i), 2.1337);
            QCOMPARE(page.my_list[3].at(i), osc.inputs[3](i) / 10000.0);
        }

        run.prompts.file_names.enqueue(run.dir.filePath("adc.csv"));
        ExportOscCsv(page, ExportRange::All);
        const QList<QByteArray> lines = ReadLines(run.dir.filePath("adc.csv"));
        QCOMPARE(lines.first(), QByteArray("time_s,channel0_V,channel1_V,channel3_V\r"));
        QCOMPARE(lines.size(), 302); // header, 300 rows, nothing after the last line end
        for (int i = 0; i < 300; ++i) {
            const QList<QByteArray> cells = lines[i + 1].trimmed().split(',');
            QCOMPARE(cells.value(0).toDouble(), std::round(hor_axis(i) * 1e6) / 1e6);
            QCOMPARE(cells.value(1).toDouble(), 1.6981);
            QCOMPARE(cells.value(2).toDouble(), 2.1337);
            QCOMPARE(cells.value(3).toDouble(), osc.inputs[3](i) / 10000.0);
        }
    }

    void logicCapture()
    {
        SimSession run;
        run.connect();
        LOGIC &page = *run.window->page<LOGIC>();
        SimLogic &logic = *run.sim.adapter().function<SimLogic>();
        // Square waves instead of the PWM outputs wired to inputs 0 and 2.
        logic.inputs[0] = logic.square(0);
        logic.inputs[2] = logic.square(2);
        Tick({page.channel_boxes[0], page.channel_boxes[2], page.channel_boxes[4]});
        Toggle(page, "停止");
        run.clock.advance(40ms);
        // Input 0 changes every 0.5 ms: 81 records, each a point, 80 of them an edge too.
        QTRY_COMPARE(page.traces[0].size(), 81 + 80);
        Toggle(page, "开始");
        QCOMPARE(page.traces[2].size(), 81 + 16);
        QCOMPARE(page.traces[4].size(), 81 + 3);
        for (int i = 0; i < page.traces[0].size(); ++i) {
            const qint64 t = std::llround(page.traces[0].keyAt(i) * (sumpoint - 1) / 5.0);
            QCOMPARE(t, qint64((i + 1) / 2 * 500));
        }

        run.prompts.file_names.enqueue(run.dir.filePath("logic.vcd"));
        ExportLogicVcd(page, ExportRange::All);
        const QList<QByteArray> lines = ReadLines(run.dir.filePath("logic.vcd"));
        QVERIFY(lines.contains("$timescale 1us $end"));
        QVERIFY(lines.contains("$var wire 1 % CH5 $end"));
        // Every value change read back is the input's level at that time.
        qint64 t = -1;
        int changes = 0;
        const QByteArray ids = "!\"#$%&'(";
        for (const QByteArray &line : lines) {
            if (line.startsWith('#')) {
                t = line.mid(1).toLongLong();
            } else if (t >= 0 && line.size() == 2) {
                const int j = ids.indexOf(line[1]);
                QCOMPARE(line[0] - '0', (t / logic.half_period[size_t(j)]) % 2 ? 1 : 0);
                ++changes;
            }
        }
        QCOMPARE(changes, 3 + 80 + 16 + 3); // initial values, then every edge
    }

    // A start whose reply is lost, or comes after its time-out: the adapter did start, so the
    // page tells it to stop once the reply is overdue. The late replies (the start's "!M", the
    // stream's data, the stop's "!M") are nobody's: the button waits until they are through, then
    // one press starts again, and the UART page opened next hears nothing.
    void failedStartStopsTheStream_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("timeOut");
        QTest::addColumn<bool>("late");
        for (const bool late : {false, true}) {
            const char *reply = late ? "late" : "lost";
            QTest::addRow("ADC, %s", reply) << "osc" << "ADC波形显示模块发送命令超时!" << late;
            QTest::addRow("logic pen, %s", reply) << "logic" << "逻辑笔模块发送命令超时!" << late;
            QTest::addRow("power monitor, %s", reply) << "visensor" << "功耗监视模块发送命令超时!" << late;
        }
    }
    void failedStartStopsTheStream()
    {
        QFETCH(QString, page);
        QFETCH(QString, timeOut);
        QFETCH(bool, late);
        SimSession run;
        run.connect();
        QPushButton *button = page == "visensor" ? run.window->page<VIsensor>()->right_button1
                              : page == "osc"    ? run.window->page<OSC>()->button1
                                                 : run.window->page<LOGIC>()->button1;
        if (page == "osc")
            Tick({run.window->page<OSC>()->channel_boxes[1]});
        else if (page == "logic")
            Tick({run.window->page<LOGIC>()->channel_boxes[6]});
        if (late)
            run.plan.armAt(FaultPlan::Fault::Hold, 1);
        else
            run.plan.dropNext();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(run.sim.adapter().streaming()); // it did start
        QTRY_VERIFY_WITH_TIMEOUT(run.prompts.texts().contains(timeOut), 3000);
        QTRY_VERIFY(!run.sim.adapter().streaming());
        if (late) {
            QTest::qWait(50);
            QVERIFY(!button->isEnabled()); // the replies still owed are awaited
            run.plan.releaseHeld();
        }
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("开始"));
        RcvData &link = *run.window->session->rcvClass;
        QCOMPARE(link.flag(ModuleHandle{page.toLatin1().constData()}).load(), 0);

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(button->text(), QStringLiteral("停止"));
        QVERIFY(run.sim.adapter().streaming());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(button->text(), QStringLiteral("开始"));
        QVERIFY(!run.sim.adapter().streaming());
        QCOMPARE(run.prompts.texts(), QStringList{timeOut});
        ExpectSilentUart(run);
    }

    // A stream left running from before the program opened the device is closed at the open.
    void openingTheDeviceClosesEveryStream()
    {
        SimSession run;
        run.sim.adapter().handle(SimAdapter::replyReport("?M LOGIC CHANNEL255 \r\n"));
        QVERIFY(run.sim.adapter().streaming());
        run.connect();
        QTRY_VERIFY(!run.sim.adapter().streaming());
        ExpectSilentUart(run);
    }

    // Closing the device stops what runs: the close commands go out, the paint timers stop and
    // the buttons read "开始" again, disabled until the next connection.
    void deviceCloseStopsBoth()
    {
        SimSession run;
        run.connect();
        OSC &osc = *run.window->page<OSC>();
        LOGIC &logic = *run.window->page<LOGIC>();
        Tick({osc.channel_boxes[2]});
        Toggle(osc, "停止");
        run.window->action_close();
        QVERIFY(!run.sim.adapter().streaming());
        QVERIFY(!osc.time_paint->isActive());
        QCOMPARE(osc.button1->text(), QStringLiteral("开始"));
        QVERIFY(!osc.button1->isEnabled());
        QVERIFY(osc.channel_group->isEnabled());

        run.connect();
        Tick({logic.channel_boxes[5]});
        Toggle(logic, "停止");
        run.window->action_close();
        QVERIFY(!run.sim.adapter().streaming());
        QVERIFY(!logic.time_paint->isActive());
        QCOMPARE(logic.button1->text(), QStringLiteral("开始"));
        QVERIFY(!logic.button1->isEnabled());
    }
};

QTEST_MAIN(TestStreamsEndToEnd)
#include "tst_streamsendtoend.moc"
