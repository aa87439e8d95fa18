// The CAN bootloader programmer window on a scripted adapter: the bytes it sends, the records it
// takes as answers, its limits on waiting, the chip read's queue, and closing mid-job.

#include "canbootfixture.h"
#include "fakedevice.h"
#include "link/rcvdata.h"
#include "pages/linknotices.h"
#include "programmers/bootloader/can_boot.h"
#include "engines/bootloader/canboottransport.h"
#include "engines/bootloader/targetimage.h"
#include "promptrecorder.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_canboot{"canboot"};

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QByteArray Ack(1, char(0x79));

// The dialog on a link to a fake adapter, with chip TVK-C32 (PacketSize 128) and an image of
// `size` bytes at 0x08000000 loaded.
struct Fixture {
    Workdir dir;
    PromptRecorder prompts;
    FakeDevice device;
    RcvData link{&device};
    CAN_BOOT dialog{nullptr, step_canboot};
    QByteArray image;

    explicit Fixture(int size = 300)
    {
        ShowLinkNotices(link);
        link.StopReplyWatch();
        device.setInputHandler([this](const QByteArray &r) { link.SampleHandler(r); });
        QObject::connect(&link.module(step_canboot), &LinkModule::received, &dialog, &BusDialog::DealData);
        dialog.rcvClass = &link;
        link.flag(step_canboot) = 1;
        dialog.CAN_Prefix = hex("00000023010000");
        CopyCanProducts(dir);
        dialog.ChooseChip();
        dialog.chip_box->setCurrentText(QStringLiteral("TVK-C32"));
        for (int i = 0; i < size; ++i)
            image.append(char(i * 7));
        WriteFile(dir.filePath(QStringLiteral("image.hex")), HexText(0x08000000, image));
        prompts.file_names.enqueue(dir.filePath(QStringLiteral("image.hex")));
        dialog.ChooseHex();
        device.sent.clear();
        prompts.clear();
    }

    QString status() const { return dialog.status_label->text(); }
    QByteArray lastLine() const { return device.lines().value(device.lines().size() - 1); }
    // The record of the last "?D" sent, without its check byte.
    QByteArray lastRecord() const
    {
        const QByteArray report = device.sent.last();
        const int end = report.indexOf("\r\n");
        const int count = report.mid(6, end - 6).trimmed().toInt(nullptr, 16);
        return report.mid(end + 2, count);
    }
    void node(const QByteArray &data, int result = 0) { device.receive("?D 0 13 \r\n", CanRecord(1, data, result)); }
    // The adapter's report that it has sent the last record.
    void echo()
    {
        const QByteArray r = lastRecord();
        device.receive("?D 0 13 \r\n", CanRecord(0, r.mid(8, quint8(r[7]))));
    }
    // The adapter takes the frame announced last and echoes each record it is given; then the
    // node answers.
    void exchange(const QByteArray &answer = Ack)
    {
        device.receive("!W \r\n");
        int sent;
        do {
            sent = device.sent.size();
            device.receive("!D \r\n");
            echo();
        } while (device.sent.size() > sent);
        node(answer);
    }
};

} // namespace

class TestCanBoot : public QObject
{
    Q_OBJECT

private slots:
    void startRecord()
    {
        Fixture f;
        f.dialog.StartBoot();
        QCOMPARE(f.device.lines(), QList<QByteArray>{"?W 0 c \r\n"});
        QCOMPARE(f.status(), QStringLiteral("提示:正在启动中"));
        f.device.receive("!W \r\n");
        QCOMPARE(f.lastLine(), QByteArray("?D 0 c \r\n"));
        QCOMPARE(f.device.sent.last().mid(10, 13), hex("000000230100000"
                                                       "13F00000064"));
        f.device.receive("!D \r\n");
        f.echo();
        QCOMPARE(f.status(), QStringLiteral("提示:正在启动中"));
        f.node(Ack);
        QCOMPARE(f.status(), QStringLiteral("提示:启动成功!"));
        QCOMPARE(f.device.sent.size(), 2);
    }

