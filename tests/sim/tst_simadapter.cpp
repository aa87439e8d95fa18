// The simulated adapter: identities, the version reply, unknown commands, the cable, faults.

#include "fakedevice.h"
#include "sim/faultybackend.h"
#include "sim/simbackend.h"
#include "sim/simclock.h"
#include "sim/simi2c.h"
#include "sim/simoptions.h"
#include "sim/simspi.h"
#include "sim/simbus.h"
#include "sim/simuart.h"

#include <QSignalSpy>
#include <QtTest>

#include <mutex>

namespace {
// Collects what the device delivers on its reader thread.
struct Inbox {
    // Guards reports: the handler appends on the device's reader thread while size() and text()
    // read on the test thread.
    std::mutex mutex;
    QList<QByteArray> reports;
    HidDevice::InputHandler handler()
    {
        // The returned handler keeps a pointer to this Inbox, so the Inbox must stay alive for as
        // long as the device can still deliver to it.
        return [this](const QByteArray &r) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.append(r);
        };
    }
    int size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    }
    QByteArray text(int i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Drops the leading byte of the report and cuts the text at the first zero byte, so the
        // padding is not compared. For example, a report "\0!V ...\r\n\0\0…" gives "!V ...\r\n".
        // An index with no report gives an empty array through value(), and so an empty text.
        const QByteArray t = reports.value(i).mid(1);
        return t.left(t.indexOf('\0'));
    }
};
} // namespace

