// tavrik-cli run as a process on the simulated adapter, as a script runs it: what it writes
// lands on the chip (looked at in the chip files the simulator keeps between calls), refusals
// end with their exit code and message, a verify names the first differing address, and Ctrl-C
// ends with 130, no partial file and the chip's neighbouring bytes back in place.

#include "scenario.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// The exit code of a process that ended normally, or -1 when it crashed or was ended by a signal;
// out and err hold everything it wrote, decoded as UTF-8.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// The caller owns the returned process and must hand it to Finish, which deletes it; keeping start
// and finish apart lets the Ctrl-C tests read standard error and send signals while the program
// still runs.
QProcess *Start(const QStringList &arguments)
{
    auto *process = new QProcess;
    process->start(QStringLiteral(TAVRIK_CLI), arguments);
    process->waitForStarted();
    return process;
}

// Both streams are read only after the end, so whatever a test already drained with
// readAllStandardError is no longer in err; that is why the interrupt tests join what they
// collected with o.err.
Outcome Finish(QProcess *process, int limit_ms = 120000)
{
    process->waitForFinished(limit_ms);
    Outcome o;
    // exitCode means nothing after a crash, so any end other than a normal one becomes -1, which
    // matches no expected code.
    o.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    o.out = QString::fromUtf8(process->readAllStandardOutput());
    o.err = QString::fromUtf8(process->readAllStandardError());
    delete process;
    return o;
}

Outcome Cli(const QStringList &arguments)
{
    return Finish(Start(arguments));
}

// The generator is seeded with the size, so a given size gives the same bytes in every run and
// every test; a failure reproduces, and two calls with equal sizes return equal data.
QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(size);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte went out.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a chip file the simulator never
    // wrote compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder for the files of a test and for the simulated chips kept between its calls.
struct Bench {
    // The folder and everything in it go away when the Bench does, at the end of each test
    // function.
    QTemporaryDir dir;
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Passed as --simulate-state; with one adapter its chip files sit directly in it, with several
    // each adapter has a numbered subfolder, as the paths used in firmware() and
    // gangWritesEveryAdapter show.
    QString state() const { return dir.filePath(QStringLiteral("chips")); }
    // Runs on the zero-latency simulator with the chips kept in state().
    Outcome run(const QString &simulate, const QStringList &arguments) const
    {
        // The state folder is passed on every call, so a second call finds the chips exactly as
        // the first one left them.
        return Cli(QStringList{"--simulate=" + simulate, "--simulate-state", state(), "-q"} + arguments);
    }
    QByteArray flash() const { return Read(state() + "/flash.bin"); }
    QByteArray eeprom() const { return Read(state() + "/eeprom.bin"); }
    // The version of the firmware the simulated adapter runs (of adapter n of several); empty
    // while it runs only its loader.
    QByteArray firmware(int n = 0) const
    {
        // n of 0 reads the single adapter's file; n of 1 or more reads the file in that adapter's
        // numbered subfolder.
        return Read(n ? QStringLiteral("%1/%2/firmware.txt").arg(state()).arg(n) : state() + "/firmware.txt");
    }
    // A firmware file for the Tavrik adapter (its application at 0x08020000) with the version
    // mark the adapter reports once it runs the image.
    QString firmwareFile(const char *name, const QByteArray &version, int size = 0x2000) const
    {
        QByteArray image = RandomBytes(size);
        image.replace(0x100, version.size() + 7, "FWVER:" + version + '\0');
        const QString path = file(name);
        // An empty path comes back when the file cannot be written, and the update then refuses a
        // file that is not there.
        return Write(path, HexText(0x08020000, image)) ? path : QString();
    }
};

} // namespace

