// The EEPROM read and write jobs byte by byte on a scripted adapter: the chip table, the blocks of
// a read, the pieces of a write cut at the chip's pages, the device address of each block, the
// verify, the refusals, and which replies a job takes.

#include "fakedevice.h"
#include "link/rcvdata.h"
#include "engines/memory/eepromjob.h"
#include "pages/linknotices.h"
#include "promptrecorder.h"

#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

namespace {

struct Ending {
    bool ok;
    QString message;
};

// Both jobs on a link to a scripted adapter, hearing the EEPROM window's replies.
struct Jobs {
    PromptRecorder prompts;
    FakeDevice device;
    RcvData link{&device};
    EepromReadJob read;
    EepromWriteJob write;
    QList<Ending> endings;

    static constexpr const char *OpenLine = "?M IIC_NORMAL MSTM ADD7 CLK100 SAD50 PU1 \r\n";

    explicit Jobs(const eeprom::Chip &chip = eeprom::chips[eeprom::DefaultChip])
    {
        read.setChip(chip, OpenLine);
        write.setChip(chip, OpenLine);
        write.verify = false;
        ShowLinkNotices(link);
        link.StopReplyWatch();
        device.setInputHandler([this](const QByteArray &r) { link.SampleHandler(r); });
        link.flag(step_i2ceeprom) = 1;
        for (EepromJob *job : {static_cast<EepromJob *>(&read), static_cast<EepromJob *>(&write)}) {
            QObject::connect(&link.module(step_i2ceeprom), &LinkModule::received, job, &EepromJob::DealData);
            QObject::connect(job, &EepromJob::finished, [this](bool ok, const QString &message) {
                endings.append({ok, message});
            });
        }
    }
    QByteArray last() const { return device.sent.value(device.sent.size() - 1); }
    // A data report as the adapter sends it.
    void data(const QByteArray &bytes)
    {
        device.receive("?D 0 " + QByteArray::number(bytes.size(), 16) + " \r\n", bytes);
    }
};

// `count` bytes counting up from `first`.
QByteArray Ramp(int first, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

// Each request of a read: the count of its "?WR" and its address byte.
using Requests = QList<QPair<QByteArray, int>>;
// Each piece of a write: the count of its "?W" and its data phase with the check byte.
using Pieces = QList<QPair<QByteArray, QByteArray>>;

} // namespace

Q_DECLARE_METATYPE(Requests)
Q_DECLARE_METATYPE(Pieces)

class TestEepromJob : public QObject
{
    Q_OBJECT

private slots:
    void chipTableIsConsistent()
    {
        QCOMPARE(eeprom::CheckChips(), QString());
        QCOMPARE(eeprom::chips[eeprom::DefaultChip].name, "24C04");
    }

    // Each chip's pieces, device addresses and word addresses: `writes` lists each piece as
    // its device address, then the bytes of its data phase without the check byte.
    void eachChipIsAddressedAsItWants_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::newRow("24C01, 8-byte pages") << 0 << 0x7E << 2 << QList<QByteArray>{"50 7E 00 01"};
        QTest::newRow("24C02, 8-byte pages") << 1 << 0x06 << 4 << QList<QByteArray>{"50 06 00 01", "50 08 02 03"};
        QTest::newRow("24C04, the second block") << 2 << 0xFF << 2 << QList<QByteArray>{"50 FF 00", "51 00 01"};
        QTest::newRow("24C08, the last block") << 3 << 0x3FE << 2 << QList<QByteArray>{"53 FE 00 01"};
        QTest::newRow("24C16, blocks 6 and 7")
            << 4 << 0x6FF << 2 << QList<QByteArray>{"56 FF 00", "57 00 01"};
        QTest::newRow("24C32, two address bytes")
            << 5 << 0xF1E << 4 << QList<QByteArray>{"50 0F 1E 00 01", "50 0F 20 02 03"};
        QTest::newRow("24C512, 128-byte pages")
            << 9 << 0xFF7F << 2 << QList<QByteArray>{"50 FF 7F 00", "50 FF 80 01"};
        // A page of 64 bytes and its two address bytes take two chunks.
        QTest::newRow("24C256, a whole page") << 8 << 0x40 << 64
                                              << QList<QByteArray>{"50 00 40 " + Ramp(0, 46).toHex(' ').toUpper(),
                                                                   "50 " + Ramp(46, 18).toHex(' ').toUpper()};
    }
    void eachChipIsAddressedAsItWants()
    {
        QFETCH(int, chip);
        QFETCH(int, address);
        QFETCH(int, length);
        QFETCH(QList<QByteArray>, writes);
        Jobs j(eeprom::chips[chip]);
        QCOMPARE(j.write.start(&j.link, address, length, Ramp(0, length)), QString());
        int open = 0x50;
        QList<QByteArray> heard;
        // Answers each request as it goes out, until the job ends; notes each piece with the
        // device address the bus is open with.
        for (int handled = 0;;) {
            QTRY_VERIFY(j.device.sent.size() > handled || !j.endings.isEmpty());
            if (!j.endings.isEmpty())
                break;
            handled = j.device.sent.size();
            const Report last(j.last());
            const QByteArray line = last.textBytes();
            if (line.startsWith("?M")) {
                open = eeprom::BusAddress(line);
                j.device.receive("!M \r\n");
            } else if (line.startsWith("?W")) {
                j.device.receive("!W \r\n");
            } else {
                heard << (QByteArray::number(open, 16) + ' ' + last.data().toHex(' ').toUpper());
                j.device.receive("!D \r\n");
            }
        }
        QCOMPARE(heard, writes);
        QVERIFY(j.endings[0].ok);
        QCOMPARE(open, 0x50); // the page's address again
    }

