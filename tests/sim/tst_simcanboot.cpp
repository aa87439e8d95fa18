// The bootloader node on the simulated CAN bus: frames gathered from CAN frames by their length
// bytes, every record echoed before the answers, answers as CAN frames.

#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "simwire.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray withCheck(QByteArray frame)
{
    quint8 x = 0;
    for (char c : frame)
        x ^= quint8(c);
    return frame + char(x);
}

// One record the adapter reported: direction and data.
struct Seen {
    int direction;
    QByteArray data;
    bool operator==(const Seen &o) const { return direction == o.direction && data == o.data; }
};

struct Bus : SimWire {
    SimCanBootNode *node = nullptr;

    Bus()
    {
        command("?M CAN_NORMAL LBKMDIS SILMDIS BAUD721005 \r\n");
        auto boot = std::make_unique<SimCanBootNode>(*SimBootChip::byName("TVK-C32"));
        node = boot.get();
        sim.function<SimCan>()->setBootNode(std::move(boot));
    }

    // Writes a frame as the programmer does, 8 bytes to a record, and returns what the adapter
    // reported by the time the loader has had `work` to answer.
    QList<Seen> write(const QByteArray &frame, std::chrono::milliseconds work = 1ms)
    {
        command("?W 0 2 \r\n");
        QList<QByteArray> reports;
        for (int at = 0; at < frame.size(); at += 8) {
            const QByteArray piece = frame.mid(at, 8);
            const QByteArray record = hex("00000023010000") + char(piece.size()) + piece + QByteArray(3, '\0');
            quint8 sum = 0;
            for (char c : record)
                sum += quint8(c);
            command("?D 0 " + QByteArray::number(record.size(), 16) + " \r\n" + record + char(sum));
            reports += sent;
        }
        run(work);
        reports += sent;
        QList<Seen> seen;
        for (const QByteArray &r : reports) {
            if (r.mid(1, 7) == "?D 0 13") {
                const QByteArray rec = r.mid(11, 19);
                seen.append({rec[0], rec.mid(8, quint8(rec[7]))});
            }
        }
        return seen;
    }
    // The answers of a frame, echoes left out.
    QList<QByteArray> answers(const QByteArray &frame, std::chrono::milliseconds work = 1ms)
    {
        QList<QByteArray> got;
        for (const Seen &s : write(frame, work)) {
            if (s.direction == 1)
                got.append(s.data);
        }
        return got;
    }
};

const QByteArray Ack(1, char(0x79));
const QByteArray Nack(1, char(0x1F));

} // namespace

class TestSimCanBoot : public QObject
{
    Q_OBJECT

private slots:
    // Every record is echoed before the answer; the answering node keeps silent.
    void echoThenAnswer()
    {
        Bus bus;
        QCOMPARE(bus.write(hex("3F")), (QList<Seen>{{0, hex("3F")}, {1, Ack}}));
        const QByteArray address = withCheck(hex("08000000"));
        QCOMPARE(bus.write(hex("B14E")), (QList<Seen>{{0, hex("B14E")}, {1, Ack}}));
        QCOMPARE(bus.write(address), (QList<Seen>{{0, address}, {1, Ack}}));
        // A data frame of 16 bytes comes in two full records: its length byte tells the node
        // that it is whole.
        const QByteArray data = withCheck(char(13) + QByteArray("0123456789ABCD"));
        QCOMPARE(data.size(), 16);
        QCOMPARE(bus.write(data), (QList<Seen>{{0, data.left(8)}, {0, data.mid(8)}, {1, Ack}}));
        QCOMPARE(bus.node->target().memory(0x08000000, 14), QByteArray("0123456789ABCD"));
    }

    void answersAsFrames()
    {
        Bus bus;
        bus.write(hex("3F"));
        bus.node->target().poke(0x08000010, 0x5A);
        // A read of 20 bytes: the count's ACK, then frames of 8, 8 and 4 bytes.
        QCOMPARE(bus.answers(hex("916E")), QList<QByteArray>{Ack});
        QCOMPARE(bus.answers(withCheck(hex("0800000C"))), QList<QByteArray>{Ack});
        QByteArray read(20, char(0xFF));
        read[4] = 0x5A;
        QCOMPARE(bus.answers(hex("13EC")), (QList<QByteArray>{Ack, read.left(8), read.mid(8, 8), read.mid(16)}));
        // The CRC of a range: ACK, then one frame of its 4 bytes, the least significant first.
        QCOMPARE(bus.answers(hex("D02F")), QList<QByteArray>{Ack});
        QCOMPARE(bus.answers(withCheck(hex("08000010"))), QList<QByteArray>{Ack});
        const quint32 crc = SimBootTarget::Crc32(QByteArray(1, 0x5A) + QByteArray(3, char(0xFF)));
        QByteArray le;
        for (int shift = 0; shift < 32; shift += 8)
            le.append(char(crc >> shift));
        QCOMPARE(bus.answers(withCheck(hex("00000003"))), (QList<QByteArray>{Ack, le}));
        // A blank check: ACK, then the result (not blank here).
        QCOMPARE(bus.answers(hex("D12E")), QList<QByteArray>{Ack});
        QCOMPARE(bus.answers(withCheck(hex("08000010"))), QList<QByteArray>{Ack});
        QCOMPARE(bus.answers(withCheck(hex("00000003"))), (QList<QByteArray>{Ack, Nack}));
    }

    // An erase frame of 50 pages goes in 13 records whatever the announced count; the node
    // answers once the loader has erased them.
    void longEraseFrame()
    {
        Bus bus;
        bus.write(hex("3F"));
        bus.node->target().poke(0x08000000 + 31 * 0x800, 0x00);
        QByteArray frame = hex("001F");
        for (int page = 0; page < 32; ++page)
            frame += QByteArray(1, '\0') + char(page);
        frame = withCheck(frame);
        QCOMPARE(bus.answers(hex("C43B")), QList<QByteArray>{Ack});
        QCOMPARE(bus.answers(frame, 10ms), QList<QByteArray>{});
        QVERIFY(bus.node->answering());
        QVERIFY(bus.sim.streaming());
        bus.run(1000ms);
        QCOMPARE(bus.allData().mid(8, 1), Ack);
        QVERIFY(!bus.sim.streaming());
        QCOMPARE(bus.node->target().memory(0x08000000 + 31 * 0x800, 1), QByteArray(1, char(0xFF)));
    }

    // A frame left unfinished is dropped after a pause; the next start is heard as a start.
    void unfinishedFrameIsDropped()
    {
        Bus bus;
        bus.write(hex("3F"));
        bus.write(hex("B14E"));
        bus.write(withCheck(hex("08000000")));
        // The first record of a 130-byte data frame, then nothing.
        QCOMPARE(bus.answers(char(127) + QByteArray(7, 'x')), QList<QByteArray>{});
        bus.run(SimCanBootNode::FrameGap + 1ms);
        QCOMPARE(bus.answers(hex("3F")), QList<QByteArray>{Ack});
    }

    // Without the node, the answering node is back.
    void answeringNodeWithoutBootloader()
    {
        Bus bus;
        bus.sim.function<SimCan>()->setBootNode(nullptr);
        QCOMPARE(bus.write(hex("3F")), (QList<Seen>{{0, hex("3F")}, {1, hex("C0")}}));
    }
};

QTEST_GUILESS_MAIN(TestSimCanBoot)
#include "tst_simcanboot.moc"
