// Each stream for an hour of the simulated adapter's time (TAVRIK_SOAK_SECONDS sets another
// length), moved on one second at a time: the ADC with four channels, the logic pen with eight
// channels at the link's rate, the power monitor, a CAN bus and a UART at the link's full rate.
// Resident memory and the page's buffers, queues and tables are sampled every simulated minute
// and must not grow once the first half of the run has filled them.
// TAVRIK_SOAK_REAL=1 runs the power monitor alone at real pace instead.

#include "buses/can.h"
#include "buses/canframemodel.h"
#include "buses/receivearea.h"
#include "buses/uart.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "sim/simadapter.h"
#include "sim/simlogic.h"
#include "soakrun.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <thread>

using namespace std::chrono_literals;

constexpr ModuleHandle step_osc{"osc"};
constexpr ModuleHandle step_logic{"logic"};
constexpr ModuleHandle step_visensor{"visensor"};
constexpr ModuleHandle step_can{"can"};
constexpr ModuleHandle step_uart{"uart"};

namespace {

constexpr int Hour = 3600;
// Resident memory a run may gain in its second half: allocator noise, not a leak (a leak of one
// byte a report is 3.6 MB in an hour at the link's rate).
constexpr double SlackMb = 2.0;

void Toggle(StreamPage &page, const char *reads)
{
    page.button1->click();
    QTRY_COMPARE(page.button1->text(), QString::fromUtf8(reads));
}

// `per_second` reports of the adapter's making, handed to the link from a reader thread of its own
// as the HID layer does.
void Flood(RcvData &link, int per_second, const std::function<QByteArray(qint64)> &make, qint64 &next)
{
    const qint64 first = next;
    std::thread reader([&] {
        for (qint64 i = first; i < first + per_second; ++i)
            link.SampleHandler(make(i));
    });
    reader.join();
    next += per_second;
}

// A received CAN frame record as the adapter reports it, one to a report.
QByteArray CanFrameReport(qint64 i)
{
    QByteArray record(19, '\0');
    record[0] = 1; // received
    record[2] = char(i % 2); // standard and extended frames
    for (int b = 0; b < 4; ++b)
        record[3 + b] = char(i >> (8 * b));
    record[7] = 8;
    for (int b = 0; b < 8; ++b)
        record[8 + b] = char(i * 31 + b);
    record[17] = char(i);
    record[18] = char(i >> 8);
    return SimAdapter::replyReport("?D 0 13 \r\n", record);
}

// 46 bytes a report, as a line at 460,800 baud fills a millisecond.
QByteArray UartReport(qint64 i)
{
    QByteArray bytes = "line " + QByteArray::number(i).rightJustified(10, '0') + " of the flood\r\n";
    bytes = bytes.leftJustified(46, '.');
    return SimAdapter::replyReport("?D 0 2E \r\n", bytes);
}

} // namespace