class TestCliRun : public QObject
{
    Q_OBJECT
private slots:
    void flashWriteThenReadBack()
    {
        Bench b;
        // 70001 bytes written at 0x1234, an odd length at an offset on no round boundary, so the
        // first and last pieces of the transfer are partial ones.
        const QByteArray image = RandomBytes(70001);
        QVERIFY(Write(b.file("image.bin"), image));
        const Outcome written = b.run("tavrik,fast", {"flash", "write", "--offset", "0x1234", b.file("image.bin")});
        QCOMPARE(written.code, 0);
        // The offset is printed with six hex digits.
        QCOMPARE(written.out, QStringLiteral("wrote 70001 bytes at 0x001234, verified\n"));
        const Outcome read = b.run("tavrik,fast", {"flash", "read", "--offset", "0x1234", "--length", "70001", b.file("back.bin")});
        QCOMPARE(read.code, 0);
        QCOMPARE(Read(b.file("back.bin")), image);
        // The chip file is checked directly as well, so a write and a read that agreed on a wrong
        // place would still fail.
        QCOMPARE(b.flash().mid(0x1234, image.size()), image);
    }

    // The erase units of a write are wider than the write: what they held around it stays.
    void writeInsideSectorsKeepsNeighbours()
    {
        Bench b;
        const QByteArray before = RandomBytes(0x3000);
        QVERIFY(Write(b.file("before.bin"), before));
        QCOMPARE(b.run("orvel,fast", {"flash", "write", b.file("before.bin")}).code, 0);
        const QByteArray middle = RandomBytes(0x1100);
        QVERIFY(Write(b.file("middle.bin"), middle));
        // The new data covers 0xF80 to 0xF80 + 0x1100 = 0x2080, starting and ending inside the
        // region written first, so the bytes below 0xF80 and from 0x2080 to 0x3000 must come back
        // unchanged after their erase.
        QCOMPARE(b.run("orvel,fast", {"flash", "write", "--offset", "0xF80", b.file("middle.bin")}).code, 0);
        QByteArray expected = before;
        expected.replace(0xF80, middle.size(), middle);
        QCOMPARE(b.flash().left(0x3000), expected);
        // The 0x1000 bytes after the first write were never written and must still read 0xFF, the
        // erased value, so the write spilled nothing past its own erase units.
        QVERIFY(b.flash().mid(0x3000, 0x1000) == QByteArray(0x1000, '\xFF'));
    }