    // The write read back: the same bytes end it well, another byte ends it with the address.
    void writeIsReadBackAndCompared_data()
    {
        QTest::addColumn<QByteArray>("back");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("as written") << QByteArray::fromHex("A1A2A3") << true << QString();
        QTest::newRow("wrapped") << QByteArray::fromHex("A1A2FF") << false
                                 << QStringLiteral("写入校验失败:地址0x22读出FF,应为A3!");
    }
    void writeIsReadBackAndCompared()
    {
        QFETCH(QByteArray, back);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        Jobs j;
        j.write.verify = true;
        QCOMPARE(j.write.start(&j.link, 0x20, 3, QByteArray::fromHex("A1A2A3")), QString());
        QTRY_COMPARE(j.last(), HidReport("?W 0 4 \r\n"));
        j.device.receive("!W \r\n");
        j.device.receive("!D \r\n");
        // After the write cycle: one block read from 0x20.
        QTRY_COMPARE(j.last(), HidReport("?WR 0 0 1 3 \r\n"));
        j.device.receive("!W \r\n");
        QCOMPARE(j.last(), HidReport("?D 0 1 \r\n", QByteArray::fromHex("2020")));
        j.device.receive("!D \r\n");
        j.data(back);
        QCOMPARE(j.endings.size(), 1);
        QCOMPARE(j.endings[0].ok, ok);
        QCOMPARE(j.endings[0].message, message);
        QCOMPARE(j.write.mismatch_at, ok ? -1 : 0x22);
    }

    // A read that ends on another block goes back to the page's address before it ends; a
    // refused reopen ends the job at once.
    void blockChipsReopenTheBus()
    {
        Jobs j(eeprom::chips[4]); // 24C16
        QCOMPARE(j.read.start(&j.link, 0x2F8, 0x10), QString());
        QCOMPARE(j.last(), HidReport("?M IIC_NORMAL MSTM ADD7 CLK100 SAD52 PU1 \r\n"));
        j.device.receive("!W \r\n"); // not what it waits for
        j.device.receive("!M \r\n");
        QCOMPARE(j.last(), HidReport("?WR 0 0 1 8 \r\n"));
        j.device.receive("!W \r\n");
        j.device.receive("!D \r\n");
        j.data(Ramp(0xF8, 8));
        QCOMPARE(j.last(), HidReport("?M IIC_NORMAL MSTM ADD7 CLK100 SAD53 PU1 \r\n"));
        j.device.receive("!M \r\n");
        j.device.receive("!W \r\n");
        j.device.receive("!D \r\n");
        j.data(Ramp(0, 8));
        QCOMPARE(j.last(), HidReport("?M IIC_NORMAL MSTM ADD7 CLK100 SAD50 PU1 \r\n"));
        QVERIFY(j.endings.isEmpty());
        j.device.receive("!M \r\n");
        QCOMPARE(j.endings.size(), 1);
        QVERIFY(j.endings[0].ok);
        QCOMPARE(j.read.data(), Ramp(0xF8, 8) + Ramp(0, 8));

        QCOMPARE(j.read.start(&j.link, 0x100, 1), QString());
        j.device.receive("!M PARAM_ERROR \r\n");
        QCOMPARE(j.endings.size(), 2);
        QVERIFY(!j.endings[1].ok);
        // Stopped while on another block: the page's address is sent back, and the job is over,
        // silently, once the adapter has it.
        QCOMPARE(j.read.start(&j.link, 0x100, 1), QString());
        j.device.receive("!M \r\n");
        QSignalSpy stopped(&j.read, &EepromJob::stopped);
        j.read.stop();
        QCOMPARE(j.last(), HidReport(Jobs::OpenLine));
        QVERIFY(j.read.running());
        j.device.receive("!M \r\n");
        QVERIFY(!j.read.running());
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(j.endings.size(), 2);
    }

