// The programming engine on a scripted transport: the plans' frames, the automatic cycles with
// the start repeat renewed at every start, and what a failure leaves of auto mode.

#include "engines/bootloader/bootengine.h"

#include <QQueue>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Answers every exchange at once: a scripted reply when one is queued, else an ACK (data steps
// get 0xFF bytes).
struct ScriptedTransport : BootTransport {
    QList<BootFrame> frames;
    QQueue<BootReply::Kind> replies;
    int resets = 0;

    void resetTarget() override
    {
        ++resets;
        emit ready();
    }
    void writeFrame(const BootFrame &frame) override
    {
        frames << frame;
        reply(0);
    }
    void awaitAnswer(BootOperation) override { reply(0); }
    void awaitData(BootOperation, int count) override { reply(count); }
    void cancel() override {}
    void DealData(const Report &) override {}

    void reply(int count)
    {
        const BootReply::Kind kind = replies.isEmpty() ? (count ? BootReply::Data : BootReply::Ack) : replies.dequeue();
        emit answered(BootReply{kind, kind == BootReply::Data ? QByteArray(count, char(0xFF)) : QByteArray()});
    }
    int starts() const
    {
        int n = 0;
        for (const BootFrame &f : frames)
            n += f.role == FrameRole::Start;
        return n;
    }
};

// An image of one piece of `length` bytes of 0xFF at 0x08000000, pages of 16 bytes.
TargetImage image(int length)
{
    TargetImage image;
    image.HexStartAddress << "08000000";
    image.hex_buf << QByteArray(length, char(0xFF));
    image.listlength << length;
    image.sumlistLength = length;
    for (int page = 0; page * 16 < length; ++page)
        image.ExtentstEraseBuffer.append(char(page >> 8)).append(char(page & 0xFF));
    return image;
}

QList<QByteArray> bytesOf(const QList<BootStep> &plan, FrameRole role)
{
    QList<QByteArray> frames;
    for (const BootStep &s : plan) {
        if (s.kind == BootStep::Write && s.frame.role == role)
            frames << s.frame.bytes;
    }
    return frames;
}
} // namespace

class TestBootEngine : public QObject
{
    Q_OBJECT
private slots:
    void plans()
    {
        // 45 pages: chunks of 20, 20 and 5 pages, each with its own opcode frame.
        const QList<BootStep> erase = BootEngine::ErasePlan(image(45 * 16), BootBus::I2C);
        const QList<QByteArray> chunks = bytesOf(erase, FrameRole::Erase);
        QCOMPARE(chunks.size(), 3);
        QCOMPARE(chunks[0].left(2).toHex(), QByteArray("0013"));
        QCOMPARE(chunks[2].left(2).toHex(), QByteArray("0004"));
        QCOMPARE(bytesOf(erase, FrameRole::Opcode).size(), 3);
        // 300 bytes in packets of 128: data frames of 128, 128 and 44 bytes at their addresses.
        const QList<BootStep> program = BootEngine::ProgramPlan(image(300), 128);
        QList<QByteArray> heads;
        for (const QByteArray &f : bytesOf(program, FrameRole::Data))
            heads << f.left(1).toHex();
        QCOMPARE(heads, (QList<QByteArray>{"7f", "7f", "2b"}));
        QCOMPARE(bytesOf(program, FrameRole::Address).last().toHex(), QByteArray("0800010009"));
        QCOMPARE(program.last().progress, 100);
        // The read-back collects each packet; the last of the piece is marked for the comparison.
        const QList<BootStep> read = BootEngine::ReadPlan(image(300), 128, BootOperation::Verify);
        QCOMPARE(read.last().kind, BootStep::Data);
        QCOMPARE(read.last().count, 44);
        QVERIFY(read.last().piece_end && !read[3].piece_end);
        // Packet sizes the frames cannot carry give no plan.
        QVERIFY(BootEngine::ProgramPlan(image(300), 0).isEmpty());
        QVERIFY(BootEngine::ReadPlan(image(300), 257, BootOperation::ReadChip).isEmpty());
    }

    void autoModeRepeatsTheStartAtEveryCycle()
    {
        ScriptedTransport transport;
        BootEngine engine(&transport, BootEngine::Options{});
        engine.setChip(16, false);
        engine.setImage(image(64));
        QSignalSpy cycles(&engine, &BootEngine::cycleDone);
        QSignalSpy failures(&engine, &BootEngine::failed);
        // The first start frame of every cycle is refused once.
        connect(&engine, &BootEngine::begun, &transport, [&transport](BootOperation op) {
            if (op == BootOperation::Start)
                transport.replies.enqueue(BootReply::Nack);
        });
        QVERIFY(engine.AutoBurn(3));
        QTRY_COMPARE(cycles.size(), 3);
        QCOMPARE(failures.size(), 0);
        QCOMPARE(cycles.last(), (QList<QVariant>{3, true}));
        QCOMPARE(transport.resets, 3);
        QCOMPARE(transport.starts(), 6);
        QVERIFY(!engine.autoMode());
    }