    void refusals_data()
    {
        // Each row gives the simulator's description, the arguments (IMAGE and OUT stand for files
        // of the test), the expected exit code and a piece of standard error; the rows use 2 for
        // bad arguments or files, 3 for a missing adapter, 4 for a chip or bus that refuses and 5
        // for a time-out.
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Given literally rather than through a placeholder, so the expected message can quote the
        // path.
        const QString missing = QStringLiteral("/nonexistent/image.bin");
        QTest::newRow("protected flash") << "tavrik,fast,flash-protected" << QStringList{"flash", "write", "IMAGE"} << 4
                                         << "提示:芯片未执行擦除或写入(写保护?),操作失败";
        QTest::newRow("no flash, data line high") << "tavrik,fast,no-flash-high" << QStringList{"flash", "write", "IMAGE"} << 4
                                                  << "no flash chip answers on the SPI bus (ID FFFFFF)";
        QTest::newRow("no flash, data line low") << "orvel,fast,no-flash-low" << QStringList{"flash", "read", "OUT"} << 4
                                                 << "(ID 000000)";
        QTest::newRow("silent adapter") << "tavrik,fast,silent" << QStringList{"flash", "id"} << 5
                                        << "time-out: SPI模块发送命令超时!";
        QTest::newRow("adapter in its loader") << "tavrik,fast,loader" << QStringList{"flash", "id"} << 3 << "runs only its boot loader";
        QTest::newRow("no such adapter") << "tavrik,fast" << QStringList{"--adapter", "TVK0", "flash", "id"} << 3
                                         << "no adapter with serial number or path 'TVK0'";
        QTest::newRow("unreadable file") << "tavrik,fast" << QStringList{"flash", "write", missing} << 2
                                         << "cannot read '/nonexistent/image.bin'";
        // 0x7FFFF0 is 16 bytes short of the 8 MiB end (0x800000) and the image is 64 bytes long,
        // so it would run 48 bytes past the chip.
        QTest::newRow("past the chip") << "tavrik,fast" << QStringList{"flash", "write", "--offset", "0x7FFFF0", "IMAGE"} << 2
                                       << "runs past the chip's 8388608 bytes";
        QTest::newRow("unknown simulated model") << "nokia" << QStringList{"flash", "id"} << 2 << "--simulate: unknown model 'nokia'";
        // 0x1F0 is 496; 496 + 64 = 560, past the 512 bytes of the chip.
        QTest::newRow("EEPROM past its end") << "tavrik,fast" << QStringList{"eeprom", "write", "--address", "0x1F0", "IMAGE"} << 2
                                             << "run past the 512 bytes of the chip";
        // "*2" simulates two adapters, so --all would have more than one to choose from.
        QTest::newRow("--all with --adapter") << "tavrik*2,fast" << QStringList{"--all", "--adapter", "TVK0", "flash", "id"} << 2
                                              << "--all and --adapter do not go together";
        QTest::newRow("--all with a read") << "tavrik*2,fast" << QStringList{"--all", "flash", "read", "OUT"} << 2
                                           << "--all does not go with a read";
        QTest::newRow("no EEPROM answers") << "tavrik,fast,eeprom=24C02" << QStringList{"eeprom", "read", "--chip", "24C64", "OUT"}
                                           << 4 << "";
    }
    void refusals()
    {
        QFETCH(QString, simulate);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        Bench b;
        QVERIFY(Write(b.file("image.bin"), RandomBytes(64)));
        // The patterns are anchored, so only an argument that is exactly IMAGE or OUT is replaced.
        arguments.replaceInStrings(QRegularExpression("^IMAGE$"), b.file("image.bin"));
        arguments.replaceInStrings(QRegularExpression("^OUT$"), b.file("out.bin"));
        // No --simulate-state here, so every row starts from fresh simulated chips; the Bench only
        // holds the input and output files.
        const Outcome o = Cli(QStringList{"--simulate=" + simulate, "-q"} + arguments);
        QCOMPARE(o.code, code);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        QVERIFY(o.out.isEmpty());
        // A refused read must not leave an output file behind, not even an empty one.
        QVERIFY(!QFile::exists(b.file("out.bin")));
    }

    void flippedByteIsNamed()
    {
        Bench b;
        QByteArray image = RandomBytes(5000);
        QVERIFY(Write(b.file("image.bin"), image));
        QCOMPARE(b.run("tavrik,fast", {"flash", "write", "--offset", "0x100", b.file("image.bin")}).code, 0);
        // The first verify must pass, so the mismatch below comes from the flipped byte alone.
        QCOMPARE(b.run("tavrik,fast", {"flash", "verify", "--offset", "0x100", b.file("image.bin")}).code, 0);
        // Flipping one bit of byte 1234 gives exactly one differing byte, at 0x100 + 1234 = 1490 =
        // 0x5D2.
        image[1234] = char(image[1234] ^ 0x10);
        QVERIFY(Write(b.file("image.bin"), image));
        const Outcome o = b.run("tavrik,fast", {"--json", "flash", "verify", "--offset", "0x100", b.file("image.bin")});
        // A verify mismatch ends with 1, apart from the refusal codes.
        QCOMPARE(o.code, 1);
        const QJsonObject result = QJsonDocument::fromJson(o.out.toUtf8()).object();
        // With --json the result object goes to standard output while the message still goes to
        // standard error.
        QCOMPARE(result.value("first").toInt(), 0x100 + 1234);
        QCOMPARE(result.value("count").toInt(), 1);
        QVERIFY2(o.err.contains("verify mismatch at 0x0005d2"), qPrintable(o.err));
    }

