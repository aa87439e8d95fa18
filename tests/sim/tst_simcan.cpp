// The simulated adapter's CAN controller: open settings, the test modes, the node on the bus,
// time values, and data phases taken chunk by chunk.

#include "fakedevice.h"
#include "sim/simadapter.h"
#include "sim/simcan.h"

#include <QtTest>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The adapter with every report it sends kept as text and data.
struct Adapter {
    QList<QByteArray> reports;
    // The callback captures this, so an Adapter has to stay where it was built.
    SimAdapter sim{SimAdapter::Model::Tavrik, [this](const QByteArray &r) { reports.append(r); }};

    void command(const QByteArray &line, const QByteArray &data = {}) { sim.handle(HidReport(line, data)); }
    QByteArray lastText() const
    {
        // Takes the last report, skips its first byte and keeps the text up to and including the
        // first CRLF. With no reports, it yields an empty array.
        const QByteArray t = reports.value(reports.size() - 1).mid(1);
        return t.left(t.indexOf("\r\n") + 2);
    }
    // Sends one frame record in a data phase and returns the records reported after it.
    QList<QByteArray> send(const QByteArray &record)
    {
        // The ?W announces the record's length in hex. Clearing the reports after it leaves only
        // those caused by the data phase.
        command("?W 0 " + QByteArray::number(record.size(), 16) + " \r\n");
        reports.clear();
        command("?D 0 " + QByteArray::number(record.size(), 16) + " \r\n", record + checksum(record));
        QList<QByteArray> records;
        for (const QByteArray &r : reports) {
            // A report whose text is "?D 0 13 \r\n" carries a 0x13 = 19-byte record after 1 + 10
            // bytes, so bytes 11 to 29 are the record.
            if (r.mid(1, 10) == "?D 0 13 \r\n")
                records << r.mid(11, 19);
        }
        return records;
    }
    static char checksum(const QByteArray &bytes)
    {
        // The sum of the bytes modulo 256. For the record 00 00 00 23 01 00 00 01 79 00 00 00, it
        // is 0x23 + 0x01 + 0x01 + 0x79 = 0x9E.
        unsigned sum = 0;
        for (char c : bytes)
            sum += quint8(c);
        return char(sum);
    }
};

// Direction, format, type, identifier, count, data and status of a reported record, as hex.
QByteArray fields(const QByteArray &r)
{
    // Bytes 17 and 18 are left out, so tests can compare records without the time value.
    return r.left(17).toHex();
}
QByteArray expect(const char *head, const char *data, int status)
{
    // A 7-byte head, then the count and data padded with zeros to 9 bytes, then the status: the
    // same 17 bytes that fields keeps. For example, "03112233" is count 3 followed by three bytes,
    // then five zeros.
    QByteArray d = hex(data);
    d.append(QByteArray(9 - d.size(), '\0'));
    return (hex(head) + d + char(status)).toHex();
}
} // namespace