    void aFailureEndsAutoMode()
    {
        ScriptedTransport transport;
        BootEngine engine(&transport, BootEngine::Options{});
        engine.setChip(16, false);
        engine.setImage(image(64));
        QSignalSpy failures(&engine, &BootEngine::failed);
        QSignalSpy successes(&engine, &BootEngine::succeeded);
        QSignalSpy cycles(&engine, &BootEngine::cycleDone);
        // Start, erase (one chunk), then the blank check's result is a NACK.
        for (int i = 0; i < 6; ++i)
            transport.replies << BootReply::Ack;
        transport.replies << BootReply::Nack;
        engine.AutoBurn(1);
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().value<BootOperation>(), BootOperation::BlankCheck);
        QVERIFY(!engine.autoMode());
        // A blank check started by hand runs alone: nothing is programmed, no cycle is counted.
        const int frames = transport.frames.size();
        engine.CheckEmpty();
        QTRY_COMPARE(successes.last().first().value<BootOperation>(), BootOperation::BlankCheck);
        QTest::qWait(20);
        QCOMPARE(engine.operation(), BootOperation::None);
        QCOMPARE(transport.frames.size(), frames + 3); // opcode, address, length
        QCOMPARE(cycles.size(), 0);
    }

    void certificationInAutoModeNeedsItsValues()
    {
        ScriptedTransport transport;
        BootEngine engine(&transport, BootEngine::Options{});
        engine.setChip(16, true);
        engine.setImage(image(64));
        QSignalSpy refused(&engine, &BootEngine::certificationRefused);
        engine.AutoBurn(1);
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(transport.frames.size(), 1); // the start frame only
        engine.setCertificationValues(QByteArray(32, 1), QByteArray(32, 2));
        QSignalSpy cycles(&engine, &BootEngine::cycleDone);
        engine.AutoBurn(1);
        QTRY_COMPARE(cycles.size(), 1);
        QCOMPARE(transport.frames[2].role, FrameRole::Opcode);
        QCOMPARE(transport.frames[2].bytes.toHex(), QByteArray("e619"));
    }

    // The checks before an operation, first failure first, with the texts the windows show.
    void checksBeforeAnOperation_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("packetSize"); // 0: no chip chosen
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("needsImage");
        QTest::addColumn<bool>("needsPacketSize");
        QTest::addColumn<QString>("refusal"); // empty: the operation may start
        QTest::addColumn<bool>("warning");
        QTest::newRow("closed before all") << false << 0 << false << true << true << "设备未打开!" << false;
        QTest::newRow("no chip") << true << 0 << false << true << true << "请先选择芯片!" << false;
        QTest::newRow("no image") << true << 300 << false << true << true << "请先选择Hex文件!" << false;
        QTest::newRow("image not needed") << true << 300 << false << false << false << "" << false;
        QTest::newRow("packet size") << true << 300 << true << true << true << "芯片的PacketSize为300,应在1到256之间!"
                                     << true;
        QTest::newRow("packet size not checked") << true << 300 << true << true << false << "" << false;
        QTest::newRow("ready") << true << 256 << true << true << true << "" << false;
    }
    void checksBeforeAnOperation()
    {
        QFETCH(bool, open);
        QFETCH(int, packetSize);
        QFETCH(bool, loaded);
        QFETCH(bool, needsImage);
        QFETCH(bool, needsPacketSize);
        QFETCH(QString, refusal);
        QFETCH(bool, warning);
        MyTarnmap chip;
        chip.Name = QStringLiteral("chip");
        chip.PacketSize = packetSize;
        const std::optional<BootRefusal> got =
            CheckBeforeOperation({open, packetSize ? &chip : nullptr, loaded}, {needsImage, needsPacketSize});
        QCOMPARE(got ? got->text : QString(), refusal);
        QCOMPARE(got && got->warning, warning);
    }

    // A file that cannot be written: false, and nothing left behind.
    void savingTheReadbackFails()
    {
        ScriptedTransport transport;
        BootEngine engine(&transport, BootEngine::Options{});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/read.hex"));
        QVERIFY(!engine.SaveReadback(path));
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBootEngine)
#include "tst_bootengine.moc"