    void readsInBlocks_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<Requests>("requests");
        QTest::newRow("0x20 from 0") << 0 << 0x20 << Requests{{"10", 0x00}, {"10", 0x10}};
        QTest::newRow("0x14 from 0") << 0 << 0x14 << Requests{{"10", 0x00}, {"4", 0x10}};
        QTest::newRow("up to the last address") << 0xF0 << 0x10 << Requests{{"10", 0xF0}};
        QTest::newRow("from an odd address") << 0x35 << 0x11 << Requests{{"10", 0x35}, {"1", 0x45}};
    }
    void readsInBlocks()
    {
        QFETCH(int, address);
        QFETCH(int, length);
        QFETCH(Requests, requests);
        Jobs j;
        QCOMPARE(j.read.start(&j.link, address, length), QString());
        for (const auto &request : requests) {
            QCOMPARE(j.last(), HidReport("?WR 0 0 1 " + request.first + " \r\n"));
            j.device.receive("!W \r\n");
            QCOMPARE(j.last(), HidReport("?D 0 1 \r\n", QByteArray(2, char(request.second))));
            j.device.receive("!D \r\n");
            QVERIFY(j.endings.isEmpty());
            j.data(Ramp(request.second, request.first.toInt(nullptr, 16)));
        }
        QCOMPARE(j.endings.size(), 1);
        QVERIFY(j.endings[0].ok);
        QCOMPARE(j.read.data(), Ramp(address, length));
    }

    void writesPagesWhole_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Pieces>("pieces");
        QTest::newRow("3 bytes padded to 5 at 0x10")
            << 0x10 << 5 << QByteArray::fromHex("112233") << Pieces{{"6", QByteArray::fromHex("10112233FFFF74")}};
        QTest::newRow("cut to the length")
            << 0x10 << 2 << QByteArray::fromHex("112233") << Pieces{{"3", QByteArray::fromHex("10112243")}};
        QTest::newRow("40 bytes from 0") << 0 << 40 << Ramp(0x80, 40)
                                         << Pieces{{"11", char(0x00) + Ramp(0x80, 16) + char(0x78)},
                                                   {"11", char(0x10) + Ramp(0x90, 16) + char(0x88)},
                                                   {"9", char(0x20) + Ramp(0xA0, 8) + char(0x3C)}};
        QTest::newRow("40 bytes from 0x08 keep to the pages")
            << 0x08 << 40 << Ramp(0x80, 40)
            << Pieces{{"9", char(0x08) + Ramp(0x80, 8) + char(0x24)},
                      {"11", char(0x10) + Ramp(0x88, 16) + char(0x08)},
                      {"11", char(0x20) + Ramp(0x98, 16) + char(0x18)}};
        QTest::newRow("two bytes across a page end")
            << 0x0F << 2 << QByteArray::fromHex("AABB")
            << Pieces{{"2", QByteArray::fromHex("0FAAB9")}, {"2", QByteArray::fromHex("10BBCB")}};
    }
    void writesPagesWhole()
    {
        QFETCH(int, address);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(Pieces, pieces);
        Jobs j;
        QCOMPARE(j.write.start(&j.link, address, length, data), QString());
        for (int i = 0; i < pieces.size(); ++i) {
            const auto &piece = pieces[i];
            // Nothing went out at once: each piece waits for the chip's last write cycle.
            QCOMPARE(j.device.sent.size(), 2 * i);
            QTRY_COMPARE(j.last(), HidReport("?W 0 " + piece.first + " \r\n"));
            j.device.receive("!W \r\n");
            QCOMPARE(j.last(), HidReport("?D 0 " + piece.first + " \r\n", piece.second));
            j.device.receive("!D \r\n");
        }
        QVERIFY(j.endings.isEmpty()); // the last write cycle has its time too
        QTRY_COMPARE(j.endings.size(), 1);
        QVERIFY(j.endings[0].ok);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("refusal");
        const QByteArray some = "\x11";
        QTest::newRow("read past the chip") << false << true << 0x1F0 << 0x11 << QByteArray()
                                            << QStringLiteral("地址+数据长度最大为512");
        QTest::newRow("read of nothing") << false << true << 0 << 0 << QByteArray()
                                         << QStringLiteral("读取的数据长度不能设置为0!");
        QTest::newRow("read, window not open")
            << false << false << 0 << 1 << QByteArray() << QStringLiteral("设备未打开!");
        QTest::newRow("write past the chip") << true << true << 0x1FF << 2 << some
                                             << QStringLiteral("地址+数据长度最大为512");
        QTest::newRow("write of length 0")
            << true << true << 0 << 0 << some << QStringLiteral("写入的数据长度不能设置为0!");
        QTest::newRow("write without data")
            << true << true << 0 << 1 << QByteArray() << QStringLiteral("待写入的数据为空!");
        QTest::newRow("write, window not open") << true << false << 0 << 1 << some << QStringLiteral("设备未打开!");
    }
    void refusals()
    {
        QFETCH(bool, write);
        QFETCH(bool, open);
        QFETCH(int, address);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(QString, refusal);
        Jobs j;
        j.link.flag(step_i2ceeprom) = open ? 1 : 0;
        const QString said =
            write ? j.write.start(&j.link, address, length, data) : j.read.start(&j.link, address, length);
        QCOMPARE(said, refusal);
        QTest::qWait(eeprom::chips[eeprom::DefaultChip].write_cycle_ms * 4);
        QVERIFY(j.device.sent.isEmpty());
        QVERIFY(!j.read.running() && !j.write.running());
    }

    // A read of 16 bytes from 0 hears these reports in turn ("timeout": the link's time-out).
    void readTakesOnlyItsOwnReplies_data()
    {
        QTest::addColumn<QList<QByteArray>>("heard");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        const QByteArray block = "?D 0 10 \r\n" + Ramp(0x40, 16);
        const QByteArray stale = "?D 0 10 \r\n" + QByteArray(16, '\xEE');
        QTest::newRow("data before its request's !D")
            << QList<QByteArray>{stale, "!W \r\n", stale, "!D \r\n", block} << true << QString();
        QTest::newRow("another request's error")
            << QList<QByteArray>{"!D SLAVE_NACK \r\n", "!W \r\n", "!D \r\n", block} << true << QString();
        QTest::newRow("its chunk refused")
            << QList<QByteArray>{"!W \r\n", "!D SLAVE_NACK \r\n", block} << false << QStringLiteral("从机无应答");
        QTest::newRow("a short block") << QList<QByteArray>{"!W \r\n", "!D \r\n", "?D 0 3 \r\n\x01\x02\x03", block}
                                       << false << QString();
        QTest::newRow("time-out") << QList<QByteArray>{"!W \r\n", "timeout", "!D \r\n", block} << false << QString();
        QTest::newRow("data with a keyword's letters")
            << QList<QByteArray>{"!W \r\n", "!D \r\n", "?D 0 10 \r\nSLAVE_NACK BUSY."} << true << QString();
    }
    void readTakesOnlyItsOwnReplies()
    {
        QFETCH(QList<QByteArray>, heard);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        Jobs j;
        j.read.start(&j.link, 0, 16);
        for (const QByteArray &report : heard) {
            if (report == "timeout")
                j.read.DealData(Report::overTime());
            else
                j.device.receive(report);
        }
        QCOMPARE(j.endings.size(), 1);
        QCOMPARE(j.endings[0].ok, ok);
        QCOMPARE(j.endings[0].message, message);
        if (ok)
            QCOMPARE(j.read.data(), heard.last().mid(10));
    }

    // The link watches requests, not the data report that follows a "!D".
    void dataThatNeverComeEndTheRead()
    {
        Jobs j;
        j.read.start(&j.link, 0, 16);
        j.device.receive("!W \r\n");
        j.device.receive("!D \r\n");
        QTRY_COMPARE_WITH_TIMEOUT(j.endings.size(), 1, eeprom::ReplyLimit * 2);
        QVERIFY(!j.endings[0].ok);
        QCOMPARE(j.endings[0].message, QStringLiteral("I2C_EEPROM模块接收数据超时!"));
    }

    // The adapter goes away (its flags cleared) while a write waits before a piece.
    void writeEndsWhenTheWindowLosesTheAdapter()
    {
        Jobs j;
        j.write.start(&j.link, 0, 2, "\x01\x02");
        j.link.flag(step_i2ceeprom) = 0;
        QTRY_COMPARE(j.endings.size(), 1);
        QVERIFY(!j.endings[0].ok);
        QCOMPARE(j.endings[0].message, QStringLiteral("设备未打开!"));
        QVERIFY(j.device.sent.isEmpty());
    }

    void stopEndsSilently()
    {
        Jobs j;
        j.write.start(&j.link, 0, 2, "\x01\x02");
        QTRY_COMPARE(j.device.sent.size(), 1);
        j.write.stop();
        j.device.receive("!W \r\n");
        QTest::qWait(eeprom::chips[eeprom::DefaultChip].write_cycle_ms * 4);
        QCOMPARE(j.device.sent.size(), 1);
        QVERIFY(j.endings.isEmpty());
    }
};

QTEST_MAIN(TestEepromJob)
#include "tst_eepromjob.moc"