    // A refused start is written once more: its first frame may only have ended a frame that a
    // failed or stopped job left unfinished at the node. Each row's answer is given to both.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("countField");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        QTest::newRow("0x79") << Ack << QByteArray("13") << 0 << QStringLiteral("提示:启动成功!");
        QTest::newRow("0x1F") << hex("1F") << QByteArray("13") << 0 << QStringLiteral("提示:启动失败");
        QTest::newRow("4 bytes: ACK with data")
            << hex("01020304") << QByteArray("13") << 0 << QStringLiteral("提示:启动成功!");
        QTest::newRow("0x79 received failed") << Ack << QByteArray("13") << 1 << QStringLiteral("提示:启动失败");
        QTest::newRow("count 18") << Ack << QByteArray("12") << 0 << QStringLiteral("提示:启动失败");
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, countField);
        QFETCH(int, result);
        QFETCH(QString, status);
        Fixture f;
        f.dialog.StartBoot();
        for (int round = 0; round < 2 && f.status() == QStringLiteral("提示:正在启动中"); ++round) {
            QTRY_COMPARE(f.device.lines().size(), 1 + 2 * round);
            QCOMPARE(f.lastLine(), QByteArray("?W 0 c \r\n"));
            f.device.receive("!W \r\n");
            f.echo();
            f.device.receive("?D 0 " + countField + " \r\n", CanRecord(1, answer, result));
        }
        QCOMPARE(f.status(), status);
        QCOMPARE(f.device.lines().size(), status.endsWith(QLatin1Char('!')) ? 2 : 4);
        QCOMPARE(f.dialog.progress_bar->value(), status.endsWith(QLatin1Char('!')) ? 100 : 0);
    }

    // The node takes the second start frame when the first one only ended a frame left over.
    void aStartRefusedOnceIsTakenTheSecondTime()
    {
        Fixture f;
        f.dialog.StartBoot();
        f.exchange(hex("1F"));
        QCOMPARE(f.status(), QStringLiteral("提示:正在启动中"));
        QTRY_COMPARE(f.device.lines().size(), 3);
        f.exchange(Ack);
        QCOMPARE(f.status(), QStringLiteral("提示:启动成功!"));
        QCOMPARE(f.device.lines().size(), 4);
    }

    // A data frame of 130 bytes is announced 317 and goes as 16 records of 8 bytes and one of
    // 2, each after the echo of the one before.
    void dataRecordsArePacedOnEchoes()
    {
        Fixture f;
        f.dialog.Burn();
        f.exchange(); // opcode B1 4E
        f.exchange(); // address
        QCOMPARE(f.lastLine(), QByteArray("?W 0 13d \r\n"));
        f.device.receive("!W \r\n");
        QByteArray carried;
        for (int k = 0; k < 17; ++k) {
            QCOMPARE(f.lastLine(), QByteArray(k < 16 ? "?D 0 13 \r\n" : "?D 0 d \r\n"));
            const QByteArray r = f.lastRecord();
            carried += r.mid(8, quint8(r[7]));
            const int sent = f.device.sent.size();
            f.device.receive("!D \r\n");
            QCOMPARE(f.device.sent.size(), sent);
            f.echo();
            QCOMPARE(f.device.sent.size(), k < 16 ? sent + 1 : sent);
        }
        QCOMPARE(carried.left(129), char(127) + f.image.left(128));
        QCOMPARE(quint8(carried[129]), CRC8(carried.left(129)));
        f.node(Ack);
        QCOMPARE(f.dialog.progress_bar->value(), 128 * 100 / 300);
        QCOMPARE(f.lastLine(), QByteArray("?W 0 d \r\n")); // the next packet's opcode
    }

    // An image of 260 bytes goes in packets of 128, 128 and 4 bytes: the last data frame is
    // one record of 6 bytes, answered once its echo is in.
    void programsEveryPacket()
    {
        Fixture f(260);
        f.dialog.Burn();
        QList<int> progress;
        for (int packet = 0; packet < 3; ++packet) {
            for (int frame = 0; frame < 3; ++frame)
                f.exchange();
            progress << f.dialog.progress_bar->value();
        }
        QCOMPARE(progress, (QList<int>{49, 98, 100}));
        QCOMPARE(f.status(), QStringLiteral("提示:烧录成功"));
        QCOMPARE(f.lastRecord().mid(7, 7), char(6) + DataFrame(f.image.mid(256)));
    }

    void verifyComparesTheCrc_data()
    {
        QTest::addColumn<int>("flip");  // bit flipped in the answer, -1 none
        QTest::addColumn<bool>("echo"); // an echo comes where the CRC is awaited
        QTest::addColumn<QString>("status");
        QTest::newRow("equal") << -1 << false << QStringLiteral("提示:校验成功");
        QTest::newRow("one bit off") << 17 << false << QStringLiteral("提示:校验失败");
        QTest::newRow("echo instead") << -1 << true << QStringLiteral("提示:校验失败");
    }
    void verifyComparesTheCrc()
    {
        QFETCH(int, flip);
        QFETCH(bool, echo);
        QFETCH(QString, status);
        Fixture f;
        f.dialog.Verify();
        QCOMPARE(f.status(), QStringLiteral("提示:正在校验中"));
        f.exchange(); // opcode D0 2F
        f.exchange(); // address
        QCOMPARE(f.lastLine(), QByteArray("?W 0 d \r\n"));
        f.exchange(); // length, announced 13
        quint32 crc = TargetImage::Crc32(f.image);
        if (flip >= 0)
            crc ^= 1u << flip;
        QByteArray le;
        for (int shift = 0; shift < 32; shift += 8)
            le.append(char(crc >> shift));
        if (echo)
            f.echo();
        f.node(le);
        QCOMPARE(f.status(), status);
    }

    // A node that acknowledges the records but never answers ends the operation with its
    // failure text once the answer limit has run out for the start and for its second frame.
    void silentNodeEndsWithTheFailureText()
    {
        Fixture f;
        f.dialog.StartBoot();
        QElapsedTimer clock;
        for (int round = 0; round < 2; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(f.device.sent.size(), 1 + 2 * round, 3000);
            f.device.receive("!W \r\n");
            f.echo();
            QVERIFY(f.dialog.transport->waiting());
            if (round == 0)
                clock.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("提示:启动失败"), 3000);
        QVERIFY(clock.elapsed() >= 2 * CanBootTransport::AnswerLimitMs - 50);
        QVERIFY(!f.dialog.transport->waiting());
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(f.device.sent.size(), 4);
    }

    // A missing "!W" (the router's time-out event) and an adapter error end the operation and
    // leave the window as "停止" does.
    void timeOutAndErrorStop_data()
    {
        QTest::addColumn<bool>("timeOut");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        QTest::newRow("time-out") << true << QStringLiteral("提示:已停止操作") << QStringLiteral("发送命令超时!");
        QTest::newRow("error reply") << false << QStringLiteral("提示:无效的命令!") << QStringLiteral("无效的命令");
    }
    void timeOutAndErrorStop()
    {
        QFETCH(bool, timeOut);
        QFETCH(QString, status);
        QFETCH(QString, box);
        Fixture f;
        f.dialog.cycles_spin->setValue(2);
        f.dialog.AutoBurn();
        QVERIFY(!f.dialog.single_group->isEnabled());
        if (timeOut)
            f.dialog.DealData(Report::overTime());
        else
            f.device.receive("!W CMD_INVALID \r\n");
        QCOMPARE(f.status(), status);
        QCOMPARE(f.prompts.texts(), QStringList{box});
        QVERIFY(f.dialog.single_group->isEnabled());
        QVERIFY(!f.dialog.engine->autoMode());
        QVERIFY(!f.dialog.transport->waiting());
    }

    // A piece of 300 bytes is read in packets of 128, 128 and 44; the records of each packet
    // are queued from its count frame on, echoes dropped, and only received, successful
    // records of at most 8 bytes are taken.
    void readChip()
    {
        Fixture f;
        const QString target = f.dir.filePath(QStringLiteral("read.hex"));
        f.prompts.file_names.enqueue(target);
        f.dialog.ReadChip();
        QCOMPARE(f.status(), QStringLiteral("提示:正在读芯片中"));
        QList<int> progress;
        for (int packet = 0; packet < 3; ++packet) {
            const int length = packet < 2 ? 128 : 44;
            QCOMPARE(f.lastLine(), QByteArray("?W 0 2 \r\n"));
            f.exchange(); // opcode 91 6E, announced 2
            f.exchange(); // address
            QCOMPARE(f.lastLine(), QByteArray("?W 0 d \r\n"));
            f.device.receive("!W \r\n");
            QCOMPARE(f.lastRecord().mid(8, 2), CountFrame(length));
            // Echo, ACK and data come at once; the drain takes them a moment later.
            f.echo();
            f.node(Ack);
            for (int at = 0; at < length; at += 8)
                f.node(f.image.mid(packet * 128 + at, qMin(8, length - at)));
            QCOMPARE(f.dialog.transport->queued(), 2 + (length + 7) / 8);
            QTRY_COMPARE(f.dialog.transport->queued(), 0);
            progress << f.dialog.progress_bar->value();
        }
        QCOMPARE(progress, (QList<int>{42, 85, 100}));
        QCOMPARE(f.status(), QStringLiteral("提示:保存Hex文件成功"));
        QString error;
        const std::optional<TargetImage> back =
            TargetImage::Load(target, ChipGeometry::FromTarnmap(*f.dialog.chip()), error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->hex_buf, QList<QByteArray>{f.image});
    }

    // A read-back file that cannot be written is reported, never shown as saved.
    void readChipFileNotWritten()
    {
        Fixture f(4);
        const QString target = f.dir.filePath(QStringLiteral("missing/read.hex"));
        f.prompts.file_names.enqueue(target);
        f.dialog.ReadChip();
        f.exchange();
        f.exchange();
        f.exchange();
        f.node(f.image);
        QTRY_COMPARE(f.status(), QStringLiteral("提示:保存Hex文件失败"));
        QCOMPARE(f.prompts.shown.last().icon, QMessageBox::Warning);
        QVERIFY(!QFile::exists(target));
    }

    void readChipRefusesBadRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("failed reception") << CanRecord(1, "ABCDEFGH", 1);
        QByteArray nine = CanRecord(1, "ABCDEFGH");
        nine[7] = 9;
        QTest::newRow("nine bytes") << nine;
    }
    void readChipRefusesBadRecords()
    {
        QFETCH(QByteArray, record);
        Fixture f;
        f.prompts.file_names.enqueue(f.dir.filePath(QStringLiteral("read.hex")));
        f.dialog.ReadChip();
        f.exchange();
        f.exchange();
        f.exchange(); // count, and its ACK
        f.device.receive("?D 0 13 \r\n", record);
        QTRY_COMPARE(f.status(), QStringLiteral("提示:读芯片失败"));
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("read.hex"))));
    }

    // Stop empties the queue and stops the drain; records that come later are not taken by
    // the next read.
    void stopEmptiesTheReadQueue()
    {
        Fixture f;
        f.prompts.file_names.enqueue(f.dir.filePath(QStringLiteral("read.hex")));
        f.dialog.ReadChip();
        f.exchange();
        f.exchange();
        f.exchange();
        f.node("OLDBYTES");
        f.dialog.Stop();
        QCOMPARE(f.status(), QStringLiteral("提示:已停止操作"));
        QCOMPARE(f.dialog.transport->queued(), 0);
        f.node("OLDBYTES");
        QCOMPARE(f.dialog.transport->queued(), 0);
        QVERIFY(!f.dialog.transport->waiting());
    }

    // Closing the window mid-job stops the operation: no record follows an echo, no limit runs.
    // After a failure auto mode is over: the operation pressed then runs alone, and no cycle is
    // counted.
    void aFailureEndsAutoMode()
    {
        Fixture f;
        f.dialog.cycles_spin->setValue(2);
        QTest::mouseClick(f.dialog.auto_button, Qt::LeftButton);
        f.exchange();
        QCOMPARE(f.status(), QStringLiteral("提示:启动成功!"));
        QTRY_COMPARE(f.status(), QStringLiteral("提示:正在擦除中"));
        f.exchange(QByteArray(1, char(0x1F)));
        QCOMPARE(f.status(), QStringLiteral("提示:擦除失败"));
        QVERIFY(f.dialog.single_group->isEnabled());
        QVERIFY(!f.dialog.engine->autoMode());

        QTest::mouseClick(f.dialog.start_button, Qt::LeftButton);
        f.exchange();
        QCOMPARE(f.status(), QStringLiteral("提示:启动成功!"));
        const int sent = f.device.sent.size();
        QTest::qWait(3 * CAN_BOOT::interval_time);
        QCOMPARE(f.device.sent.size(), sent);
        QCOMPARE(f.status(), QStringLiteral("提示:启动成功!"));
        QCOMPARE(f.dialog.done_spin->value(), 0);
    }

    // A packet size the frames cannot carry refuses each operation that sends packets, with its
    // message, before anything is sent.
    void packetSizeOutsideTheFramesRefusesEachOperation_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("box");
        QTest::newRow("0") << QByteArray("PacketSize = 0") << "芯片的PacketSize为0,应在1到256之间!";
        QTest::newRow("257") << QByteArray("PacketSize = 101") << "芯片的PacketSize为257,应在1到256之间!";
    }
    void packetSizeOutsideTheFramesRefusesEachOperation()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, box);
        Fixture f;
        WriteFile(f.dir.filePath(QStringLiteral("products/CAN/TVK-BAD.Tarnmap")),
                  "[Product]\nName = TVK-BAD\n" + product +
                      "\n[Bank1]\nStartPage = 0\nEndPage = 31\n[Page0]\nName = Page0\nIndex = 0\n"
                      "Address = 08000000\nSize = 800\n[End]\n");
        f.dialog.ChooseChip();
        f.dialog.chip_box->setCurrentText(QStringLiteral("TVK-BAD"));
        f.prompts.file_names.enqueue(f.dir.filePath(QStringLiteral("image.hex")));
        f.dialog.ChooseHex();
        QVERIFY(!f.dialog.path_edit->text().isEmpty());
        f.prompts.clear();
        for (QPushButton *b : {f.dialog.burn_button, f.dialog.readchip_button, f.dialog.auto_button}) {
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(f.prompts.shown.size(), 1);
            QCOMPARE(f.prompts.shown.last().text, box);
            QCOMPARE(f.prompts.shown.last().kind, QStringLiteral("message"));
            f.prompts.clear();
        }
        QVERIFY(f.device.sent.isEmpty());
        QVERIFY(f.dialog.single_group->isEnabled());
    }

    void closingStopsTheOperation()
    {
        Fixture f;
        f.dialog.show();
        f.dialog.Burn();
        f.exchange();
        f.exchange();
        f.device.receive("!W \r\n");
        const int sent = f.device.sent.size();
        f.dialog.close();
        QCOMPARE(f.link.flag(step_canboot).load(), 0);
        f.echo();
        QCOMPARE(f.device.sent.size(), sent);
        QVERIFY(!f.dialog.transport->waiting());
        QVERIFY(f.dialog.engine->operation() == BootOperation::None);
        QCOMPARE(f.status(), QStringLiteral("提示:已停止操作"));
    }
};

QTEST_MAIN(TestCanBoot)
#include "tst_canboot.moc"