class TestSimAdapter : public QObject
{
    Q_OBJECT
private slots:
    void versionReply_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QByteArray>("reply");
        // The same serial number appears in every row. The last row leaves app empty, and its
        // reply then carries no APP field, only BOOT and PSN.
        QTest::newRow("tavrik") << "tavrik" << 0x0483 << "1.0.3.1"
                                << QByteArray("!V BOOT0.1.1.0 APP1.0.3.1 PSNTVK2026120001 \r\n");
        QTest::newRow("orvel") << "orvel" << 0x30CC << "1.0.3.1"
                               << QByteArray("!V BOOT0.1.2.0 APP1.0.3.1 PSNTVK2026120001 \r\n");
        QTest::newRow("tavrik2 in its loader")
            << "TAVRIK2" << 0x30CC << "" << QByteArray("!V BOOT0.1.3.0 PSNTVK2026120001 \r\n");
    }
    void versionReply()
    {
        QFETCH(QString, model);
        QFETCH(int, vendor);
        QFETCH(QString, app);
        QFETCH(QByteArray, reply);
        SimAdapter::Model m;
        QVERIFY(SimAdapter::modelByName(model, &m));
        SimBackend bus(m, SimBackend::Pace::Immediate);
        bus.adapter().app_version = app;
        const SimAdapter::Identity &id = bus.adapter().identity();
        QCOMPARE(int(id.vendor_id), vendor);
        // Exactly one adapter is listed across the two vendor and product pairs, so each model
        // shows up under one identity only.
        QCOMPARE(bus.enumerate(0x0483, 0x5750).size() + bus.enumerate(0x30CC, 0xAE01).size(), 1);
        std::unique_ptr<HidDevice> device = bus.open(bus.enumerate(id.vendor_id, id.product_id).first(), nullptr);
        Inbox inbox;
        device->setInputHandler(inbox.handler());
        // An empty string from send() means the report went out; the other tests read a non-empty
        // string as the failure.
        QCOMPARE(device->send(HidReport("?V \r\n")), QString());
        // The reply arrives on the reader thread, so the count is polled rather than read once.
        QTRY_COMPARE(inbox.size(), 1);
        QCOMPARE(inbox.text(0), reply);
        // The report keeps its full 65-byte length however short the text inside it is.
        QCOMPARE(inbox.reports.first().size(), 65);
    }

    void unknownModel()
    {
        SimAdapter::Model m;
        QVERIFY(!SimAdapter::modelByName(QStringLiteral("tavrik3"), &m));
    }

    void unknownCommandIsAnError()
    {
        SimBackend bus(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        auto device = bus.open(bus.enumerate(0x0483, 0x5750).first(), nullptr);
        Inbox inbox;
        device->setInputHandler(inbox.handler());
        // The reply to an unknown command keeps its letter behind "!" and names CMD_INVALID.
        device->send(HidReport("?Q 1 \r\n"));
        QTRY_COMPARE(inbox.size(), 1);
        QVERIFY(inbox.text(0).startsWith("!Q"));
        QVERIFY(inbox.text(0).contains("CMD_INVALID"));
    }

    void pacedLikeAFullSpeedLink()
    {
        SimManualClock clock;
        // With FullSpeed pace and a manual clock, each delivery is stamped with the clock's time,
        // not the wall time.
        SimBackend bus(SimAdapter::Model::Tavrik, SimBackend::Pace::FullSpeed);
        bus.setClock(clock);
        auto device = bus.open(bus.enumerate(0x0483, 0x5750).first(), nullptr);
        std::mutex mutex;
        QList<std::chrono::nanoseconds> delivered;
        device->setInputHandler([&](const QByteArray &) {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.append(clock.now());
        });
        for (int i = 0; i < 20; ++i)
            device->send(HidReport("?V \r\n"));
        const auto count = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return delivered.size();
        };
        QTRY_COMPARE(count(), 20);
        // After the close, the loop below reads delivered without the lock.
        device->close();
        // With 20 deliveries this checks the 19 gaps between neighbours; the failing index is
        // printed.
        for (int i = 1; i < delivered.size(); ++i) // at most one report per millisecond
            QVERIFY2(delivered[i] - delivered[i - 1] >= std::chrono::milliseconds(1), qPrintable(QString::number(i)));
    }

    // The loader's check value, from the adapter's rules.
    void loaderCheckValue_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<quint32>("expected");
        // An erased word gives 0 and an empty image gives 0xFFFFFFFF. The zero-word value,
        // 0xC704DD7B, is the one that is sent, low byte first, as 7BDD04C7 at the last ?D below.
        QTest::newRow("erased word") << QByteArray::fromHex("FFFFFFFF") << quint32(0x00000000);
        QTest::newRow("zero word") << QByteArray::fromHex("00000000") << quint32(0xC704DD7B);
        QTest::newRow("word 0x12345678") << QByteArray::fromHex("78563412") << quint32(0xDF8A8A2B);
        QTest::newRow("no words") << QByteArray() << quint32(0xFFFFFFFF);
    }
    void loaderCheckValue()
    {
        QFETCH(QByteArray, image);
        QFETCH(quint32, expected);
        QCOMPARE(SimAdapter::checkValue(image), expected);
    }

    // The application leaves for its loader only with its guard word; the loader takes an
    // image only with the image's check value.
    void guardWordAndLoader()
    {
        QList<QByteArray> replies;
        SimAdapter adapter(SimAdapter::Model::Orvel, [&replies](const QByteArray &report) {
            const QByteArray text = report.mid(1);
            replies << text.left(text.indexOf('\0'));
        });
        bool restarted = false;
        adapter.onRestart = [&restarted] { restarted = true; };
        // Only the exact guard word takes the application to its loader: a word one off in its
        // last digit is refused with PARAM_ERROR and nothing restarts.
        adapter.handle(HidReport("?U 5AA5C33D \r\n"));
        QCOMPARE(replies.last(), QByteArray("!U PARAM_ERROR \r\n"));
        QVERIFY(!restarted);
        // The accepted ?U sends no reply, so replies.mid(1) below holds only the seven answers to
        // the loader commands.
        adapter.handle(HidReport("?U 5AA5C33C \r\n"));
        QVERIFY(restarted);
        QVERIFY(adapter.inLoader());

        adapter.handle(HidReport("?W 0x08020000 0x1 \r\n"));     // not where this model's application lives
        adapter.handle(HidReport("?W 0x00000000 0x20001 \r\n")); // one word more than its flash holds
        // This announces a single word at address 0, which the ?D 0 4 carrying four zero bytes
        // then fills.
        adapter.handle(HidReport("?W 0x00000000 0x1 \r\n"));
        adapter.handle(HidReport(QByteArray("?D 0 4 \r\n") + QByteArray(4, '\0')));
        adapter.handle(HidReport("?D 0 0 \r\n"));
        // This check value differs from the zero word's 0xC704DD7B in its lowest bit, giving
        // CHECK_ERROR. The next line sends the right value, gets OK, and the adapter leaves its
        // loader.
        adapter.handle(HidReport(QByteArray("?D 00 FF \r\n") + QByteArray::fromHex("7BDD04C6")));
        adapter.handle(HidReport(QByteArray("?D 00 FF \r\n") + QByteArray::fromHex("7BDD04C7")));
        QCOMPARE(replies.mid(1), (QList<QByteArray>{"!W ADDR_ERROR \r\n", "!W ADDR_ERROR \r\n", "!W \r\n", "!D \r\n",
                                                    "!D \r\n", "!D CHECK_ERROR \r\n", "!D 00 FF OK \r\n"}));
        QVERIFY(!adapter.inLoader());
    }

    void oneFunctionAtATime()
    {
        QList<QByteArray> texts;
        SimAdapter adapter(SimAdapter::Model::Orvel, [&texts](const QByteArray &r) {
            const QByteArray t = r.mid(1);
            // Each reply is cut after its first "\r\n", so only the reply line is kept and any
            // padding is dropped.
            texts << t.left(t.indexOf("\r\n") + 2);
        });
        // Clears the earlier replies so that value(0) is this command's first reply, or empty when
        // none came.
        const auto command = [&adapter, &texts](const QByteArray &line, const QByteArray &data = {}) {
            texts.clear();
            adapter.handle(HidReport(line, data));
            return texts.value(0);
        };
        const QByteArray chunk("\x9F\x9F", 2); // 0x9F and its check byte
        command("?M IIC_NORMAL MSTM ADD7 CLK100 SAD23 PU1 \r\n");
        command("?W 0 1 \r\n");
        // No device answers at this address, so the write comes back SLAVE_NACK.
        QCOMPARE(command("?D 0 1 \r\n", chunk), QByteArray("!D SLAVE_NACK \r\n"));
        // The I2C bus was never closed; opening SPI leaves it.
        QCOMPARE(command("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n"), QByteArray("!M \r\n"));
        QVERIFY(!adapter.function<SimI2c>()->isOpen());
        command("?WR 0 0 1 3 \r\n");
        command("?D 0 1 \r\n", chunk);
        // The write-and-read brings two reports: the acknowledgement of the write and the data
        // read back.
        QCOMPARE(texts, (QList<QByteArray>{"!D 0 1 OK \r\n", "?D 0 03 \r\n"}));
        // A refused open leaves the function in use as it was.
        QCOMPARE(command("?M IIC_NORMAL MSTM ADD7 CLK5 SAD50 PU1 \r\n"), QByteArray("!M PARAM_ERROR \r\n"));
        QVERIFY(adapter.function<SimSpi>()->isOpen());
        command("?M SPI_NORMAL CLOSE \r\n");
        // With SPI closed and nothing else open, a transfer command is CMD_INVALID.
        QCOMPARE(command("?W 0 1 \r\n"), QByteArray("!W CMD_INVALID \r\n"));
        // The supply is set beside any function.
        command("?M UART_NORMAL BAUD9600 LEN8 STOP1 PSN INV0 \r\n");
        QCOMPARE(command("?M ADJ VOL3.3 \r\n"), QByteArray("!M ADJ \r\n"));
        QVERIFY(adapter.function<SimUart>()->isOpen());
    }

    void cable()
    {
        SimBackend bus(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        QSignalSpy notices(&bus, &HidBackend::devicesChanged);
        auto device = bus.open(bus.enumerate(0x30CC, 0xAE01).first(), nullptr);
        // One unplug gives one devicesChanged notice. A device that is still open then fails its
        // sends with a non-empty error instead of hanging.
        bus.unplug();
        QCOMPARE(notices.size(), 1);
        QVERIFY(bus.enumerate(0x30CC, 0xAE01).isEmpty());
        QVERIFY(!device->send(HidReport("?V \r\n")).isEmpty());
        bus.plug();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(bus.enumerate(0x30CC, 0xAE01).size(), 1);
    }

    void faults()
    {
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        // The seed fixes the choices the plan makes when it corrupts, as the check at the end
        // shows.
        FaultPlan plan(42);
        FaultyBackend bus(&sim, &plan);
        auto device = bus.open(bus.enumerate(0x0483, 0x5750).first(), nullptr);
        Inbox inbox;
        device->setInputHandler(inbox.handler());
        // Only the first of the next two sends is lost, so exactly one reply arrives.
        plan.dropNext();
        device->send(HidReport("?V \r\n"));
        device->send(HidReport("?V \r\n"));
        QTRY_COMPARE(inbox.size(), 1);
        plan.corruptNext();
        device->send(HidReport("?V \r\n"));
        // The corrupted reply keeps its 65-byte length and its zero leading byte; only the text
        // differs from the good one.
        QTRY_COMPARE(inbox.size(), 2);
        QVERIFY(inbox.text(1) != inbox.text(0));
        QCOMPARE(inbox.reports[1].size(), 65);
        QCOMPARE(inbox.reports[1].at(0), '\0');

        // The same seed corrupts the same way.
        QByteArray a = inbox.reports[0], b = inbox.reports[0];
        int delay = 0;
        // Two plans with the same seed each corrupt a copy of the same good report, and the copies
        // must come out equal. The shared delay is filled in but not checked.
        FaultPlan first(7), second(7);
        first.corruptNext();
        second.corruptNext();
        first.apply(a, &delay);
        second.apply(b, &delay);
        QCOMPARE(a, b);
    }

    // The command line's choice of adapters: what each option makes of them, and the refusals.
    void options_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("eeprom"); // the part on each I2C bus, or empty when refused
        QTest::addColumn<bool>("protectedFlash");
        // An empty choice gives one adapter of the default model with a 24C04 and unprotected
        // flash. Options after the model's comma apply to every adapter of a "*n" count.
        QTest::newRow("defaults") << "" << 1 << "24C04" << false;
        QTest::newRow("model and flash") << "orvel,flash-protected" << 1 << "24C04" << true;
        QTest::newRow("smallest eeprom") << "tavrik,eeprom=24C01" << 1 << "24C01" << false;
        QTest::newRow("largest eeprom") << "tavrik2,eeprom=24C512" << 1 << "24C512" << false;
        QTest::newRow("several, options on each") << "orvel*3,eeprom=24C02,flash-protected" << 3 << "24C02" << true;
        QTest::newRow("several of the default model") << "*2" << 2 << "24C04" << false;
        QTest::newRow("unknown eeprom") << "tavrik,eeprom=24C03" << 0 << "" << false;
        QTest::newRow("unknown option") << "tavrik,eeprom" << 0 << "" << false;
        QTest::newRow("unknown model") << "tavrik3" << 0 << "" << false;
        // Both "*0" and "*17" are refused, as is a count that is not a number.
        QTest::newRow("no adapters") << "tavrik*0" << 0 << "" << false;
        QTest::newRow("too many adapters") << "tavrik*17" << 0 << "" << false;
        QTest::newRow("count not a number") << "tavrik*two" << 0 << "" << false;
        // Unplugging adapter 3 of only 2 is refused, and so is an unplug given without its time.
        QTest::newRow("unplugging one not there") << "tavrik*2,unplug=3@100" << 0 << "" << false;
        QTest::newRow("unplugging without a time") << "tavrik,unplug=1" << 0 << "" << false;
    }
    void options()
    {
        QFETCH(QString, choice);
        QFETCH(int, count);
        QFETCH(QString, eeprom);
        QFETCH(bool, protectedFlash);
        QString error;
        const std::unique_ptr<SimBus> sim = SimulatedBackend(choice, &error);
        // A refused choice must give no backend and a non-empty error, together.
        if (eeprom.isEmpty()) {
            QVERIFY(!sim);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(sim, qPrintable(error));
        QCOMPARE(sim->count(), count);
        // Every adapter of the choice must carry the same EEPROM part and flash protection.
        for (int i = 0; i < count; ++i) {
            SimAdapter &adapter = sim->at(i).adapter();
            QCOMPARE(QString::fromLatin1(adapter.function<SimI2c>()->eeprom.part().name), eeprom);
            QCOMPARE(adapter.function<SimSpi>()->flash.protect, protectedFlash);
        }
    }

    // Four adapters on one bus, each with its own serial number, path and reader; the third
    // leaves the bus a while after it is opened and comes back, the others stay.
    void severalAdaptersAndOneUnplugged()
    {
        QString error;
        const std::unique_ptr<SimBus> bus = SimulatedBackend(QStringLiteral("tavrik*4,unplug=3@100+300"), &error);
        QVERIFY2(bus, qPrintable(error));
        const QList<HidDeviceInfo> listed = bus->enumerate(0x0483, 0x5750);
        QCOMPARE(listed.size(), 4);
        QSignalSpy changed(bus.get(), &HidBackend::devicesChanged);
        std::vector<std::unique_ptr<HidDevice>> devices;
        // Each device gets its own inbox, so each reply can be checked against the serial number
        // of the adapter it came from.
        Inbox inboxes[4];
        for (int i = 0; i < 4; ++i) {
            // Serial numbers and paths both count from 1, in the order enumerate() lists them.
            const QString serial = QStringLiteral("TVK202612000%1").arg(i + 1);
            QCOMPARE(listed[i].serial_number, serial);
            QCOMPARE(listed[i].path, QStringLiteral("sim:tavrik/%1").arg(i + 1));
            devices.push_back(bus->open(listed[i], &error));
            QVERIFY2(devices.back(), qPrintable(error));
            devices.back()->setInputHandler(inboxes[i].handler());
            QCOMPARE(devices.back()->send(HidReport("?V \r\n")), QString());
        }
        for (int i = 0; i < 4; ++i) {
            QTRY_COMPARE(inboxes[i].size(), 1);
            QVERIFY(inboxes[i].text(0).contains("PSN" + listed[i].serial_number.toLatin1()));
        }

        // Polled because the third adapter leaves on its own timer after being opened. Index 2 is
        // that adapter, since the unplug option counts from 1.
        QTRY_COMPARE(bus->enumerate(0x0483, 0x5750).size(), 3);
        QVERIFY(!bus->at(2).isPlugged());
        QCOMPARE(changed.size(), 1);
        // The unplugged adapter's open device fails its send, while the fourth adapter still
        // answers.
        QVERIFY(!devices[2]->send(HidReport("?V \r\n")).isEmpty());
        QCOMPARE(devices[3]->send(HidReport("?V \r\n")), QString());
        QTRY_COMPARE(inboxes[3].size(), 2);

        // Its return brings the second devicesChanged notice.
        QTRY_COMPARE(bus->enumerate(0x0483, 0x5750).size(), 4);
        QCOMPARE(changed.size(), 2);
        // Closing here stops deliveries before scope end. The inboxes are declared after devices,
        // so they are destroyed first, while the handlers still point into them.
        for (auto &device : devices)
            device->close();
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestSimAdapter)
#include "tst_simadapter.moc"
