// The simulated bootloader target: its loader's answers to good and bad frames, its busy and
// restart times on a manual clock, its certification rule, and how the I2C and SPI sides of
// the simulated adapter carry it (address not acknowledged or not ready while it restarts,
// power-down through the supply, the adapter's replies to the writes and reads).

#include "simwire.h"
#include "sim/simboottarget.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {
QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

constexpr char Ack = 0x79;
constexpr char Nack = 0x1F;

// The frames written here on purpose byte by byte: the simulator does not share the program's
// frame builders.
QByteArray withXor(QByteArray bytes)
{
    char x = 0;
    for (char c : bytes)
        x ^= c;
    return bytes + x;
}
QByteArray opcode(quint8 code)
{
    return B({char(code), char(code ^ 0xFF)});
}
QByteArray address(quint32 a)
{
    return withXor(B({char(a >> 24), char(a >> 16), char(a >> 8), char(a)}));
}
QByteArray count(int n)
{
    return B({char(n - 1), char((n - 1) ^ 0xFF)});
}
QByteArray data(const QByteArray &bytes)
{
    return withXor(char(bytes.size() - 1) + bytes);
}

struct Target {
    SimManualClock clock;
    SimBootTarget t;
    explicit Target(const char *chip = "TVK-S16") : t(*SimBootChip::byName(chip)) { t.setClock(clock); }
    // Writes the frames one by one, each followed by 1 ms, and returns every answer byte that
    // was ready after each.
    QByteArray exchange(const QList<QByteArray> &frames)
    {
        QByteArray out;
        for (const QByteArray &f : frames) {
            t.take(f);
            clock.advance(1ms);
            for (QByteArray b = t.read(1); quint8(b[0]) != SimBootTarget::NotReady; b = t.read(1))
                out += b;
        }
        return out;
    }
};
} // namespace