    void eepromAcrossPages_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        // 0xF5 + 300 = 545 = 0x221, so this write crosses the boundaries at 0x100 and 0x200.
        QTest::newRow("24C16: pages and 256-byte blocks") << "24C16" << 0xF5 << 300;
        // 0x7F + 400 = 527 = 0x20F, so the write starts one byte before 0x80 and covers addresses
        // that need both address bytes.
        QTest::newRow("24C512: two address bytes") << "24C512" << 0x7F << 400;
    }
    void eepromAcrossPages()
    {
        QFETCH(QString, part);
        QFETCH(int, address);
        QFETCH(int, length);
        Bench b;
        const QByteArray data = RandomBytes(length);
        QVERIFY(Write(b.file("data.bin"), data));
        const QString simulate = "tavrik,fast,eeprom=" + part;
        const Outcome written = b.run(simulate, {"eeprom", "write", "--chip", part, "--address", QString::number(address),
                                                 b.file("data.bin")});
        QCOMPARE(written.code, 0);
        QCOMPARE(b.eeprom().mid(address, length), data);
        // Without --address and --length the read takes the whole chip, which must equal the
        // simulator's chip file byte for byte.
        const Outcome read = b.run(simulate, {"eeprom", "read", "--chip", part, b.file("all.bin")});
        QCOMPARE(read.code, 0);
        QCOMPARE(Read(b.file("all.bin")), b.eeprom());
        QCOMPARE(b.run(simulate, {"eeprom", "verify", "--chip", part, "--address", QString::number(address), b.file("data.bin")}).code, 0);
    }

    // The bootloader over each bus: a program verifies what it wrote; a verify of a target that
    // holds something else names the first differing address (the CAN target's check value
    // tells only that it differs).
    void bootloader_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("mismatch");
        // The row gives the simulator's description, the bus and chip that choose the demo image,
        // and the text expected on the failing verify.
        QTest::newRow("I2C") << "tavrik,fast" << "i2c" << "TVK-S16" << "at 0x08000000: 2991 bytes differ";
        QTest::newRow("SPI") << "orvel,fast,spiboot" << "spi" << "TVK-S16" << "at 0x08000000: 2991 bytes differ";
        QTest::newRow("CAN") << "tavrik,fast,canboot" << "can" << "TVK-C2B" << "the chip's check value differs";
    }
    void bootloader()
    {
        QFETCH(QString, simulate);
        QFETCH(QString, bus);
        QFETCH(QString, chip);
        QFETCH(QString, mismatch);
        // The demo image is looked up under the products folder of the run directory, by the bus
        // in capitals and the chip name.
        const QString hex = QStringLiteral(TAVRIK_RUN_DIR "/products/%1/%2_demo.hex").arg(bus.toUpper(), chip);
        const Outcome programmed = Cli({"--simulate=" + simulate, "-q", "boot", bus, "program", "--chip", chip, hex});
        QCOMPARE(programmed.code, 0);
        QVERIFY2(programmed.out.endsWith("done, verified\n"), qPrintable(programmed.out));
        // This call has no state folder, so it meets a fresh target, not the one just programmed,
        // and the verify must fail.
        const Outcome blank = Cli({"--simulate=" + simulate, "-q", "boot", bus, "verify", "--chip", chip, hex});
        // 1 is the mismatch code, as with a flash verify.
        QCOMPARE(blank.code, 1);
        QVERIFY2(blank.err.contains(mismatch), qPrintable(blank.err));
    }

    void bootloaderRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString s16 = QStringLiteral(TAVRIK_RUN_DIR "/products/I2C/TVK-S16_demo.hex");
        // The arguments follow "boot i2c program"; the demo image lists no target at address 39,
        // so the bus reports no answer and the program ends with 4.
        QTest::newRow("no target at that address") << QStringList{"--i2c-address", "39", "--chip", "TVK-S16", s16} << 4
                                                   << "从机无应答";
        QTest::newRow("unknown chip") << QStringList{"--chip", "TVK-X", s16} << 2 << "--chip must be one of: TVK-D64C, TVK-S16";
        QTest::newRow("certification wanted") << QStringList{"--chip", "TVK-D64C", s16} << 4 << "wants a certification";
        QTest::newRow("unreadable image") << QStringList{"--chip", "TVK-S16", "/nonexistent.hex"} << 2 << "'/nonexistent.hex': ";
    }
    void bootloaderRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Outcome o = Cli(QStringList{"--simulate=tavrik,fast", "-q", "boot", "i2c", "program"} + arguments);
        QCOMPARE(o.code, code);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
    }

    void adapterJobs_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // standard output, or standard error on a failure
        // The voltage is printed back in its shortest form, so "2.50" is told as "2.5 V".
        QTest::newRow("supply") << "orvel,fast" << QStringList{"supply", "2.50"} << 0 << "supply 2.5 V\n";
        QTest::newRow("supply out of range") << "orvel,fast" << QStringList{"supply", "5.5"} << 2
                                             << "'supply' needs one voltage from 1.0 to 5.0";
        QTest::newRow("supply, silent adapter") << "orvel,fast,silent" << QStringList{"supply", "3.3"} << 5 << "设置电压超时!";
        // A frame is written as a hex identifier, '#' and its data bytes; both an 11-bit and a
        // 29-bit identifier are sent here.
        QTest::newRow("CAN frames answered") << "tavrik,fast" << QStringList{"can", "send", "123#DEADBEEF", "1F334455#11"} << 0
                                             << "sent 2 frames\n";
        QTest::newRow("CAN frame at a rate no node hears") << "tavrik,fast" << QStringList{"can", "send", "--bitrate", "500", "123#01"}
                                                           << 4 << "frame 1 (123#01) was not acknowledged on the bus";
        // The R after '#' asks for a remote frame, which the program refuses with 2.
        QTest::newRow("CAN remote frame") << "tavrik,fast" << QStringList{"can", "send", "123#R"} << 2 << "data frames of 1 to 8 bytes";
        QTest::newRow("UART rate the adapter has not") << "tavrik,fast" << QStringList{"uart", "--baud", "921600"} << 4
                                                       << "the adapter refused to open the bus: 参数错误";
        QTest::newRow("firmware check") << "tavrik2,fast" << QStringList{"firmware", "check"} << 0 << "offers 1.0.3.2\n";
    }
    void adapterJobs()
    {
        QFETCH(QString, simulate);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        // Repeated: the job starts right on the adapter's answer, where a race would show.
        for (int run = 0; run < 3; ++run) {
            const Outcome o = Cli(QStringList{"--simulate=" + simulate, "-q"} + arguments);
            QCOMPARE(o.code, code);
            // Success is looked for on standard output and a failure on standard error; both
            // streams are printed when it does not match.
            QVERIFY2((code == 0 ? o.out : o.err).contains(said), qPrintable(o.out + o.err));
        }
    }

    // Standard input goes out on the UART and comes back through the simulated adapter's loopback;
    // the program ends once the input has ended and the line is quiet.
    void uartLoopsBack()
    {
        // 700 random bytes become 1400 hex characters, all printable ASCII, so converting the
        // output back with toLatin1 gives the very bytes sent.
        const QByteArray text = RandomBytes(700).toHex();
        QProcess *process = Start({"--simulate=orvel,fast", "-q", "uart", "--baud", "230400"});
        process->write(text);
        // Closing the write channel is the end of input the program waits for; without it the
        // program would never end and the call would run into its time limit.
        process->closeWriteChannel();
        // 30 s is long enough for 1400 characters at 230400 baud, with a wide margin.
        const Outcome o = Finish(process, 30000);
        QCOMPARE(o.code, 0);
        QCOMPARE(o.out.toLatin1(), text);
    }

    // --all: one job per adapter at once, one result line each. The second case pulls adapter 3
    // in the middle of its write: it fails alone and its code is the program's.
    void gangWritesEveryAdapter_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<int>("pulled");
        QTest::newRow("four adapters") << "tavrik*4,fast" << 0;
        QTest::newRow("adapter 3 pulled") << "tavrik*4,fast,unplug=3@300" << 3;
    }
    void gangWritesEveryAdapter()
    {
        QFETCH(QString, simulate);
        QFETCH(int, pulled);
        Bench b;
        // 0x40000 bytes (256 KiB) keep every adapter busy long enough that the fourth one can be
        // pulled partway through its write.
        const QByteArray image = RandomBytes(0x40000);
        QVERIFY(Write(b.file("image.bin"), image));
        const Outcome o = b.run(simulate, {"--all", "flash", "write", b.file("image.bin")});
        // Only the pulled adapter fails, and its code 3 becomes the program's; with all four fine
        // the code is 0.
        QCOMPARE(o.code, pulled ? 3 : 0);
        for (int n = 1; n <= 4; ++n) {
            // The serial is TVK202612 followed by the adapter number in four digits, so adapter 3
            // is TVK2026120003.
            const QString serial = QStringLiteral("TVK202612%1").arg(n, 4, 10, QLatin1Char('0'));
            // The two trailing spaces belong to the result line, so a match cannot stop on a
            // longer word that begins the same way.
            const QString result = n == pulled ? QStringLiteral(": no adapter, or the adapter left  ") : QStringLiteral(": ok  ");
            QVERIFY2(o.out.contains(serial + result), qPrintable(o.out));
            // The pulled adapter's chip is left unchecked, since its write stopped partway.
            if (n != pulled)
                QCOMPARE(Read(QStringLiteral("%1/%2/flash.bin").arg(b.state()).arg(n)).left(image.size()), image);
        }
        // The pulled adapter's error is reported on standard error, prefixed with its serial.
        if (pulled)
            QVERIFY2(o.err.contains("TVK2026120003: tavrik-cli: 设备已断开连接"), qPrintable(o.err));
    }

    // An adapter running its application restarts into its loader first; one in its loader is
    // written at once; with --all every adapter is. The check then tells the version written.
    void firmwareUpdateThenCheck_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<int>("adapters");
        QTest::newRow("application, own file") << "tavrik,fast" << true << 1;
        QTest::newRow("loader, the file beside the program") << "tavrik,fast,loader" << false << 1;
        QTest::newRow("two adapters with --all") << "tavrik*2,fast" << true << 2;
    }
    void firmwareUpdateThenCheck()
    {
        QFETCH(QString, simulate);
        QFETCH(bool, ownFile);
        QFETCH(int, adapters);
        Bench b;
        // Without a file, the one beside the program: "Tavrik V1.0.3.2.hex".
        const QByteArray version = ownFile ? QByteArray("2.0.0.7") : QByteArray("1.0.3.2");
        const QStringList all = adapters > 1 ? QStringList{"--all"} : QStringList{};
        QStringList arguments = all + QStringList{"firmware", "update"};
        if (ownFile)
            arguments << b.firmwareFile("Tavrik V2.0.0.7.hex", version);
        const Outcome updated = b.run(simulate, arguments);
        QCOMPARE(updated.code, 0);
        // One "written from" line is expected for each adapter.
        QCOMPARE(updated.out.count(QStringLiteral("firmware %1 written from ").arg(QLatin1String(version))), adapters);
        // With one adapter only n = 0 is read, the top-level firmware file; with two, n runs over
        // 1 and 2, the numbered subfolders.
        for (int n = adapters > 1 ? 1 : 0; n <= (adapters > 1 ? adapters : 0); ++n)
            QCOMPARE(b.firmware(n), version);
        const Outcome checked = b.run(simulate, all + QStringList{"firmware", "check"});
        QCOMPARE(checked.code, 0);
        const QString told = ownFile ? QStringLiteral("firmware 2.0.0.7, Tavrik V1.0.3.2.hex offers 1.0.3.2")
                                     : QStringLiteral("firmware 1.0.3.2, Tavrik V1.0.3.2.hex is the same");
        QVERIFY2(checked.out.count(told) == adapters, qPrintable(checked.out));
    }

    // A file that cannot be written ends with 2 and names it before the adapter is restarted.
    void firmwareFileRefusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // No text, so no file is written and the update meets a missing path.
        QTest::newRow("missing") << "none.hex" << QByteArray() << "none.hex': no such file";
        // The image lies at 0x08000000, below the application address 0x08020000, so the program
        // refuses to write it.
        QTest::newRow("below the application") << "low.hex" << HexText(0x08000000, QByteArray(64, 'x'))
                                               << "low.hex' cannot be written into the Tavrik";
        QList<QByteArray> lines = HexText(0x08020000, QByteArray(64, 'x')).split('\n');
        lines[2][lines[2].size() - 1] = lines[2].endsWith('0') ? '1' : '0';
        QTest::newRow("bad checksum") << "bad.hex" << lines.join('\n') << "bad.hex' line 3: the record fails its checksum";
    }
    void firmwareFileRefusals()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        Bench b;
        // The missing row leaves the file absent on purpose.
        if (!text.isEmpty())
            QVERIFY(Write(b.file(qPrintable(file)), text));
        const Outcome o = b.run("tavrik,fast", {"firmware", "update", b.file(qPrintable(file))});
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        // Not restarted: still its application (or never opened).
        QVERIFY(!QFileInfo::exists(b.state() + "/firmware.txt") || b.firmware() == "1.0.3.1");
    }

    // Pulled in the middle of the write (the adapter is paced, so the write is still under way at
    // 1.5 s), or a loader that stops answering: the exit code, the adapter in its loader, and the
    // next update writes it.
    void firmwareFailsThenRecovers_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // No "fast" in this row, so the adapter is paced and the write is still going when it is
        // pulled.
        QTest::newRow("pulled") << "tavrik,unplug=1@1500" << 3 << "设备已断开连接";
        QTest::newRow("loader silent") << "tavrik,fast,silent" << 5 << "time-out: the adapter's loader stopped answering";
    }
    void firmwareFailsThenRecovers()
    {
        QFETCH(QString, simulate);
        QFETCH(int, code);
        QFETCH(QString, message);
        Bench b;
        // A 0x10000-byte image, so the paced write lasts long enough to be cut off.
        const QString file = b.firmwareFile("Tavrik V3.1.hex", "3.1", 0x10000);
        const Outcome failed = b.run(simulate, {"firmware", "update", file});
        QCOMPARE(failed.code, code);
        QVERIFY2(failed.err.contains(message), qPrintable(failed.err));
        QVERIFY2(failed.err.contains("left in its loader: 'tavrik-cli firmware update'"), qPrintable(failed.err));
        // An empty firmware file means the adapter runs only its loader.
        QCOMPARE(b.firmware(), QByteArray());
        // Asked to check while it sits in its loader, the program ends with 3, as in the loader
        // row of refusals.
        QCOMPARE(b.run("tavrik,fast", {"firmware", "check"}).code, 3);
        // A later update on the fast adapter writes it completely and the adapter runs the new
        // version.
        QCOMPARE(b.run("tavrik,fast", {"firmware", "update", file}).code, 0);
        QCOMPARE(b.firmware(), QByteArray("3.1"));
    }

    // Ctrl-C during the restart stops there; while the image is written, one Ctrl-C lets the
    // write finish and a second one leaves the adapter in its loader, which the next update
    // recovers.
    void firmwareInterrupted_data()
    {
        QTest::addColumn<QByteArray>("when");
        QTest::addColumn<int>("interrupts");
        QTest::addColumn<int>("code");
        // Each row gives the standard error text that marks when Ctrl-C is sent, how many
        // interrupts to send and the exit code expected.
        QTest::newRow("restarting") << QByteArray("restarts in its loader") << 1 << 130;
        QTest::newRow("writing, once") << QByteArray("write ") << 1 << 0;
        QTest::newRow("writing, twice") << QByteArray("write ") << 2 << 130;
    }
    void firmwareInterrupted()
    {
        QFETCH(QByteArray, when);
        QFETCH(int, interrupts);
        QFETCH(int, code);
        Bench b;
        const QString file = b.firmwareFile("Tavrik V3.2.hex", "3.2", 0x10000);
        // Without -q and without "fast": the progress shows on standard error and the adapter is
        // paced, so each stage lasts long enough to be interrupted.
        QProcess *process = Start({"--simulate=tavrik", "--simulate-state", b.state(), "firmware", "update", file});
        QByteArray said;
        // Each poll drains standard error into said, so the text is found even when it arrives
        // across several reads.
        QTRY_VERIFY_WITH_TIMEOUT((said += process->readAllStandardError()).contains(when), 10000);
        ::kill(pid_t(process->processId()), SIGINT);
        if (interrupts == 2) {
            // The second SIGINT is sent only after the program has said it will not stop halfway,
            // so it lands while the first one is being honoured.
            QTRY_VERIFY_WITH_TIMEOUT((said += process->readAllStandardError()).contains("not stopped halfway"), 10000);
            ::kill(pid_t(process->processId()), SIGINT);
        }
        const Outcome o = Finish(process);
        QCOMPARE(o.code, code);
        if (code == 0) {
            QCOMPARE(b.firmware(), QByteArray("3.2"));
            return;
        }
        // The notice may arrive before or after the last drain, so both parts are searched.
        QVERIFY2((said + o.err.toUtf8()).contains("left in its loader"), said.constData());
        QCOMPARE(b.firmware(), QByteArray());
        QCOMPARE(b.run("tavrik,fast", {"firmware", "update", file}).code, 0);
        QCOMPARE(b.firmware(), QByteArray("3.2"));
    }

    void listsAdapters()
    {
        // With one simulated adapter, --json list yields a single object.
        const Outcome o = Cli({"--simulate=orvel,fast", "--json", "list"});
        QCOMPARE(o.code, 0);
        const QJsonObject adapter = QJsonDocument::fromJson(o.out.toUtf8()).object();
        QCOMPARE(adapter.value("model").toString(), QStringLiteral("Orvel"));
        QCOMPARE(adapter.value("path").toString(), QStringLiteral("sim:orvel"));
        QCOMPARE(adapter.value("firmware").toString(), QStringLiteral("1.0.3.1"));
        QVERIFY(!adapter.value("serial").toString().isEmpty());
        // Without -q, flash id prints the chip's ID and its size.
        QCOMPARE(Cli({"--simulate=orvel,fast", "flash", "id"}).out, QStringLiteral("ID C22017  8MB\n"));
    }

    // A read stopped with Ctrl-C: the adapter is paced, so the read is still under way.
    void interruptedReadLeavesNoFile()
    {
        Bench b;
        // No state folder is given, so the Bench folder holds only the files the program itself
        // would leave.
        QProcess *process = Start({"--simulate=tavrik", "flash", "read", b.file("chip.bin")});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += process->readAllStandardError()).contains("read "), 10000);
        ::kill(pid_t(process->processId()), SIGINT);
        const Outcome o = Finish(process);
        // 130 is the exit code after Ctrl-C.
        QCOMPARE(o.code, 130);
        QVERIFY((said + o.err.toUtf8()).contains("stopped"));
        // The folder must hold no file at all, so a partial chip.bin was never left behind.
        QCOMPARE(QDir(b.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // A write stopped with Ctrl-C after its erase: the bytes the erase took around it are written
    // back before the program ends.
    void interruptedWriteRestoresNeighbours()
    {
        Bench b;
        const QByteArray before = RandomBytes(0x20000);
        QVERIFY(Write(b.file("before.bin"), before));
        QCOMPARE(b.run("tavrik,fast", {"flash", "write", b.file("before.bin")}).code, 0);
        QVERIFY(Write(b.file("new.bin"), RandomBytes(0x10000)));
        // The paced adapter writes 0x10000 bytes at 0x8800, covering 0x8800 to 0x18800 inside the
        // 0x20000 bytes written first.
        QProcess *process = Start({"--simulate=tavrik", "--simulate-state", b.state(), "flash", "write", "--offset", "0x8800",
                                   b.file("new.bin")});
        QByteArray said;
        // Interrupted once the write has begun, so the erase has already taken the units around
        // the new data.
        QTRY_VERIFY_WITH_TIMEOUT((said += process->readAllStandardError()).contains("write "), 20000);
        ::kill(pid_t(process->processId()), SIGINT);
        const Outcome o = Finish(process);
        QCOMPARE(o.code, 130);
        const QByteArray chip = b.flash();
        QCOMPARE(chip.left(0x8800), before.left(0x8800));
        // Only the bytes outside the new range are compared, below 0x8800 and from 0x18800 to
        // 0x20000; the range itself may hold old or new data.
        QCOMPARE(chip.mid(0x18800, 0x20000 - 0x18800), before.mid(0x18800));
    }
};

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_clirun.moc"
