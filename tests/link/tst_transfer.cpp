// The write exchange: request lines, chunk cuts, the reply taken only when awaited, error
// keywords in reply lines but not in data bytes, pacing, limits, and replies late for a stop.

#include "fakedevice.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "link/transfer.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(Transfer::Step)

namespace {

struct Bench {
    FakeDevice device;
    RcvData link{&device};
    Transfer transfer;

    Bench() { link.StopReplyWatch(); }
    Transfer::Step reply(const QByteArray &text, const QByteArray &data = {})
    {
        return transfer.take(Report(HidReport(text, data))).step;
    }
    // The data of the report written last: the bytes after its command line.
    QByteArray lastData(int count) const
    {
        const QByteArray report = device.sent.last();
        return report.mid(report.indexOf("\r\n") + 2, count);
    }
};

QByteArray Bytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i + 1));
    return bytes;
}

} // namespace

class TestTransfer : public QObject
{
    Q_OBJECT
private slots:
    void requestLines()
    {
        QCOMPARE(protocol::WriteLine(0x29), QByteArray("?W 0 29 \r\n"));
        QCOMPARE(protocol::WriteReadLine(2, 0x10), QByteArray("?WR 0 0 2 10 \r\n"));
        QCOMPARE(protocol::ReadLine(1), QByteArray("?R 0 1 \r\n"));
    }