class SoakStreams : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (qEnvironmentVariableIntValue("TAVRIK_SOAK_REAL") && QTest::currentTestFunction() != QByteArray("powerMonitor"))
            QSKIP("the real-pace run is the power monitor's alone");
    }

    void adcFourChannels()
    {
        SoakRun run;
        run.connect();
        OSC &page = *run.window->page<OSC>();
        run.count(page, step_osc);
        for (QCheckBox *box : page.channel_boxes)
            box->setChecked(true);
        Toggle(page, "停止");
        const auto samples = Soak("adc", SoakSeconds(Hour), [&] { run.pass(1s); }, [&] {
            page.PaintData();
            qint64 held = page.frames.size();
            for (const SampleRing &ring : page.my_list)
                held += ring.size();
            return held;
        });
        Toggle(page, "开始");
        QVERIFY(run.prompts.shown.isEmpty());
        QVERIFY(Flat("adc", samples, SlackMb));
    }

    void logicEightChannelsAtTheLinkRate()
    {
        SoakRun run;
        run.connect();
        LOGIC &page = *run.window->page<LOGIC>();
        run.count(page, step_logic);
        SimLogic &logic = *run.sim.adapter().function<SimLogic>();
        // An edge every 50 µs or so on every input: more records than a report a millisecond carries.
        for (int j = 0; j < 8; ++j) {
            logic.half_period[size_t(j)] = 50 + 3 * j;
            logic.inputs[size_t(j)] = logic.square(j);
        }
        for (QCheckBox *box : page.channel_boxes)
            box->setChecked(true);
        Toggle(page, "停止");
        const qint64 start = run.delivered;
        // The pen keeps 20 reports: the clock moves on 20 ms at a time.
        const auto samples = Soak("logic", SoakSeconds(Hour), [&] { run.pass(1s, 20ms); }, [&] {
            page.PaintData();
            qint64 held = page.frames.size();
            for (const auto &trace : page.traces)
                held += trace.size();
            return held;
        });
        const double rate = double(run.delivered - start) / SoakSeconds(Hour);
        std::printf("SOAK\tlogic\t%.0f reports a simulated second\n", rate);
        Toggle(page, "开始");
        QVERIFY(run.prompts.shown.isEmpty());
        // The link's rate is a report a millisecond; a step the device fetched late (a busy
        // machine) loses what the pen could not keep, as the adapter would. Far above the pen's
        // pace without edges (a record every 10 ms) all the same.
        QVERIFY(rate > 500);
        // A sweep is 5 s: at most 18,000 records a second, each a point and an edge on every channel.
        QVERIFY(Flat("logic", samples, SlackMb, 8 * 2 * 18000 * 5));
    }

    void powerMonitor()
    {
        const bool real = qEnvironmentVariableIntValue("TAVRIK_SOAK_REAL");
        SoakRun run(real);
        run.connect();
        VIsensor &page = *run.window->page<VIsensor>();
        run.count(page, step_visensor);
        page.right_button1->click();
        QTRY_COMPARE(page.right_button1->text(), QStringLiteral("停止"));
        const qint64 start = run.delivered;
        const char *name = real ? "power (real pace)" : "power";
        const auto samples = Soak(name, SoakSeconds(Hour), [&] { run.pass(1s); }, [&] {
            page.PaintData();
            return qint64(page.visensor_frames.size()) + page.voltage_data.size() + page.current_data.size();
        });
        std::printf("SOAK\t%s\t%lld reports in %d s\n", name, run.delivered - start, SoakSeconds(Hour));
        page.right_button1->click();
        QTRY_COMPARE(page.right_button1->text(), QStringLiteral("开始"));
        QVERIFY(run.prompts.shown.isEmpty());
        QVERIFY(Flat(name, samples, SlackMb));
    }

    void canBusAtFullLoad()
    {
        SoakRun run;
        run.connect();
        CAN &page = *run.window->page<CAN>();
        run.count(page, step_can);
        page.OpenCAN();
        QTRY_COMPARE(page.open_button->text(), QStringLiteral("关闭"));
        qint64 next = 0;
        const double before = ResidentMb();
        const auto samples = Soak(
            "can", SoakSeconds(Hour),
            [&] {
                Flood(*page.rcvClass, 1000, CanFrameReport, next);
                run.settle();
            },
            [&] {
                page.AddItems();
                return qint64(page.can_frames.size());
            });
        QTRY_COMPARE(qint64(page.can_model->rowcounter()), next);
        // The table keeps every frame until it is cleared, by design: what must stay flat is the
        // queue before it, and each row's cost (the frame table's goal: 1,000,000 rows well under
        // 200 MB).
        const double per_row = (samples.last().resident_mb - before) * 1024 * 1024 / next;
        std::printf("SOAK\tcan\t%lld rows, %.1f bytes a row in the table's store, %.1f bytes a row resident\n", next,
                    double(page.can_model->storeBytes()) / next, per_row);
        page.OpenCAN();
        QTRY_COMPARE(page.open_button->text(), QStringLiteral("打开"));
        QVERIFY(run.prompts.shown.isEmpty());
        QVERIFY(per_row < 200);
        QVERIFY(Flat("can queue", samples, qInf()));
    }

    void uartFlood()
    {
        SoakRun run;
        run.connect();
        UART &page = *run.window->page<UART>();
        run.count(page, step_uart);
        page.OpenSerial();
        QTRY_COMPARE(page.open_button->text(), QStringLiteral("关闭串口"));
        qint64 next = 0;
        const auto samples = Soak(
            "uart", SoakSeconds(Hour),
            [&] {
                Flood(*page.rcvClass, 1000, UartReport, next);
                run.settle();
            },
            [&] { return qint64(page.rcv_area->textLength()); });
        page.OpenSerial();
        QTRY_COMPARE(page.open_button->text(), QStringLiteral("打开串口"));
        QVERIFY(run.prompts.shown.isEmpty());
        // The area is emptied once it holds 10,000 characters.
        QVERIFY(Flat("uart", samples, SlackMb, 10000 + 46));
    }
};

QTEST_MAIN(SoakStreams)
#include "soak_streams.moc"
