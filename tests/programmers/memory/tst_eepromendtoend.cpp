// The EEPROM programmer on the simulated adapter: every chip of the table written and read on
// the simulated part of its name, a write from inside a page reads back with the rest of the chip
// unchanged, pages larger than the chip's fail the verify, a missing chip ends with a failure, a
// failed send leaves the window idle, closing the window stops its write, and a read stopped with
// its data on the way does not hand them to the next read.

#include "app/tavrik.h"
#include "buses/i2c.h"
#include "fakedevice.h"
#include "link/rcvdata.h"
#include "engines/memory/eepromjob.h"
#include "pages/linknotices.h"
#include "programmers/memory/i2c_eeprom.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"
#include "simsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <mutex>

// The link modules this file talks to.
constexpr ModuleHandle step_i2c{"i2c"};
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

namespace {

// The program with the EEPROM window open on a simulated Orvel whose chip keeps real time.
struct EepromWindow : SimSession {
    EepromWindow() : SimSession(SimAdapter::Model::Orvel)
    {
        sim.setClock(SimClock::real()); // the window's pauses are real ones
        connect();
        I2C &i2c = *window->page<I2C>();
        i2c.address_edit->setText("50");
        i2c.OpenI2C();
        QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
        i2c.ShowEEPROM();
    }
    I2C_EEPROM &dialog() { return *window->page<I2C>()->I2C_EEPROM(); }
    SimEeprom &chip() { return sim.adapter().function<SimI2c>()->eeprom; }
    QString hint() { return dialog().hint_label->text(); }
    void fields(const char *address, const char *length)
    {
        dialog().address_edit->setText(address);
        dialog().length_edit->setText(length);
    }
    // Chooses the chip as a user does: the name typed on the list.
    void choose(const char *name) { QTest::keyClicks(dialog().device_box, QString::fromLatin1(name)); }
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
    // Each chip of the table on the simulated part of its name, with the pages, word addresses,
    // device addresses and write cycle of that part: a write that starts inside a page, crosses
    // page ends (and block ends) and reaches the chip's last byte verifies and reads back, and
    // the bytes before it are as they were.
    void everyChipOnItsPart_data()
    {
        QTest::addColumn<int>("chip");
        for (int i = 0; i < int(eeprom::chips.size()); ++i)
            QTest::newRow(eeprom::chips[i].name) << i;
    }
    void everyChipOnItsPart()
    {
        QFETCH(int, chip);
        const eeprom::Chip &c = eeprom::chips[chip];
        EepromWindow w;
        QVERIFY(w.chip().setPart(c.name));
        w.choose(c.name);
        QCOMPARE(w.dialog().device_box->currentText(), QString::fromLatin1(c.name));
        const int length = qMin(c.size - 5, 0x133);
        const int address = c.size - length;
        const QByteArray before = Pattern(0, c.size);
        w.chip().memory = before;
        const QByteArray data = Pattern(0x40, length);
        w.dialog().text_area->setPlainText(HexText(data));
        const QByteArray address_text = QByteArray::number(address, 16);
        w.fields(address_text, QByteArray::number(length, 16));
        QCOMPARE(w.dialog().address_edit->text(), QString::fromLatin1(address_text)); // the field reaches it
        w.dialog().WriteIn();
        QTRY_COMPARE_WITH_TIMEOUT(w.hint(), QStringLiteral("提示:写入数据完成"), 20000);
        QCOMPARE(w.chip().memory, before.left(address) + data);

        w.fields(QByteArray::number(address - 5, 16), QByteArray::number(length + 5, 16));
        w.dialog().ReadOut();
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:读数据完成"));
        QCOMPARE(w.dialog().text_area->toPlainText(), HexText(before.mid(address - 5, 5) + data));
        QCOMPARE(w.prompts.texts(), QStringList());
        // The bus is open with the page's address again.
        QCOMPARE(w.sim.adapter().function<SimI2c>()->slave_address, 0x50);
    }

    // A part with 8-byte pages taken for one with 16: its write wraps inside the page, and the
    // verify says so.
    void pagesTooLargeFailTheVerify()
    {
        EepromWindow w;
        QVERIFY(w.chip().setPart("24C02"));
        w.dialog().text_area->setPlainText(HexText(Pattern(0, 16)));
        w.fields("0", "10");
        w.dialog().WriteIn();
        QTRY_COMPARE(w.hint(), QStringLiteral("提示:写入校验失败"));
        QCOMPARE(w.prompts.texts().size(), 1);
        QVERIFY(w.prompts.texts()[0].startsWith(QStringLiteral("写入校验失败:地址0x0")));
        QVERIFY(w.dialog().read_button->isEnabled() && w.dialog().write_button->isEnabled());
    }

