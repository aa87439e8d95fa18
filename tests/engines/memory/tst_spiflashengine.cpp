// The flash jobs on the simulated adapter's NOR flash, over the real link: the requests they
// send, what the flash holds afterwards, and how they end when the chip is protected, missing,
// slow or gives back other bytes than were written.

#include "fakedevice.h"
#include "link/protocol.h"
#include "engines/memory/spiflashengine.h"
#include "pages/linknotices.h"
#include "promptrecorder.h"
#include "sim/simadapter.h"
#include "sim/simspi.h"

#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_spiflash{"spiflash"};

using namespace spiflash;
using std::chrono::milliseconds;

namespace {
// The engine on a link whose device is the simulated adapter with its SPI bus open as master.
// The adapter's reports wait in a queue and reach the link one at a time, a millisecond apart,
// as on a full-speed link; the chip's busy times pass on that clock.
struct Bench {
    PromptRecorder prompts;
    SimManualClock clock;
    QList<QByteArray> pending;
    SimAdapter sim{SimAdapter::Model::Orvel, [this](const QByteArray &r) { pending.append(r); }};
    FakeDevice device;
    RcvData link{&device};
    SpiFlashEngine engine;
    QStringList hints;
    QStringList messages;
    QList<QByteArray> shown;
    QList<bool> ends;

    Bench()
    {
        sim.setClock(clock);
        sim.handle(HidReport("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n"));
        pending.clear();
        ShowLinkNotices(link);
        link.StopReplyWatch();
        device.setInputHandler([this](const QByteArray &r) { link.SampleHandler(r); });
        device.on_send = [this](const QByteArray &r) { sim.handle(r); };
        link.flag(step_spiflash) = 1;
        engine.rcvClass = &link;
        engine.setClock([this] { return qint64(clock.now().count() / 1000000); });
        QObject::connect(&link.module(step_spiflash), &LinkModule::received, &engine, &SpiFlashEngine::DealData);
        QObject::connect(&engine, &SpiFlashEngine::hint, [this](const QString &t) { hints << t; });
        QObject::connect(&engine, &SpiFlashEngine::message, [this](const QString &t) { messages << t; });
        QObject::connect(&engine, &SpiFlashEngine::dataShown, [this](const QByteArray &b) { shown << b; });
        QObject::connect(&engine, &SpiFlashEngine::finished, [this](bool ok) { ends << ok; });
    }
    SimNorFlash &flash() { return sim.function<SimSpi>()->flash; }

    // Delivers up to `count` of the adapter's reports.
    void deliver(int count = std::numeric_limits<int>::max())
    {
        for (; count > 0 && !pending.isEmpty(); --count) {
            clock.advance(milliseconds(1));
            device.receiveRaw(pending.takeFirst());
        }
    }
    // Runs the job to its end; true when it succeeded.
    bool run()
    {
        deliver();
        return engine.select_step == SpiFlashEngine::Idle && ends.size() == 1 && ends.first();
    }
    // The SPI bytes of every transaction, in order: the chunks after each header, joined.
    QList<QByteArray> transactions() const
    {
        QList<QByteArray> list;
        for (const QByteArray &r : device.sent) {
            if (r.mid(1, 2) == "?W")
                list << QByteArray();
            else if (r.mid(1, 2) == "?D" && !list.isEmpty())
                list.last() += Report(r).data();
        }
        return list;
    }
    // The first byte of each transaction.
    QByteArray opcodes() const
    {
        QByteArray codes;
        for (const QByteArray &t : transactions())
            codes += t.left(1);
        return codes;
    }
    QList<QByteArray> lines() const { return device.lines(); }
    // The lines that begin with `start`.
    QList<QByteArray> lines(const char *start) const
    {
        QList<QByteArray> found;
        for (const QByteArray &l : device.lines()) {
            if (l.startsWith(start))
                found << l;
        }
        return found;
    }
};

QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + (i >> 8)) & 0xFF);
    return bytes;
}
} // namespace