class TestSimCan : public QObject
{
    Q_OBJECT
private slots:
    void openSettings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("defaults") << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE41001 \r\n")
                                  << QByteArray("!M \r\n");
        QTest::newRow("largest fields") << QByteArray("?M CAN_NORMAL LBKMEN SILMEN BAUDF733FF \r\n")
                                        << QByteArray("!M \r\n");
        QTest::newRow("BS2 above 7") << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE81001 \r\n")
                                     << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("SJW above 3") << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE44001 \r\n")
                                     << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("BRP above 1023") << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE41400 \r\n")
                                        << QByteArray("!M PARAM_ERROR \r\n");
        // Only five hex digits follow BAUD here, one short of the other rows.
        QTest::newRow("short timing") << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE4101 \r\n")
                                      << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("unknown mode") << QByteArray("?M CAN_NORMAL LBKMON SILMDIS BAUDE41001 \r\n")
                                      << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("close") << QByteArray("?M CAN_NORMAL CLOSE \r\n") << QByteArray("!M \r\n");
    }
    void openSettings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        Adapter a;
        a.command(line);
        QCOMPARE(a.lastText(), reply);
        // Only an accepted open takes the bus traffic.
        a.command("?W 0 c \r\n");
        QCOMPARE(a.lastText(),
                 QByteArray(reply == "!M \r\n" && !line.contains("CLOSE") ? "!W \r\n" : "!W CMD_INVALID \r\n"));
    }

    void modes_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<QByteArray>>("reported");
        const QByteArray data = hex("0000002301000003112233000000");
        // With direction 0 for sent and 1 for received, the node answers identifier 0x23 with a
        // frame of identifier 0x24.
        QTest::newRow("normal: the node answers")
            << QByteArray("LBKMDIS SILMDIS") << data
            << QList<QByteArray>{expect("00000023010000", "03112233", 0), expect("01000024010000", "03EEDDCC", 0)};
        QTest::newRow("loopback: own frame back")
            << QByteArray("LBKMEN SILMDIS") << data
            << QList<QByteArray>{expect("00000023010000", "03112233", 0), expect("01000023010000", "03112233", 0)};
        // In silent mode the frame gets status 1, and nothing is looped back or answered.
        QTest::newRow("silent: no acknowledge")
            << QByteArray("LBKMDIS SILMEN") << data << QList<QByteArray>{expect("00000023010000", "03112233", 1)};
        QTest::newRow("loopback silent") << QByteArray("LBKMEN SILMEN") << data
                                         << QList<QByteArray>{expect("00000023010000", "03112233", 0),
                                                              expect("01000023010000", "03112233", 0)};
        QTest::newRow("remote frame: no answer") << QByteArray("LBKMDIS SILMDIS") << hex("0001002301000002AABB000000")
                                                 << QList<QByteArray>{expect("00010023010000", "02AABB", 0)};
        QTest::newRow("extended frame: no answer") << QByteArray("LBKMDIS SILMDIS") << hex("0000017856341201FF000000")
                                                   << QList<QByteArray>{expect("00000178563412", "01FF", 0)};
        // Identifier bytes FF 0F 00 00 read as 0x0FFF and come back as FF 07, that is 0x07FF, the
        // low 11 bits.
        QTest::newRow("standard identifier keeps 11 bits")
            << QByteArray("LBKMDIS SILMDIS") << hex("000000FF0F000001FF000000")
            << QList<QByteArray>{expect("000000FF070000", "01FF", 0), expect("01000000000000", "0100", 0)};
    }
    void modes()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, record);
        QFETCH(QList<QByteArray>, reported);
        Adapter a;
        a.command("?M CAN_NORMAL " + mode + " BAUDE41001 \r\n");
        const QList<QByteArray> records = a.send(record);
        // The first report after the cleared list is the data phase's acknowledgement, before any
        // frame record.
        QCOMPARE(a.reports.first().mid(1, 5), QByteArray("!D \r\n"));
        QList<QByteArray> got;
        for (const QByteArray &r : records)
            got << fields(r);
        QCOMPARE(got, reported);
    }

    void timeCountsBitTimes()
    {
        Adapter a;
        a.command("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE41001 \r\n");
        const QList<QByteArray> records = a.send(hex("0000002301000003112233000000"));
        // 47 bits and 8 per data byte for a standard frame: 71 for the frame, 71 for the answer.
        QCOMPARE(records.size(), 2);
        // Bytes 17 and 18 hold a little-endian running count. The answer's 0x008E = 142 is 71 +
        // 71.
        QCOMPARE(records[0].mid(17, 2), hex("4700"));
        QCOMPARE(records[1].mid(17, 2), hex("8E00"));
    }

    // The node hears the controller only within 1 % of its own rate; otherwise the frame
    // finds no acknowledge and nothing answers.
    void nodeAnswersOnlyAtItsRate_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("nodeRate");
        QTest::addColumn<QByteArray>("baud");
        QTest::addColumn<bool>("answered");
        const int tavrik = int(SimAdapter::Model::Tavrik), orvel = int(SimAdapter::Model::Orvel);
        QTest::newRow("1000 at 42 MHz") << tavrik << 1000 << QByteArray("E41001") << true;
        QTest::newRow("1000 at 72 MHz") << orvel << 1000 << QByteArray("721005") << true;
        QTest::newRow("42 MHz timing on 72 MHz") << orvel << 1000 << QByteArray("E41001") << false;
        QTest::newRow("807.7 for 800: 0.96 % off") << tavrik << 800 << QByteArray("10100C") << true;
        QTest::newRow("101.7 for 100: 1.7 % off") << tavrik << 100 << QByteArray("22103A") << false;
        QTest::newRow("500 for 1000") << tavrik << 1000 << QByteArray("A11005") << false;
    }
    void nodeAnswersOnlyAtItsRate()
    {
        QFETCH(int, model);
        QFETCH(int, nodeRate);
        QFETCH(QByteArray, baud);
        QFETCH(bool, answered);
        // This port keeps each sendData call as one record and ignores the per-report size, so
        // index 16 is the status byte.
        struct Port : SimPort {
            QList<QByteArray> records;
            QByteArray replies;
            void reply(const QByteArray &text, const QByteArray &) override { replies += text; }
            void sendData(const QByteArray &bytes, int) override { records << bytes; }
        } port;
        // The controller is built with 42000 for the Tavrik rows and 72000 for the Orvel rows,
        // matching the MHz in the row names.
        SimCan can(model == int(SimAdapter::Model::Tavrik) ? 42000 : 72000);
        can.node_rate = nodeRate;
        can.configure(QByteArray("CAN_NORMAL LBKMDIS SILMDIS BAUD" + baud).split(' '), port);
        QCOMPARE(port.replies, QByteArray("!M \r\n"));
        // The record goes straight to chunk, without the adapter's data phase or checksum.
        can.chunk(hex("0000002301000003112233000000"), port);
        QCOMPARE(port.records.size(), answered ? 2 : 1);
        // Status 1 on the sent frame is the missing acknowledge, and in that case no second record
        // follows.
        QCOMPARE(int(port.records[0][16]), answered ? 0 : 1);
    }

    // Frame records are taken one by one until the next "?W", whatever count it announced:
    // the bootloader announces 2 for a 13-byte record and 11 + R for an erase frame whose
    // records carry far more. A record before any data phase is refused and goes nowhere.
    void recordsAreTakenUntilTheNextPhase_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("exact one") << QByteArray("c");
        QTest::newRow("short of one") << QByteArray("2");
        // The counts are 0x0C = 12, exactly one 12-byte record; 2, less than one; and 0x24 = 36,
        // three records.
        QTest::newRow("exact three") << QByteArray("24");
    }
    void recordsAreTakenUntilTheNextPhase()
    {
        QFETCH(QByteArray, count);
        Adapter a;
        a.command("?M CAN_NORMAL LBKMEN SILMEN BAUDE41001 \r\n");
        const QByteArray record = hex("000000230100000179000000");
        a.reports.clear();
        // Before any ?W, the adapter sends a single CMD_INVALID report and nothing else.
        a.command("?D 0 c \r\n", record + Adapter::checksum(record));
        QCOMPARE(a.reports.size(), 1);
        QCOMPARE(a.lastText(), QByteArray("!D CMD_INVALID \r\n"));
        a.command("?W 0 " + count + " \r\n");
        for (int i = 0; i < 3; ++i) {
            a.reports.clear();
            a.command("?D 0 c \r\n", record + Adapter::checksum(record));
            // A record taken is acknowledged and reported sent and looped back.
            QCOMPARE(a.reports.size(), 3);
            QCOMPARE(a.reports[0].mid(1, 5), QByteArray("!D \r\n"));
        }
    }

    void badRecordsAreRefused()
    {
        Adapter a;
        a.command("?M CAN_NORMAL LBKMEN SILMEN BAUDE41001 \r\n");
        a.command("?W 0 40 \r\n");
        // The count byte is 9, with twelve zero bytes after the header: 8 + 12 = 20 = 0x14 bytes
        // in all.
        const QByteArray bad = hex("0000002301000009") + QByteArray(12, '\0');
        a.command("?D 0 14 \r\n", bad + Adapter::checksum(bad));
        QCOMPARE(a.lastText(), QByteArray("!D COUNT_ERROR \r\n"));
        a.command("?W 0 c \r\n");
        const QByteArray record = hex("000000230100000179000000");
        // A zero checksum does not match the sum 0x9E, so the record is refused.
        a.command("?D 0 c \r\n", record + char(0));
        QCOMPARE(a.lastText(), QByteArray("!D CHECK_ERROR \r\n"));
    }

    // A function that takes whole data phases still gets them whole.
    void wholePhasesAreUnchanged()
    {
        // A function that owns the keyword WHOLE, counts as always open, and records the bytes
        // that reach its transfer.
        struct Whole : SimFunction {
            QByteArray written;
            bool ownsKeyword(const QByteArray &k) const override { return k == "WHOLE"; }
            void configure(const QList<QByteArray> &, SimPort &port) override { port.reply("!M \r\n"); }
            bool isOpen() const override { return true; }
            void transfer(const QByteArray &w, int, SimPort &port) override
            {
                written = w;
                port.reply("!D DONE \r\n");
            }
        };
        Adapter a;
        Whole &whole = a.sim.add<Whole>();
        a.command("?W 0 3 \r\n");
        a.command("?D 0 2 \r\n", hex("0102") + char(3));
        // The first two of three announced bytes, with checksum 1 + 2 = 3, are acknowledged
        // without reaching transfer.
        QCOMPARE(a.lastText(), QByteArray("!D \r\n"));
        a.command("?D 0 2 \r\n", hex("0304") + char(7));
        // Two more bytes would make four of an announced three, so they are refused.
        QCOMPARE(a.lastText(), QByteArray("!D COUNT_ERROR \r\n"));
        a.command("?W 0 3 \r\n");
        a.command("?D 0 3 \r\n", hex("010203") + char(6));
        // After a fresh ?W, all three bytes arrive in one phase and reach transfer, whose own
        // reply is passed on.
        QCOMPARE(a.lastText(), QByteArray("!D DONE \r\n"));
        // Only the three bytes of this phase arrive; the 01 02 from the earlier phase are not
        // included.
        QCOMPARE(whole.written, hex("010203"));
    }
};

QTEST_GUILESS_MAIN(TestSimCan)
#include "tst_simcan.moc"
