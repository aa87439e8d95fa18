// The EEPROM programmer on the simulated adapter: a write from inside a page reads back with
// the rest of the chip unchanged, a missing chip ends with a failure, closing the window stops
// its write, and a read stopped with its data on the way does not hand them to the next read.

#include "app/tavrik.h"
#include "buses/i2c.h"
#include "link/rcvdata.h"
#include "programmers/memory/eepromjob.h"
#include "programmers/memory/i2c_eeprom.h"
#include "simsession.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <mutex>

namespace {

// The program with the EEPROM window open on a simulated Orvel whose chip keeps real time.
struct EepromWindow : SimSession {
    EepromWindow() : SimSession(SimAdapter::Model::Orvel)
    {
        sim.setClock(SimClock::real()); // the window's pauses are real ones
        connect();
        I2C &i2c = *window->i2c;
        i2c.address_edit->setText("50");
        i2c.OpenI2C();
        QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
        i2c.ShowEEPROM();
    }
    I2C_EEPROM &dialog() { return *window->i2c->I2C_EEPROM(); }
    SimEeprom &chip() { return sim.adapter().function<SimI2c>()->eeprom; }
    QString hint() { return dialog().hint_label->text(); }
    void fields(const char *address, const char *length)
    {
        dialog().address_edit->setText(address);
        dialog().length_edit->setText(length);
    }
};

// Bytes that differ from their neighbours and from the chip's erased 0xFF.
QByteArray Pattern(int first, int count)
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes.append(char(i ^ 0xA5));
    return bytes;
}

QString HexText(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes)
        text += QString::asprintf("%02X ", quint8(c));
    return text;
}

// Passes the adapter's replies on, except that once holding() is set, the first data report
// and everything behind it wait until release(), as on a link that stalls.
class HeldDevice : public HidDevice
{
public:
    explicit HeldDevice(std::unique_ptr<HidDevice> inner) : inner(std::move(inner)) {}
    ~HeldDevice() override { inner->close(); }

    HidDeviceInfo info() const override { return inner->info(); }
    QString send(const QByteArray &report) override { return inner->send(report); }
    void close() override { inner->close(); }
    void setInputHandler(InputHandler h) override
    {
        handler = std::move(h);
        if (!handler) {
            inner->setInputHandler(nullptr);
            return;
        }
        inner->setInputHandler([this](const QByteArray &report) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (hold_data && report.mid(1, 2) == "?D")
                    holding = true;
                if (holding) {
                    held.append(report);
                    return;
                }
            }
            handler(report);
        });
    }

    void holdData()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold_data = true;
    }
    int heldCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held.size();
    }
    // Delivers what was held, in order, on the calling thread; then everything passes.
    void release()
    {
        for (;;) {
            QByteArray report;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (held.isEmpty()) {
                    holding = hold_data = false;
                    return;
                }
                report = held.takeFirst();
            }
            handler(report);
        }
    }

private:
    std::unique_ptr<HidDevice> inner;
    InputHandler handler;
    std::mutex mutex;
    bool hold_data = false;
    bool holding = false;
    QList<QByteArray> held;
};

} // namespace

class TestEepromEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // 40 bytes from 0x08 cross two page ends of the chip.
    void writeFromInsideAPageReadsBack()
    {
        EepromWindow w;
        w.chip().memory.replace(0, 0x40, Pattern(0, 0x40));
        const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF").repeated(3).left(40);
        QString text = HexText(data);
        text.insert(text.size() / 2, QLatin1Char('\n'));
        w.dialog().text_area->setPlainText(text);
        w.fields("8", "28");
        w.dialog().WriteIn();
        QCOMPARE(w.hint(), QStringLiteral("提示:正在写入数据中"));
        QVERIFY(!w.dialog().read_button->isEnabled());
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:写入数据完成"));
        QVERIFY(w.dialog().read_button->isEnabled());

        const QByteArray expected = Pattern(0, 8) + data + Pattern(0x30, 0x10);
        QCOMPARE(w.chip().memory.left(0x40), expected);
        w.fields("0", "40");
        w.dialog().ReadOut();
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:读数据完成"));
        QCOMPARE(w.dialog().text_area->toPlainText(), HexText(expected));
        QCOMPARE(w.prompts.texts(), QStringList());
    }

    void missingChipFailsClearly()
    {
        EepromWindow w;
        w.chip().present = false;
        w.fields("0", "20");
        w.dialog().ReadOut();
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:读数据失败"));
        w.dialog().text_area->setPlainText("11 22");
        w.dialog().WriteIn();
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:写入数据失败"));
        QCOMPARE(w.prompts.texts(), (QStringList{"从机无应答", "从机无应答"}));
        QVERIFY(w.dialog().read_button->isEnabled() && w.dialog().write_button->isEnabled());
        QCOMPARE(w.chip().memory, QByteArray(SimEeprom::Size, '\xFF'));
    }

    // The window closes as the first piece is acknowledged, in the pause before the second.
    void closingTheWindowStopsItsWrite()
    {
        EepromWindow w;
        I2C_EEPROM &dialog = w.dialog();
        QObject::connect(w.window->rcvClass, &RcvData::signal_i2ceeprom, &dialog, [&dialog](const Report &r) {
            if (r.startsWith("!D") && dialog.isVisible())
                dialog.reject();
        });
        dialog.text_area->setPlainText(HexText(Pattern(0, 0x40)));
        w.fields("0", "40");
        dialog.WriteIn();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(w.window->rcvClass->step_i2ceeprom.load(), 0);
        QCOMPARE(w.window->rcvClass->step_i2c.load(), 1);
        QTest::qWait(eeprom::delay_time * 4);
        QVERIFY(!dialog.write_job.running());
        QCOMPARE(w.chip().memory.left(0x10), Pattern(0, 0x10));
        QCOMPARE(w.chip().memory.mid(0x10), QByteArray(SimEeprom::Size - 0x10, '\xFF'));
        QCOMPARE(w.prompts.texts(), QStringList());
    }

    // The first read is stopped after its "!D", with its data report still on the way; the next
    // read's "!W" comes behind it.
    void aStoppedReadsDataAreNotTheNextReads()
    {
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        const SimAdapter::Identity &id = sim.adapter().identity();
        QString error;
        RcvData link(nullptr); // outlives the device, whose thread calls it
        HeldDevice device(sim.open(sim.enumerate(id.vendor_id, id.product_id).value(0), &error));
        link.setOutreport(&device);
        device.setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });
        sim.adapter().function<SimI2c>()->eeprom.memory.replace(0, 0x100, Pattern(0, 0x100));
        link.SendData(link.GetSend(QByteArray("?M IIC_NORMAL MSTM ADD7 CLK400 SAD50 PU1 \r\n")));
        QTRY_VERIFY(sim.adapter().function<SimI2c>()->isOpen());
        link.step_i2ceeprom = 1;
        EepromReadJob read;
        QObject::connect(&link, &RcvData::signal_i2ceeprom, &read, &EepromJob::DealData);
        QList<bool> endings;
        QObject::connect(&read, &EepromJob::finished, [&endings](bool ok) { endings << ok; });

        device.holdData();
        QCOMPARE(read.start(&link, 0x00, 16), QString());
        QTRY_COMPARE(device.heldCount(), 1);
        read.stop();
        QCOMPARE(read.start(&link, 0x80, 16), QString());
        QTRY_COMPARE(device.heldCount(), 2);
        device.release();
        QTRY_COMPARE(endings, QList<bool>{true});
        QCOMPARE(read.data(), Pattern(0x80, 16));
        QVERIFY(prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestEepromEndToEnd)
#include "tst_eepromendtoend.moc"