class TestSpiFlashEngine : public QObject
{
    Q_OBJECT
private slots:
    void longReadIsSplitIntoRequests()
    {
        Bench b;
        b.flash().memory().replace(0x100000, 0x60000, Pattern(0x60000));
        QCOMPARE(b.engine.ReadOut(0x100000, 0x60000), QString());
        QVERIFY(b.run());
        QCOMPARE(b.shown.value(0), Pattern(0x60000));
        QCOMPARE(b.lines("?WR"), (QList<QByteArray>{"?WR 0 0 1 3 \r\n", "?WR 0 0 4 50000 \r\n",
                                                    "?WR 0 0 4 10000 \r\n"}));
        QCOMPARE(b.transactions(), (QList<QByteArray>{QByteArray::fromHex("9f"), QByteArray::fromHex("03100000"),
                                                      QByteArray::fromHex("03150000")}));
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读数据完成"));
    }

    void shortReadShowsItsProgress()
    {
        Bench b;
        QCOMPARE(b.engine.ReadOut(0x200, 0x40), QString());
        QVERIFY(b.run());
        QCOMPARE(b.lines(),
                 (QList<QByteArray>{"?WR 0 0 1 3 \r\n", "?D 0 1 \r\n", "?WR 0 0 4 40 \r\n", "?D 0 4 \r\n"}));
        QCOMPARE(b.hints,
                 (QStringList{"提示:读取数据中", "提示:已读数据34/40", "提示:已读数据40/40", "提示:读数据完成"}));
    }