    void chunkCuts_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("nothing") << 0 << QList<int>{};
        QTest::newRow("one byte") << 1 << QList<int>{1};
        QTest::newRow("one short of a chunk") << 47 << QList<int>{47};
        QTest::newRow("a whole chunk") << 48 << QList<int>{48};
        QTest::newRow("one over") << 49 << QList<int>{48, 1};
        QTest::newRow("two whole") << 96 << QList<int>{48, 48};
        QTest::newRow("100 bytes") << 100 << QList<int>{48, 48, 4};
    }
    // One chunk per "!D", each cut where 48 bytes end, with its check byte; the last "!D" ends it.
    void chunkCuts()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, cuts);
        Bench b;
        const QByteArray payload = Bytes(size);
        b.transfer.start(&b.link, protocol::WriteLine(size), payload);
        QCOMPARE(b.device.lines(), QList<QByteArray>{protocol::WriteLine(size)});
        int at = 0;
        for (int i = 0; i < cuts.size(); ++i) {
            QCOMPARE(b.reply(i == 0 ? "!W \r\n" : "!D \r\n"),
                     i == 0 ? Transfer::Step::Accepted : Transfer::Step::Acknowledged);
            QCOMPARE(b.device.lines().last(), protocol::ChunkLine(cuts[i]));
            const QByteArray bytes = payload.mid(at, cuts[i]);
            QCOMPARE(b.lastData(cuts[i] + 1), protocol::ChunkData(bytes));
            QCOMPARE(b.transfer.inFlight(), cuts[i]);
            at += cuts[i];
        }
        QCOMPARE(b.reply(cuts.isEmpty() ? "!W \r\n" : "!D \r\n"), Transfer::Step::Written);
        QCOMPARE(b.device.sent.size(), 1 + cuts.size());
        QCOMPARE(b.transfer.sentBytes(), qint64(size));
        QVERIFY(!b.transfer.active());
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Transfer::Step>("step");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("active");
        // The transfer stands at its read: "!W" and "!D" came, 4 bytes are awaited.
        QTest::newRow("data bytes spelling a keyword")
            << QByteArray("?D 0 4 \r\n") << QByteArray("BUSY") << Transfer::Step::Data << QString() << false;
        QTest::newRow("keyword in the data report's line")
            << QByteArray("?D COUNT_ERROR \r\n") << QByteArray() << Transfer::Step::Failed
            << QStringLiteral("字节数错误") << false;
        QTest::newRow("part of the read") << QByteArray("?D 0 2 \r\n") << QByteArray("ab") << Transfer::Step::Data
                                          << QString() << true;
        QTest::newRow("a reply not awaited, with a keyword")
            << QByteArray("!M BUSY \r\n") << QByteArray() << Transfer::Step::Ignored << QString() << true;
        QTest::newRow("a late !D") << QByteArray("!D \r\n") << QByteArray() << Transfer::Step::Ignored << QString()
                                   << true;
    }
    // Only the reply awaited is taken and checked for a keyword, in its line alone.
    void replies()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, data);
        QFETCH(Transfer::Step, step);
        QFETCH(QString, error);
        QFETCH(bool, active);
        Bench b;
        b.transfer.start(&b.link, protocol::WriteReadLine(1, 4), QByteArray("\x9F"), 4);
        QCOMPARE(b.reply("?D 0 4 \r\n", "ABCD"), Transfer::Step::Ignored); // not before its "!D"
        QCOMPARE(b.reply("!W \r\n"), Transfer::Step::Accepted);
        QCOMPARE(b.reply("!D \r\n"), Transfer::Step::Written);
        const Transfer::Taken taken = b.transfer.take(Report(HidReport(text, data)));
        QCOMPARE(taken.step, step);
        QCOMPARE(taken.error, error);
        QCOMPARE(b.transfer.active(), active);
        QCOMPARE(b.device.sent.size(), 2);
    }

    void errorInTheAwaitedReply()
    {
        Bench b;
        b.transfer.start(&b.link, protocol::WriteLine(60), Bytes(60));
        const Transfer::Taken taken = b.transfer.take(Report(HidReport("!W SLAVE_BUSY \r\n")));
        QCOMPARE(taken.step, Transfer::Step::Failed);
        QCOMPARE(taken.error, QStringLiteral("从机忙"));
        QVERIFY(!b.transfer.active());
        QCOMPARE(b.device.sent.size(), 1); // no chunk after a refusal
    }

    // A "!W" that does not come within the limit is reported; the transfer waits for its user's
    // decision, and once stopped a late "!W" or "!D" sends nothing.
    void missingReplyAndLateReplyAfterStop()
    {
        Bench b;
        b.transfer.setOptions({30, Transfer::Pacing::PerReply, true});
        QSignalSpy missing(&b.transfer, &Transfer::replyMissing);
        b.transfer.start(&b.link, protocol::WriteLine(3), QByteArray("abc"));
        QVERIFY(b.transfer.awaiting());
        QVERIFY(missing.wait(1000));
        QCOMPARE(missing.size(), 1);
        QVERIFY(b.transfer.awaiting());
        b.transfer.stop();
        QCOMPARE(b.reply("!W \r\n"), Transfer::Step::Ignored);
        QCOMPARE(b.reply("!D \r\n"), Transfer::Step::Ignored);
        QCOMPARE(b.device.sent.size(), 1);

        // Stopped between two chunks: the next "!D" is nobody's.
        b.transfer.start(&b.link, protocol::WriteLine(60), Bytes(60));
        QCOMPARE(b.reply("!W \r\n"), Transfer::Step::Accepted);
        b.transfer.stop();
        QCOMPARE(b.reply("!D \r\n"), Transfer::Step::Ignored);
        QCOMPARE(b.device.sent.size(), 3);
        QTest::qWait(60);
        QCOMPARE(missing.size(), 1); // the limit stopped with the transfer
    }

    // The limit runs again for each chunk's "!D" and for each data report of a read.
    void limitRunsPerReply()
    {
        Bench b;
        b.transfer.setOptions({40, Transfer::Pacing::PerReply, true});
        QSignalSpy missing(&b.transfer, &Transfer::replyMissing);
        b.transfer.start(&b.link, protocol::WriteReadLine(1, 2), QByteArray("\x03"), 2);
        b.reply("!W \r\n");
        QVERIFY(missing.wait(1000)); // the chunk's "!D"
        b.reply("!D \r\n");
        QVERIFY(missing.wait(1000)); // the read's data
        QCOMPARE(b.reply("?D 0 2 \r\n", "xy"), Transfer::Step::Data);
        QVERIFY(!b.transfer.active());
        QVERIFY(!missing.wait(100));
    }

    // Chunks given whole go as they are: all on "!W", or one per call; their "!D" replies are not
    // awaited. Without check byte the chunk carries the bytes alone.
    void pacing()
    {
        const QList<QByteArray> records{QByteArray(13, 'a'), QByteArray(11, 'b'), QByteArray(2, 'c')};
        Bench all;
        all.transfer.setOptions({0, Transfer::Pacing::AllOnAccept, true});
        all.transfer.start(&all.link, protocol::WriteLine(2), records);
        QCOMPARE(all.reply("!W \r\n"), Transfer::Step::Accepted);
        QCOMPARE(all.device.lines(), (QList<QByteArray>{protocol::WriteLine(2), protocol::ChunkLine(13),
                                                          protocol::ChunkLine(11), protocol::ChunkLine(2)}));
        QCOMPARE(all.lastData(3), QByteArray("cc\xC6"));
        QVERIFY(!all.transfer.active());
        QCOMPARE(all.reply("!D \r\n"), Transfer::Step::Ignored);

        Bench paced;
        paced.transfer.setOptions({0, Transfer::Pacing::OnCall, false});
        paced.transfer.start(&paced.link, protocol::WriteLine(2), records);
        QCOMPARE(paced.reply("!W \r\n"), Transfer::Step::Accepted);
        QCOMPARE(paced.device.sent.size(), 1);
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(paced.transfer.left(), records.size() - i);
            paced.transfer.sendNext();
            QCOMPARE(paced.device.lines().last(), protocol::ChunkLine(records[i].size()));
            QCOMPARE(paced.lastData(records[i].size() + 1), records[i] + '\0'); // no check byte
        }
        QVERIFY(!paced.transfer.active());
        paced.transfer.sendNext();
        QCOMPARE(paced.device.sent.size(), 4);
    }

    // The state is set and the limit armed before each write: a write that fails reports back
    // through the link at once, and must find the transfer waiting for the reply to it.
    void waitsBeforeEachWrite()
    {
        Bench b;
        b.transfer.setOptions({1000, Transfer::Pacing::PerReply, true});
        QList<int> in_flight;
        b.device.on_send = [&](const QByteArray &) {
            QVERIFY(b.transfer.awaiting());
            in_flight << b.transfer.inFlight();
        };
        b.transfer.start(&b.link, protocol::WriteLine(60), Bytes(60));
        b.reply("!W \r\n");
        b.reply("!D \r\n");
        QCOMPARE(in_flight, (QList<int>{0, 48, 12}));
    }
};

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
