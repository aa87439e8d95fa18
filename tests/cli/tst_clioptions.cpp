// The command line's pure parts: the parser against the option table, numbers, the progress
// lines, the comparison that names the first differing address, and the texts made from the
// table (help, man page, completion) naming every command, option and exit code.

#include "cli/buscommand.h"
#include "cli/cancommand.h"
#include "cli/clioptions.h"
#include "cli/eepromcommand.h"
#include "cli/progressline.h"
#include "engines/buses/canexport.h"

#include <QtTest>

// Each private slot is a Qt Test function, and a slot named X_data supplies the rows that the slot
// X reads one at a time through QFETCH. Only pure functions are called here, so no adapter or
// device is needed.
class TestCliOptions : public QObject
{
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The error text must match what the parser reports exactly; an empty text means the
        // arguments are expected to parse.
        QTest::addColumn<QString>("error"); // empty: parsed
        QTest::addColumn<QStringList>("words");
        // A flag appears as its name followed by an empty value, for example "quiet=". Names are
        // listed in the order the options container iterates, which the expected strings take to
        // be alphabetical.
        QTest::addColumn<QString>("options"); // name=value, sorted, blank-separated
        // Options may come before, between or after the command words. The short letter -q is
        // stored under its long name, and a value given after = is kept whole, comma included.
        QTest::newRow("options anywhere") << QStringList{"flash", "--offset", "0x10", "write", "-q", "a.bin", "--simulate=orvel,fast"}
                                          << "" << QStringList{"flash", "write", "a.bin"}
                                          << "offset=0x10 quiet= simulate=orvel,fast";
        QTest::newRow("value after =") << QStringList{"--adapter=TVK1", "list"} << "" << QStringList{"list"} << "adapter=TVK1";
        QTest::newRow("optional value absent") << QStringList{"--simulate", "list"} << "" << QStringList{"list"} << "simulate=";
        QTest::newRow("help needs no command") << QStringList{"--help"} << "" << QStringList{} << "help=";
        QTest::newRow("no command") << QStringList{"-v"} << "no command given (see --help)" << QStringList{} << "";
        QTest::newRow("unknown command") << QStringList{"burn"} << "unknown command 'burn'" << QStringList{} << "";
        QTest::newRow("missing action") << QStringList{"flash"} << "'flash' needs one of: id, read, write, verify, erase"
                                        << QStringList{} << "";
        QTest::newRow("unknown action") << QStringList{"eeprom", "erase"} << "unknown action 'eeprom erase'" << QStringList{} << "";
        QTest::newRow("unknown option") << QStringList{"list", "--fast"} << "unknown option '--fast'" << QStringList{} << "";
        QTest::newRow("unknown letter") << QStringList{"list", "-x"} << "unknown option '-x'" << QStringList{} << "";
        // A value-taking option as the last argument has no following word to use as its value, so
        // parsing fails and names the expected kind (N).
        QTest::newRow("value missing at the end") << QStringList{"flash", "read", "f", "--offset"}
                                                  << "option --offset needs a value (N)" << QStringList{} << "";
        QTest::newRow("flag with a value") << QStringList{"list", "--json=1"} << "option --json takes no value" << QStringList{} << "";
        // --chip is known to the table but is bound to a command other than flash, which yields a
        // different error from an unknown option.
        QTest::newRow("option of another command") << QStringList{"flash", "id", "--chip", "24C02"}
                                                   << "option --chip does not belong to 'flash'" << QStringList{} << "";
    }
    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(QStringList, words);
        QFETCH(QString, options);
        QString said;
        const std::optional<CliArguments> parsed = ParseArguments(arguments, &said);
        QCOMPARE(said, error);
        // A failing row must both report its text and return no result, so a parser that returned
        // a value alongside an error would fail here.
        QCOMPARE(parsed.has_value(), error.isEmpty());
        if (!parsed)
            return;
        QCOMPARE(parsed->words, words);
        QStringList given;
        // Pairs are rebuilt in iteration order and joined with single blanks to compare against
        // the one expected string.
        for (auto it = parsed->options.begin(); it != parsed->options.end(); ++it)
            given << it.key() + "=" + it.value();
        QCOMPARE(given.join(' '), options);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        // ParseNumber returns an optional value, and value_or(-1) folds "no value" into -1 so one
        // column covers both outcomes.
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::newRow("decimal") << "4096" << qint64(4096);
        QTest::newRow("hex") << "0x1F00" << qint64(0x1F00);
        // 0xAB is 171. B is a hex digit, while the suffix letters K and M are not, so they never
        // clash with a hex value.
        QTest::newRow("hex ending in digits that look like a suffix") << "0xAB" << qint64(0xAB);
        // K multiplies by 1024: 64 × 1024 = 65536. M multiplies by 2^20, so 0x2M is 2 × 1048576.
        QTest::newRow("kibibytes") << "64K" << qint64(65536);
        QTest::newRow("mebibytes") << "8M" << qint64(8 << 20);
        QTest::newRow("hex mebibytes") << "0x2M" << qint64(2 << 20);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("hex negative") << "0x-1" << qint64(-1);
        QTest::newRow("plus") << "+5" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("words") << "ten" << qint64(-1);
        QTest::newRow("huge") << "99999999M" << qint64(-1);
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(ParseNumber(text).value_or(-1), value);
    }

    // The bar is ten characters wide (see ProgressBarLine below). The rate is done bytes divided
    // by elapsed milliseconds, and the time left is the remaining bytes divided by that rate.
    void progressLines_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("plain");
        // With zero elapsed there is no rate, so the rate and time-left fields are absent.
        QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << qint64(0)
                                     << "write   [          ]   0%  0/1000 B" << "write 0%";
        // 2048 B in 2000 ms is 1024 B/s, shown as 1.0 KB/s. 50% fills 5 of 10 cells, and 2048 B
        // remaining takes 2 s, shown as 0:02.
        QTest::newRow("half at 1 KB/s") << qint64(2048) << qint64(4096) << qint64(2000)
                                        << "write   [#####     ]  50%  2048/4096 B  1.0 KB/s  0:02 left" << "write 50%";
        // 1024 of 204800 is 0.5%, shown as 0 with an empty bar. The remaining 203776 B at 1024 B/s
        // take 199 s, shown as 3:19.
        QTest::newRow("minutes left") << qint64(1024) << qint64(1024 * 200) << qint64(1000)
                                      << "write   [          ]   0%  1024/204800 B  1.0 KB/s  3:19 left" << "write 0%";
        QTest::newRow("done") << qint64(4096) << qint64(4096) << qint64(500)
                              << "write   [##########] 100%  4096/4096 B  8.0 KB/s  0:00 left" << "write 100%";
        // 5000 B in 1000 ms is about 4.88 KB/s, shown as 4.9. The percentage and bar stop at 100,
        // and no time-left field is printed.
        QTest::newRow("past the total is held at the end") << qint64(5000) << qint64(4096) << qint64(1000)
                                                            << "write   [##########] 100%  5000/4096 B  4.9 KB/s"
                                                            << "write 100%";
    }
    void progressLines()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsed);
        QFETCH(QString, bar);
        QFETCH(QString, plain);
        // The fields are label, bytes done, total bytes and elapsed milliseconds, in that order.
        const ProgressState state{QStringLiteral("write"), done, total, elapsed};
        QCOMPARE(ProgressBarLine(state, 10), bar);
        QCOMPARE(ProgressPlainLine(state), plain);
    }

    void comparison_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("count");
        // first is the index of the first differing byte, or -1 when the arrays are equal. count
        // is the number of differing positions.
        QTest::newRow("equal") << QByteArray("abcdef") << QByteArray("abcdef") << qint64(-1) << qint64(0);
        QTest::newRow("two apart") << QByteArray("abcdef") << QByteArray("abXdeY") << qint64(2) << qint64(2);
        // Bytes missing from a short read-back count as differences: "abcd" against "abcdef"
        // differs at 4 and 5.
        QTest::newRow("short read-back") << QByteArray("abcdef") << QByteArray("abcd") << qint64(4) << qint64(2);
        // The explicit length keeps the single zero byte, so the row compares one byte rather than
        // an empty array.
        QTest::newRow("first byte") << QByteArray("\x00", 1) << QByteArray("\xFF", 1) << qint64(0) << qint64(1);
    }
    void comparison()
    {
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, actual);
        QFETCH(qint64, first);
        QFETCH(qint64, count);
        const Mismatch m = Compare(expected, actual);
        QCOMPARE(m.first, first);
        QCOMPARE(m.count, count);
    }

    // A chip described by size and page reaches its blocks as the listed part of that size does.
    void describedChips()
    {
        // Every listed part is checked, and its name serves as the failure message.
        for (const eeprom::Chip &listed : eeprom::chips) {
            const std::optional<eeprom::Chip> described = DescribedChip(listed.size, listed.page_size);
            QVERIFY2(described, listed.name);
            QCOMPARE(described->address_bytes, listed.address_bytes);
            QCOMPARE(described->block_bits, listed.block_bits);
        }
        QVERIFY(!DescribedChip(1000, 8));  // not a power of two
        QVERIFY(!DescribedChip(256, 24));  // the page does not divide it
        QVERIFY(!DescribedChip(131072, 128)); // larger than the largest part
    }

    void canFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Layout: byte 0 is 1, byte 1 is the remote flag, byte 2 is the extended flag, bytes 3–6
        // hold the id, byte 7 holds the data length and bytes 8 onward hold the data. The rest of
        // the 19 bytes stays zero.
        QTest::addColumn<QByteArray>("record"); // as the adapter reports the frame: 19 bytes
        QTest::addColumn<QString>("line");
        auto record = [](bool remote, bool extended, quint32 id, const QByteArray &data) {
            QByteArray r(19, '\0');
            r[0] = 1;
            r[1] = char(remote);
            r[2] = char(extended);
            // The id is stored low byte first, so 0x123 becomes 23 01 00 00.
            for (int i = 0; i < 4; ++i)
                r[3 + i] = char(id >> (8 * i));
            r[7] = char(data.size());
            r.replace(8, data.size(), data);
            return r;
        };
        // A standard id prints as three hex digits and an extended id as eight, matching the input
        // text.
        QTest::newRow("standard") << "123#DEADBEEF" << true << record(false, false, 0x123, QByteArray::fromHex("DEADBEEF"))
                                  << "(1700000000.000042) can0 123#DEADBEEF";
        QTest::newRow("extended") << "1F334455#11" << true << record(false, true, 0x1F334455, QByteArray::fromHex("11"))
                                  << "(1700000000.000042) can0 1F334455#11";
        // The record carries a data length of 2 with zero bytes, yet the log line shows only R, so
        // a remote frame is printed without data.
        QTest::newRow("remote") << "07F#R" << true << record(true, false, 0x7F, QByteArray(2, '\0'))
                                << "(1700000000.000042) can0 07F#R";
        QTest::newRow("no data") << "7FF#" << true << record(false, false, 0x7FF, {}) << "(1700000000.000042) can0 7FF#";
        // 0x800 exceeds the 11-bit standard maximum 0x7FF, and 0x20000000 exceeds the 29-bit
        // extended range.
        QTest::newRow("standard past 7FF") << "800#01" << false << QByteArray() << "";
        QTest::newRow("extended past 29 bits") << "20000000#01" << false << QByteArray() << "";
        QTest::newRow("nine bytes") << "123#010203040506070809" << false << QByteArray() << "";
        QTest::newRow("odd digit") << "123#ABC" << false << QByteArray() << "";
        // Four digits are refused even though 0x123 would fit, so the digit count decides the
        // frame kind rather than the value.
        QTest::newRow("four-digit id") << "0123#01" << false << QByteArray() << "";
    }
    void canFrames()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, record);
        QFETCH(QString, line);
        // Only the parse result's validity is checked. The log line is built from the hand-made
        // record, not from the parsed frame.
        const std::optional<CanFrame> frame = ParseCanFrame(text);
        QCOMPARE(frame.has_value(), valid);
        if (valid)
            QCOMPARE(QString::fromLatin1(canexport::LogLine(reinterpret_cast<const quint8 *>(record.constData()),
                                                            1700000000000042)),
                     line + '\n');
    }

    void textsNameEveryEntry()
    {
        const QString help = HelpText();
        const QString man = ManPage();
        const QString completion = BashCompletion();
        for (const CliCommand &c : cliCommands) {
            QVERIFY2(help.contains(QLatin1String(c.usage)), c.name);
            // The man page marks each command in bold with a .B request.
            QVERIFY2(man.contains(QStringLiteral(".B ") + QLatin1String(c.name)), c.name);
            QVERIFY2(completion.contains(QLatin1String(c.name)), c.name);
        }
        for (const CliOption &o : cliOptions) {
            QVERIFY2(help.contains(QStringLiteral("--") + QLatin1String(o.name)), o.name);
            // Roff needs hyphens escaped, so the option foo-bar must appear as \-\-foo\-bar.
            QVERIFY2(man.contains(QStringLiteral("\\-\\-") + QString::fromLatin1(o.name).replace('-', "\\-")), o.name);
            QVERIFY2(completion.contains(QStringLiteral("--") + QLatin1String(o.name)), o.name);
        }
        for (const ExitCodeRow &row : exitCodeRows) {
            // Help rows start with two spaces and the code, padded to seven columns, then the
            // meaning: code 2 gives "  2    " followed by its meaning.
            QVERIFY(help.contains(QStringLiteral("  %1").arg(row.code).leftJustified(7) + QLatin1String(row.meaning)));
            // Each exit code must start its own bold line in the man page.
            QVERIFY(man.contains(QStringLiteral(".B %1\n").arg(row.code)));
        }
    }
};

// The test runs with a core application and no GUI. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