    void readRefusals_data()
    {
        QTest::addColumn<qint64>("address");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("length 0") << qint64(0) << qint64(0) << "读取的数据长度不能设置为0!";
        QTest::newRow("beyond 16M") << qint64(0xFFFFFF) << qint64(2) << "地址+数据长度最大为16M";
        QTest::newRow("beyond the chip") << qint64(0x7FFFFF) << qint64(2) << "地址+数据长度超出芯片容量8MB!";
    }
    void readRefusals()
    {
        QFETCH(qint64, address);
        QFETCH(qint64, length);
        QFETCH(QString, refusal);
        Bench b;
        QCOMPARE(b.engine.ReadID(), QString());
        QVERIFY(b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读ID成功"));
        QCOMPARE(b.engine.id, QByteArray::fromHex("C22017"));
        const int sent = b.device.sent.size();
        QCOMPARE(b.engine.ReadOut(address, length), refusal);
        QCOMPARE(b.device.sent.size(), sent);
    }

    // A write erases whole units, so whatever else the units held is read first and written
    // back: the rest of the flash is as it was, whatever the alignment.
    void writeLeavesEverythingElseAsItWas_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("size");
        QTest::newRow("AA BB at 0x123") << 0x123 << 2;
        QTest::newRow("0x1200 at 0xF00") << 0xF00 << 0x1200;
        QTest::newRow("40000 at 0xF000") << 0xF000 << 40000;
        QTest::newRow("a 64K block") << 0x10000 << 0x10000;
    }
    void writeLeavesEverythingElseAsItWas()
    {
        QFETCH(int, address);
        QFETCH(int, size);
        Bench b;
        const QByteArray before = Pattern(0x40000);
        b.flash().memory().replace(0, before.size(), before);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(0xA0 + i % 17);
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, address, data, false), QString());
        QVERIFY(b.run());
        QByteArray expected = before;
        expected.replace(address, size, data);
        QCOMPARE(b.flash().memory().left(before.size()), expected);
        QCOMPARE(b.hints.last(), QStringLiteral("提示:数据烧写完成"));
        QVERIFY(!b.flash().write_enable);
    }

    // On an erased chip the write of AA BB at 0x123 is one sector erase and one page program
    // of the page from 0x100.
    void writeOnAnErasedChip()
    {
        Bench b;
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, 0x123, "\xAA\xBB", false), QString());
        QVERIFY(b.run());
        QList<QByteArray> commands;
        for (const QByteArray &t : b.transactions()) {
            if (t.startsWith('\x20') || t.startsWith('\x02'))
                commands << t;
        }
        QCOMPARE(commands,
                 (QList<QByteArray>{QByteArray::fromHex("20000000"),
                                    QByteArray::fromHex("02000100") + QByteArray(0x23, '\xFF') + "\xAA\xBB"}));
        QVERIFY(b.lines().contains("?W 0 29 \r\n"));
        QCOMPARE(b.flash().memory().mid(0x122, 4), QByteArray::fromHex("FFAABBFF"));
    }

    void stopDuringAReadThenANewReadGetsOnlyItsOwnData()
    {
        Bench b;
        b.flash().memory().replace(0, 0x4000, Pattern(0x4000));
        QCOMPARE(b.engine.ReadOut(0, 0x3000), QString());
        b.deliver(20);
        b.engine.Stop();
        QCOMPARE(b.engine.select_step, SpiFlashEngine::Idle);
        QCOMPARE(b.hints.last(), QStringLiteral("提示:"));
        QVERIFY(b.pending.size() > 100); // the first read's data still on their way
        QCOMPARE(b.engine.ReadOut(0x3F00, 0x100), QString());
        b.ends.clear();
        QVERIFY(b.run());
        QCOMPARE(b.engine.savedata, Pattern(0x4000).mid(0x3F00, 0x100));
        QVERIFY(b.messages.isEmpty());
    }

    void burnWritesIndexAndFilesAndVerifies()
    {
        Bench b;
        b.flash().memory().replace(0, 0x10000, Pattern(0x10000));
        FlashImage image;
        image.data_start = 1024;
        quint32 at = 1024;
        for (int size : {100, 3000, 600}) {
            image.records << IndexRecord(at, quint32(size), QString("f%1.bin").arg(size));
            at += quint32(size);
        }
        image.data = Pattern(3700).mid(0, 3700);
        std::reverse(image.data.begin(), image.data.end());
        QCOMPARE(b.engine.Burn(image, true), QString());
        QVERIFY(b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读校验成功"));
        QVERIFY(b.hints.contains("提示:索引烧写中"));
        QCOMPARE(b.flash().memory().left(1024), image.IndexArea());
        QCOMPARE(b.flash().memory().mid(1024, 3700), image.data);
        QCOMPARE(b.flash().memory().mid(1024 + 3700, 0x10000 - 4724), Pattern(0x10000).mid(4724)); // kept
        QCOMPARE(b.shown.value(0), image.data);
        // One request per record; then the index, the data and the kept tail read back.
        QVERIFY(b.transactions().contains(QByteArray::fromHex("02000040") + image.records[1]));
        QCOMPARE(b.lines("?WR 0 0 4").last(), QByteArray("?WR 0 0 4 2000 \r\n")); // two sectors
        QCOMPARE(b.transactions().last(), QByteArray::fromHex("03000000"));
    }

    void burnOfEmptyFilesWritesOnlyTheIndex()
    {
        Bench b;
        FlashImage image;
        image.records << IndexRecord(1024, 0, "empty.bin");
        QCOMPARE(b.engine.Burn(image, true), QString());
        QVERIFY(b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读校验成功"));
        QCOMPARE(b.flash().memory().left(1024), image.IndexArea());
        // The rest of the sector is kept (erased, so nothing is written back); the index is verified.
        QCOMPARE(b.lines("?WR 0 0 4"), (QList<QByteArray>{"?WR 0 0 4 c00 \r\n", "?WR 0 0 4 400 \r\n"}));
        QVERIFY(b.shown.isEmpty());
    }

    void writeAtAnAddressVerifiesFromItsPage()
    {
        Bench b;
        const QByteArray data = Pattern(300);
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteAtJob, 0x10080, data, true), QString());
        QVERIFY(b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读校验成功"));
        QVERIFY(b.lines().contains("?WR 0 0 4 1ac \r\n"));
        // A full page goes out in six chunks: opcode, address and 44 bytes, four of 48, then 20.
        const QList<QByteArray> lines = b.lines();
        const int page = lines.indexOf("?W 0 104 \r\n");
        QVERIFY(page >= 0);
        QCOMPARE(lines.mid(page + 1, 6), (QList<QByteArray>{"?D 0 30 \r\n", "?D 0 30 \r\n", "?D 0 30 \r\n",
                                                            "?D 0 30 \r\n", "?D 0 30 \r\n", "?D 0 14 \r\n"}));
        QVERIFY(b.transactions().contains(QByteArray::fromHex("03010000")));
        QCOMPARE(b.shown, QList<QByteArray>{data});
        QCOMPARE(b.flash().memory().mid(0x10080, 300), data);
    }

    // Everything a job wrote is read back: its data, a burn's index, and the bytes kept from the
    // erased units, which are read back even when the user asked for no verify. A cell that does
    // not program in any of them fails the job.
    void verifyMismatchFails_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<int>("weak_byte");
        QTest::newRow("data") << int(SpiFlashEngine::WriteAtJob) << true << 0x10100;
        QTest::newRow("kept byte, write at") << int(SpiFlashEngine::WriteAtJob) << false << 0x10300;
        QTest::newRow("kept byte, write") << int(SpiFlashEngine::WriteJob) << false << 0x10010;
        QTest::newRow("index record") << int(SpiFlashEngine::BurnJob) << true << 0x48;
        QTest::newRow("kept tail, burn") << int(SpiFlashEngine::BurnJob) << false << 0x800;
    }
    void verifyMismatchFails()
    {
        QFETCH(int, job);
        QFETCH(bool, verify);
        QFETCH(int, weak_byte);
        Bench b;
        b.flash().memory().replace(0, 0x20000, Pattern(0x20000));
        b.flash().weak_byte = weak_byte;
        FlashImage image;
        image.data_start = 1024;
        image.records << IndexRecord(1024, 100, "a.bin") << IndexRecord(1124, 200, "b.bin");
        image.data = QByteArray(300, '\x5A');
        QCOMPARE(job == SpiFlashEngine::BurnJob
                     ? b.engine.Burn(image, verify)
                     : b.engine.Write(SpiFlashEngine::Job(job), 0x10080, QByteArray(300, '\x5A'), verify),
                 QString());
        QVERIFY(!b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读校验失败"));
        QVERIFY(b.shown.isEmpty());
        QVERIFY(b.messages.isEmpty());
    }

    // A write of a whole sector keeps nothing, and without a verify reads nothing at all.
    void writeWithoutKeptBytesReadsNothingBack()
    {
        Bench b;
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, 0x1000, Pattern(0x1000), false), QString());
        QVERIFY(b.run());
        QCOMPARE(b.opcodes().count('\x03'), 0);
        QCOMPARE(b.hints.last(), QStringLiteral("提示:数据烧写完成"));
    }

    // "结束指令" once an erase is out: the step under way ends, the bytes kept from the erased
    // units are written back and read back, and the job ends as stopped. Every neighbour is as
    // it was; of the written range only what was programmed before the stop differs.
    void stopAfterTheEraseKeepsEveryNeighbour_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("opcode"); // stop right after this command ...
        QTest::addColumn<int>("count");  // ... has gone out this many times
        QTest::newRow("2 bytes at 0x123, after the erase") << int(SpiFlashEngine::WriteJob) << 0x123 << 2 << 0x20 << 1;
        QTest::newRow("0x1200 at 0xF00, after the first erase")
            << int(SpiFlashEngine::WriteAtJob) << 0xF00 << 0x1200 << 0x20 << 1;
        QTest::newRow("0x1200 at 0xF00, after the second erase")
            << int(SpiFlashEngine::WriteAtJob) << 0xF00 << 0x1200 << 0x20 << 2;
        QTest::newRow("0x1200 at 0xF00, in the kept pages")
            << int(SpiFlashEngine::WriteAtJob) << 0xF00 << 0x1200 << 0x02 << 3;
        QTest::newRow("0x1200 at 0xF00, in the data") << int(SpiFlashEngine::WriteAtJob) << 0xF00 << 0x1200 << 0x02
                                                     << 20;
        QTest::newRow("burn, in the index") << int(SpiFlashEngine::BurnJob) << 0 << 3000 << 0x02 << 1;
        QTest::newRow("burn, in the data") << int(SpiFlashEngine::BurnJob) << 0 << 3000 << 0x02 << 4;
    }
    void stopAfterTheEraseKeepsEveryNeighbour()
    {
        QFETCH(int, job);
        QFETCH(int, address);
        QFETCH(int, size);
        QFETCH(int, opcode);
        QFETCH(int, count);
        Bench b;
        const QByteArray before = Pattern(0x20000);
        b.flash().memory().replace(0, before.size(), before);
        const QByteArray data(size, '\x3C');
        FlashImage image;
        image.data_start = 1024;
        image.records << IndexRecord(1024, quint32(size), "a.bin");
        image.data = data;
        QCOMPARE(job == SpiFlashEngine::BurnJob ? b.engine.Burn(image, true)
                                                : b.engine.Write(SpiFlashEngine::Job(job), address, data, true),
                 QString());
        if (job == SpiFlashEngine::BurnJob)
            address = 1024;
        while (b.opcodes().count(char(opcode)) < count)
            b.deliver(1);
        b.engine.Stop();
        QCOMPARE(b.hints.last(), QStringLiteral("提示:已停止,正在写回擦除区内原有数据"));
        b.engine.Stop(); // changes nothing while the bytes are written back
        QVERIFY(b.engine.restoring());
        b.deliver();
        QCOMPARE(b.engine.select_step, SpiFlashEngine::Idle);
        QCOMPARE(b.ends, QList<bool>{false});
        QCOMPARE(b.hints.last(), QStringLiteral("提示:已停止,擦除区内原有数据已写回"));
        QVERIFY(!b.flash().write_enable);
        // Outside the written range (and a burn's index area) the flash is as before.
        const int first = job == SpiFlashEngine::BurnJob ? 0 : address;
        const QByteArray after = b.flash().memory().left(before.size());
        QCOMPARE(after.left(first), before.left(first));
        QCOMPARE(after.mid(address + size), before.mid(address + size));
        // Inside it, each byte is erased, holds the new data or was not reached.
        for (int i = address; i < address + size; ++i)
            QVERIFY(after[i] == '\xFF' || after[i] == '\x3C' || after[i] == before[i]);
        // The kept bytes were read back after they were written back.
        QCOMPARE(b.transactions().last().left(1), QByteArray("\x03"));
    }

    void missingChipIsNotRead()
    {
        Bench b;
        b.flash().presence = SimNorFlash::Presence::MissingHigh;
        QCOMPARE(b.engine.ReadOut(0, 0x100), QString());
        QVERIFY(!b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:未检测到flash芯片"));
        QCOMPARE(b.messages, QStringList{"未检测到flash芯片(ID FFFFFF),不能读出,请检查连接!"});
        QVERIFY(b.shown.isEmpty());
        QVERIFY(!b.opcodes().contains('\x03'));
    }

    // A status read follows only the job's first write enable; later ones are followed by
    // their command at once.
    void onlyTheFirstWriteEnableIsChecked()
    {
        Bench b;
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, 0x1000, Pattern(0x300), false), QString());
        QVERIFY(b.run());
        const QByteArray codes = b.opcodes();
        QCOMPARE(codes.count(QByteArray::fromHex("0605")), 1);
        QCOMPARE(codes.count(QByteArray::fromHex("0602")), 3);
        QCOMPARE(b.flash().memory().mid(0x1000, 0x300), Pattern(0x300));
    }

    // A chip that ignores erases and programs, or no chip at all: the job ends failed, never
    // with its success hint, and a missing chip is refused before anything is erased.
    void unusableChips_data()
    {
        QTest::addColumn<int>("chip"); // 0 protected, 1 missing (MISO high), 2 missing (MISO low)
        QTest::addColumn<bool>("erase");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QByteArray>("opcodes");
        QTest::newRow("protected, erase")
            << 0 << true << "提示:芯片未执行擦除或写入(写保护?),操作失败" << QByteArray::fromHex("9f0506052005");
        QTest::newRow("protected, write")
            << 0 << false << "提示:芯片未执行擦除或写入(写保护?),操作失败" << QByteArray::fromHex("9f03030506052005");
        QTest::newRow("missing high, erase") << 1 << true << "提示:未检测到flash芯片" << QByteArray::fromHex("9f059f");
        QTest::newRow("missing low, write") << 2 << false << "提示:未检测到flash芯片" << QByteArray::fromHex("9f");
    }
    void unusableChips()
    {
        QFETCH(int, chip);
        QFETCH(bool, erase);
        QFETCH(QString, hint);
        QFETCH(QByteArray, opcodes);
        Bench b;
        b.flash().memory().replace(0, 0x2000, Pattern(0x2000));
        b.flash().protect = chip == 0;
        b.flash().presence = chip == 1   ? SimNorFlash::Presence::MissingHigh
                             : chip == 2 ? SimNorFlash::Presence::MissingLow
                                         : SimNorFlash::Presence::Present;
        const QString refusal = erase ? b.engine.Erase(SpiFlashEngine::SectorEraseJob, 0x1000)
                                      : b.engine.Write(SpiFlashEngine::WriteJob, 0x1010, "\x11\x22", false);
        QCOMPARE(refusal, QString());
        QVERIFY(!b.run());
        QCOMPARE(b.ends, QList<bool>{false});
        QCOMPARE(b.hints.last(), hint);
        QVERIFY(!b.hints.contains("提示:擦除成功") && !b.hints.contains("提示:数据烧写完成"));
        QCOMPARE(b.opcodes(), opcodes);
        QCOMPARE(b.messages.size(), chip == 0 ? 0 : 1);
        QCOMPARE(b.flash().memory().left(0x2000), Pattern(0x2000));
    }

    void missingChipIsNotIdentified()
    {
        Bench b;
        b.flash().presence = SimNorFlash::Presence::MissingHigh;
        QCOMPARE(b.engine.ReadID(), QString());
        QVERIFY(!b.run());
        QCOMPARE(b.hints.last(), QStringLiteral("提示:未检测到flash芯片"));
        QCOMPARE(b.engine.id, QByteArray::fromHex("FFFFFF"));
    }

    void chipSizeLimitsWrites()
    {
        Bench b;
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, 0x7FFFFF, "\x11\x22", false), QString());
        QVERIFY(!b.run());
        QCOMPARE(b.messages, QStringList{"地址+数据长度超出芯片容量8MB!"});
        QCOMPARE(b.opcodes(), QByteArray::fromHex("9f"));
        // Known from now on: refused before anything is sent.
        QCOMPARE(b.engine.Erase(SpiFlashEngine::SectorEraseJob, 0x800000),
                 QStringLiteral("地址+数据长度超出芯片容量8MB!"));
    }

    void singleErases_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("chip") << int(SpiFlashEngine::ChipEraseJob) << "提示:全片擦除中" << QByteArray::fromHex("60");
        QTest::newRow("block") << int(SpiFlashEngine::BlockEraseJob) << "提示:块擦除中"
                               << QByteArray::fromHex("d8012345");
        QTest::newRow("sector") << int(SpiFlashEngine::SectorEraseJob) << "提示:扇区擦除中"
                                << QByteArray::fromHex("20012345");
    }
    void singleErases()
    {
        QFETCH(int, job);
        QFETCH(QString, running);
        QFETCH(QByteArray, command);
        Bench b;
        b.flash().memory().replace(0, 0x30000, Pattern(0x30000));
        QCOMPARE(b.engine.Erase(SpiFlashEngine::Job(job), 0x12345), QString());
        QVERIFY(b.run());
        QVERIFY(b.hints.contains(running));
        QCOMPARE(b.hints.last(), QStringLiteral("提示:擦除成功"));
        QVERIFY(b.transactions().contains(command));
        const int size = job == SpiFlashEngine::ChipEraseJob    ? 0x30000
                         : job == SpiFlashEngine::BlockEraseJob ? 0x10000
                                                                : 0x1000;
        const int start = job == SpiFlashEngine::ChipEraseJob ? 0 : 0x12345 / size * size;
        QByteArray expected = Pattern(0x30000);
        expected.replace(start, size, QByteArray(size, '\xFF'));
        QCOMPARE(b.flash().memory().left(0x30000), expected);
    }

    // The status before a step: busy is polled again, ready without the latch gets a write
    // enable, ready with the latch lets the step go out at once.
    void statusBeforeTheStep_data()
    {
        QTest::addColumn<quint8>("status");
        QTest::addColumn<QByteArray>("after_identification");
        QTest::newRow("00") << quint8(0x00) << QByteArray::fromHex("05060520");
        QTest::newRow("02") << quint8(0x02) << QByteArray::fromHex("0520");
        QTest::newRow("03") << quint8(0x03) << QByteArray::fromHex("0520");
    }
    void statusBeforeTheStep()
    {
        QFETCH(quint8, status);
        QFETCH(QByteArray, after_identification);
        Bench b;
        if (status & 0x01) { // a sector erase under way, then the latch set again
            b.flash().transaction(QByteArray::fromHex("06"), 0);
            b.flash().transaction(QByteArray::fromHex("20004000"), 0);
        }
        b.flash().write_enable = status & 0x02;
        QCOMPARE(b.flash().status(), status);
        QCOMPARE(b.engine.Erase(SpiFlashEngine::SectorEraseJob, 0), QString());
        QVERIFY(b.run());
        const QByteArray codes = b.opcodes();
        const QByteArray after = codes.mid(codes.lastIndexOf('\x9F') + 1);
        QCOMPARE(after.left(after_identification.size()), after_identification);
        // Then status polls until the erase is done.
        const QByteArray polls = after.mid(after_identification.size());
        QVERIFY(!polls.isEmpty() && polls.count('\x05') == polls.size());
        if (status & 0x01)
            QVERIFY(codes.count('\x05') > 5); // waited for the chip before identifying it
    }

    // Replies from a scripted chip: the identification C2 20 17 and then always `status`.
    // Every wait for the chip ends within its limit.
    void waitsForTheChipEnd_data()
    {
        QTest::addColumn<quint8>("status");
        QTest::addColumn<QString>("hint");
        QTest::newRow("busy for ever") << quint8(0x01) << "提示:芯片一直忙,操作超时失败";
        QTest::newRow("latch never set") << quint8(0x00) << "提示:写使能未生效,操作失败";
    }
    void waitsForTheChipEnd()
    {
        QFETCH(quint8, status);
        QFETCH(QString, hint);
        Bench b;
        int read_count = 0;
        b.device.on_send = [&](const QByteArray &r) {
            const QList<QByteArray> fields = Report(r).textBytes().split(' ');
            if (fields[0] == "?W" || fields[0] == "?WR") {
                read_count = fields[0] == "?WR" ? fields[4].toInt(nullptr, 16) : 0;
                b.pending << HidReport("!W \r\n");
                return;
            }
            b.pending << HidReport("!D \r\n");
            if (read_count == 3)
                b.pending << HidReport("?D 0 3 \r\n", QByteArray::fromHex("C22017"));
            else if (read_count == 1)
                b.pending << HidReport("?D 0 1 \r\n", QByteArray(1, char(status)));
        };
        QCOMPARE(b.engine.Write(SpiFlashEngine::WriteJob, 0x1000, QByteArray(0x1000, 'w'), false), QString());
        const qint64 started = b.engine.now();
        QVERIFY(!b.run());
        QCOMPARE(b.hints.last(), hint);
        const qint64 waited = b.engine.now() - started;
        QVERIFY(waited > 1000 && waited < 10000);
    }

    // After a read stopped mid-way the adapter still sends its data; the next job's reply comes
    // after them, past the link's watch. The job waits for it and gets its own data.
    void lateReplyAfterATimeOutContinuesTheJob()
    {
        Bench b;
        b.flash().memory().replace(0, 0x4000, Pattern(0x4000));
        QCOMPARE(b.engine.ReadOut(0, 0x3000), QString());
        b.deliver(3);
        b.engine.Stop();
        QCOMPARE(b.engine.ReadOut(0x100, 0x10), QString());
        b.engine.DealData(Report::overTime());
        QCOMPARE(b.engine.select_step, SpiFlashEngine::ReadJob);
        b.ends.clear();
        QVERIFY(b.run());
        QCOMPARE(b.engine.savedata, Pattern(0x4000).mid(0x100, 0x10));
    }

    void errorKeywordEndsTheJob()
    {
        Bench b;
        QCOMPARE(b.engine.ReadOut(0, 0x100), QString());
        b.pending = {HidReport("!W PARAM_ERROR \r\n")};
        b.deliver();
        QCOMPARE(b.engine.select_step, SpiFlashEngine::Idle);
        QCOMPARE(b.messages.size(), 1);
        QCOMPARE(b.hints.last(), QStringLiteral("提示:"));
    }

    void shortReportInTheMiddleEndsTheRead()
    {
        Bench b;
        QCOMPARE(b.engine.ReadOut(0, 0x100), QString());
        b.deliver(5); // the identification's "!W", "!D" and data, the read's "!W", "!D"
        b.pending = {HidReport("?D 0 34 \r\n", QByteArray(52, 'a')), HidReport("?D 0 10 \r\n", QByteArray(16, 'b'))};
        b.deliver();
        QCOMPARE(b.messages, QStringList{"读校验失败,数据长度不匹配!"});
        QCOMPARE(b.hints.last(), QStringLiteral("提示:读校验失败"));
        QCOMPARE(b.ends, QList<bool>{false});
    }

    void stopDuringAChipEraseIsIdleAtOnce()
    {
        Bench b;
        QCOMPARE(b.engine.Erase(SpiFlashEngine::ChipEraseJob, 0), QString());
        b.deliver(40);
        const int sent = b.device.sent.size();
        b.engine.Stop();
        b.deliver();
        QCOMPARE(b.engine.select_step, SpiFlashEngine::Idle);
        QCOMPARE(b.device.sent.size(), sent);
        QCOMPARE(b.ends, QList<bool>{false});
        b.engine.Stop(); // idle: nothing more
        QCOMPARE(b.ends.size(), 1);
    }
};

QTEST_MAIN(TestSpiFlashEngine)
#include "tst_spiflashengine.moc"