    // The adapter cannot be written to: the window is idle again, both buttons enabled.
    void aFailedSendLeavesTheWindowIdle_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void aFailedSendLeavesTheWindowIdle()
    {
        QFETCH(bool, write);
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link{&device};
        ShowLinkNotices(link);
        link.StopReplyWatch();
        link.flag(step_i2ceeprom) = 1;
        I2C_EEPROM dialog(nullptr, "?M IIC_NORMAL MSTM ADD7 CLK100 SAD50 PU1 \r\n", step_i2ceeprom);
        dialog.rcvClass = &link;
        QObject::connect(&link.module(step_i2ceeprom), &LinkModule::received, &dialog, &I2C_EEPROM::DealData);
        device.write_error = QStringLiteral("设备已断开");
        dialog.length_edit->setText("10");
        dialog.text_area->setPlainText("11 22");
        QTest::mouseClick(write ? dialog.write_button : dialog.read_button, Qt::LeftButton);
        QTRY_VERIFY(!dialog.read_job.running() && !dialog.write_job.running());
        QVERIFY(dialog.read_button->isEnabled() && dialog.write_button->isEnabled());
        QCOMPARE(dialog.hint_label->text(),
                 write ? QStringLiteral("提示:写入数据失败") : QStringLiteral("提示:读数据失败"));
        QCOMPARE(dialog.select_step, 0);
    }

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
        QCOMPARE(w.chip().memory, QByteArray(w.chip().memory.size(), '\xFF'));
    }

    // The window closes as the first piece is acknowledged, in the pause before the second.
    void closingTheWindowStopsItsWrite()
    {
        EepromWindow w;
        I2C_EEPROM &dialog = w.dialog();
        QObject::connect(&w.window->session->rcvClass->module(step_i2ceeprom), &LinkModule::received, &dialog,
                         [&dialog](const Report &r) {
                             if (r.startsWith("!D") && dialog.isVisible())
                                 dialog.reject();
                         });
        dialog.text_area->setPlainText(HexText(Pattern(0, 0x40)));
        w.fields("0", "40");
        dialog.WriteIn();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(w.window->session->rcvClass->flag(step_i2ceeprom).load(), 0);
        QCOMPARE(w.window->session->rcvClass->flag(step_i2c).load(), 1);
        QTest::qWait(50);
        QVERIFY(!dialog.write_job.running());
        QCOMPARE(w.chip().memory.left(0x10), Pattern(0, 0x10));
        QCOMPARE(w.chip().memory.mid(0x10), QByteArray(w.chip().memory.size() - 0x10, '\xFF'));
        QCOMPARE(w.prompts.texts(), QStringList());
    }

    // Closed while reading the second block of a 24C04: the window puts the bus back on the
    // page's address before it closes, and the page never hears that reply.
    void closingOnAnotherBlockRestoresTheAddress()
    {
        EepromWindow w;
        I2C_EEPROM &dialog = w.dialog();
        QObject::connect(&w.window->session->rcvClass->module(step_i2ceeprom), &LinkModule::received, &dialog,
                         [&dialog](const Report &r) {
                             if (r.startsWith("?D") && dialog.isVisible())
                                 dialog.reject();
                         });
        w.fields("100", "100");
        dialog.ReadOut();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(w.window->session->rcvClass->flag(step_i2ceeprom).load(), 0);
        QCOMPARE(w.sim.adapter().function<SimI2c>()->slave_address, 0x50);
        QVERIFY(!dialog.read_job.running());
        QTest::qWait(20);
        QCOMPARE(w.window->page<I2C>()->I2C_EEPROM(), &dialog); // the page did not open again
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
        ShowLinkNotices(link);
        HeldDevice device(sim.open(sim.enumerate(id.vendor_id, id.product_id).value(0), &error));
        link.setOutreport(&device);
        device.setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });
        sim.adapter().function<SimI2c>()->eeprom.memory.replace(0, 0x100, Pattern(0, 0x100));
        link.SendData(link.GetSend(QByteArray("?M IIC_NORMAL MSTM ADD7 CLK400 SAD50 PU1 \r\n")));
        QTRY_VERIFY(sim.adapter().function<SimI2c>()->isOpen());
        link.flag(step_i2ceeprom) = 1;
        EepromReadJob read;
        QObject::connect(&link.module(step_i2ceeprom), &LinkModule::received, &read, &EepromJob::DealData);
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