class TestSimBootTarget : public QObject
{
    Q_OBJECT
private slots:
    void loaderAnswersFrames_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("answers");
        const QByteArray start(1, 0x3F);
        QTest::newRow("start") << QList<QByteArray>{start} << QByteArray(1, Ack);
        QTest::newRow("opcode before start") << QList<QByteArray>{opcode(0xC4)} << QByteArray(1, Nack);
        QTest::newRow("unknown opcode") << QList<QByteArray>{start, opcode(0x55)} << B({Ack, Nack});
        QTest::newRow("opcode without complement")
            << QList<QByteArray>{start, QByteArray("\xC4\x3C", 2)} << B({Ack, Nack});
        QTest::newRow("address with a wrong check byte")
            << QList<QByteArray>{start, opcode(0x91), address(0x08000000).left(4) + char(0)} << B({Ack, Ack, Nack});
        QTest::newRow("address outside the banks")
            << QList<QByteArray>{start, opcode(0x91), address(0x08004000)} << B({Ack, Ack, Nack});
        QTest::newRow("read past the bank's end")
            << QList<QByteArray>{start, opcode(0x91), address(0x08003FFE), count(4)} << B({Ack, Ack, Ack, Nack});
        QTest::newRow("a NACK ends the command; the next opcode is taken")
            << QList<QByteArray>{start, opcode(0x91), address(0x09000000), opcode(0xB1)} << B({Ack, Ack, Nack, Ack});
        QTest::newRow("go to the application: two answers")
            << QList<QByteArray>{start, opcode(0xA1), address(0xFFFFFFFE)} << B({Ack, Ack, Ack, Ack});
    }
    void loaderAnswersFrames()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, answers);
        Target target;
        QCOMPARE(target.exchange(frames).toHex(), answers.toHex());
    }

    void programReadBlankAndCrc()
    {
        Target target;
        const QByteArray bytes = "123456789";
        QCOMPARE(target.exchange({QByteArray(1, 0x3F), opcode(0xB1), address(0x08000100), data(bytes)}).toHex(),
                 QByteArray(4, Ack).toHex());
        QCOMPARE(target.t.memory(0x08000100, 9), bytes);
        // Read back, blank check of a written and of an erased range, CRC-32 (zlib) of the range.
        QCOMPARE(target.exchange({opcode(0x91), address(0x08000101), count(3)}), QByteArray("yyy234"));
        const QByteArray length = withXor(QByteArray("\0\0\0\x08", 4));
        QCOMPARE(target.exchange({opcode(0xD1), address(0x08000100), length}).toHex(),
                 B({Ack, Ack, Ack, Nack}).toHex());
        QCOMPARE(target.exchange({opcode(0xD1), address(0x08000200), length}), QByteArray(4, Ack));
        // 0xCBF43926, least significant byte first
        QCOMPARE(target.exchange({opcode(0xD0), address(0x08000100), length}).toHex(), QByteArray("7979792639f4cb"));
        // Programming clears bits only: writing over written bytes comes out wrong.
        QCOMPARE(target.exchange({opcode(0xB1), address(0x08000100), data("A")}).toHex(), B({Ack, Ack, Nack}).toHex());
    }

    void eraseTakesItsTimeAndIsNotReadyMeanwhile()
    {
        Target target("TVK-D64C");
        // The chip wants its certification before it erases.
        QByteArray erase = QByteArray("\x00\x13", 2);
        for (int page = 0; page < 20; ++page)
            erase += B({0, char(page)});
        erase = withXor(erase);
        QCOMPARE(target.exchange({QByteArray(1, 0x3F), opcode(0xC4)}), B({Ack, Nack}));
        QByteArray random(32, 0);
        for (int i = 0; i < 32; ++i)
            random[i] = char(i * 7);
        QByteArray pass(32, 0);
        for (int i = 0; i < 32; ++i)
            pass[i] = char(SimBootTarget::PassByte(random, i));
        QByteArray wrong = pass;
        wrong[5] = char(wrong[5] ^ 1);
        QCOMPARE(target.exchange({opcode(0xE6), withXor(random), withXor(wrong)}), B({Ack, Ack, Nack}));
        QCOMPARE(target.exchange({opcode(0xE6), withXor(random), withXor(pass), opcode(0xC4)}), QByteArray(4, Ack));

        target.t.poke(0x08000000, 0x12);
        target.t.take(erase);
        target.clock.advance(SimBootTarget::ErasePageTime * 20 - 1ms);
        QCOMPARE(quint8(target.t.read(1)[0]), SimBootTarget::NotReady);
        target.clock.advance(1ms);
        QCOMPARE(target.t.read(1), QByteArray(1, Ack));
        QVERIFY(SimBootTarget::ErasePageTime * 20 < 1500ms);
        QCOMPARE(target.t.memory(0x08000000, 1), QByteArray(1, char(0xFF)));
    }

    void goLeavesTheLoaderAndResetsBringItBack()
    {
        Target target("TVK-R32S");
        QCOMPARE(target.exchange({QByteArray(1, 0x3F), opcode(0xA1), address(0xFFFFFFFE)}), QByteArray(4, Ack));
        QVERIFY(!target.t.inLoader());
        QCOMPARE(target.exchange({QByteArray(1, 0x3F)}), QByteArray()); // the application ignores it
        // The reset code restarts it: silent for its restart time, then its loader.
        target.t.take(QByteArray("\x5A\xA5\x01", 3));
        QVERIFY(target.t.restarting());
        target.clock.advance(target.t.chip().restart_time);
        QVERIFY(!target.t.restarting());
        QCOMPARE(target.exchange({opcode(0x91)}), QByteArray(1, Nack)); // not connected yet
        QCOMPARE(target.exchange({QByteArray(1, 0x3F), opcode(0xA1), address(0xFFFFFFFD)}), QByteArray(4, Ack));
        QVERIFY(target.t.inLoader());
    }

    void framesInPiecesSayWhatTheyLack()
    {
        Target target;
        QCOMPARE(target.t.missing({}), 1);
        QCOMPARE(target.t.missing(QByteArray(1, 0x3F)), 0);
        target.exchange({QByteArray(1, 0x3F), opcode(0xB1), address(0x08000000)});
        QCOMPARE(target.t.missing(QByteArray(1, char(0x7F))), 129); // 128 bytes and the check byte
        target.exchange({data(QByteArray(4, 0))});
        target.exchange({opcode(0xC4)});
        QCOMPARE(target.t.missing(QByteArray("\x00\x02", 2)), 7);
    }

    void adapterCarriesTheTargetOnI2c()
    {
        SimWire w;
        SimI2c &i2c = *w.sim.function<SimI2c>();
        i2c.boot.setChip(*SimBootChip::byName("TVK-R32S"));
        QCOMPARE(w.command("?M IIC_NORMAL MSTM ADD7 CLK400 SAD38 PU1 \r\n"), QByteArray("!M \r\n"));
        w.command("?W 0 1 \r\n");
        QCOMPARE(w.command(QByteArray("?D 0 1 \r\n") + "\x3F\x3F"), QByteArray("!D 0 1 OK \r\n"));
        w.clock.advance(1ms);
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("?D 0 01 \r\n"));
        QCOMPARE(w.data(0), QByteArray(1, Ack));
        // The reset code: the chip restarts and does not acknowledge its address meanwhile.
        w.command("?W 0 3 \r\n");
        QCOMPARE(w.command(QByteArray("?D 0 3 \r\n") + QByteArray("\x5A\xA5\x01\x00", 4)),
                 QByteArray("!D 0 3 OK \r\n"));
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("!R SLAVE_NACK \r\n"));
        w.clock.advance(15ms);
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("?D 0 01 \r\n"));
        // The supply down and up again restarts it too.
        QCOMPARE(w.command("?M ADJ VOL1.0 \r\n"), QByteArray("!M ADJ \r\n"));
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("!R SLAVE_NACK \r\n"));
        w.command("?M ADJ VOL1.8 \r\n");
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("!R SLAVE_NACK \r\n"));
        w.clock.advance(15ms);
        QCOMPARE(w.command("?R 0 1 \r\n"), QByteArray("?D 0 01 \r\n"));
    }

    void adapterSelectsTheTargetOnSpi()
    {
        SimWire w;
        SimSpi &spi = *w.sim.function<SimSpi>();
        QCOMPARE(w.command("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD8 \r\n"), QByteArray("!M \r\n"));
        // The flash sits on the chip select until the target is chosen.
        w.command("?W 0 1 \r\n");
        w.command(QByteArray("?D 0 1 \r\n") + "\x3F\x3F");
        w.command("?R 0 1 \r\n");
        QCOMPARE(w.data(0), QByteArray(1, char(0xFF)));
        spi.boot_selected = true;
        w.command("?W 0 1 \r\n");
        QCOMPARE(w.command(QByteArray("?D 0 1 \r\n") + "\x3F\x3F"), QByteArray("!D 0 1 OK \r\n"));
        w.command("?R 0 1 \r\n");
        QCOMPARE(w.data(0), QByteArray(1, char(SimBootTarget::NotReady)));
        w.clock.advance(1ms);
        w.command("?R 0 1 \r\n");
        QCOMPARE(w.data(0), QByteArray(1, Ack));
        // While it restarts it answers not ready.
        w.command("?M ADJ VOL1.0 \r\n");
        w.command("?M ADJ VOL3.3 \r\n");
        w.command("?R 0 1 \r\n");
        QCOMPARE(w.data(0), QByteArray(1, char(SimBootTarget::NotReady)));
    }
};

QTEST_GUILESS_MAIN(TestSimBootTarget)
#include "tst_simboottarget.moc"
