// Command reports, error keywords, hex send text and the data-report reader.

#include "link/protocol.h"
#include "link/rcvdata.h"
#include "link/report.h"

#include <QtTest>

#include <random>

// Each private slot is one test. A slot ending in _data fills the table rows that its namesake
// reads back through QFETCH.
class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void versionReport()
    {
        RcvData link(nullptr);
        // A command report is 65 bytes: a zero leading byte, the command text, then zeros to the
        // end. Here that is 1 + 5 + 59 = 65.
        const QByteArray report = link.GetSend(QByteArrayLiteral("?V \r\n"));
        QByteArray expected("\x00\x3F\x56\x20\x0D\x0A", 6);
        expected.append(QByteArray(59, '\0'));
        QCOMPARE(report, expected);
        // GetSend also records the reply it now expects. The leading '?' becomes '!' and the
        // command letter is kept, so "?V" expects "!V".
        QCOMPARE(link.command_type.get(), QByteArray("!V"));
    }

    void chunkReport()
    {
        RcvData link(nullptr);
        // The data comes back with one byte appended: 0x83, the sum of 0x41 and 0x42.
        const QByteArray data = protocol::ChunkData(QByteArray("\x41\x42"));
        const QByteArray report = link.GetSend(protocol::ChunkLine(2), data);
        QCOMPARE(report.size(), 65);
        // Traced layout: byte 0 is zero and bytes 1 to 9 hold the nine-character line from
        // ChunkLine(2). Bytes 10 to 12 hold the two data bytes and their sum, and bytes 13 to 64
        // are the 52 zeros.
        QCOMPARE(report.mid(1, 9), QByteArray("?D 0 2 \r\n"));
        QCOMPARE(report.mid(10, 3), QByteArray("\x41\x42\x83"));
        QCOMPARE(report.mid(13), QByteArray(52, '\0'));
        QCOMPARE(link.command_type.get(), QByteArray("!D"));
    }

    void expectedPrefix_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("prefix");
        // Only the first letter after '?' survives, so "?WR" expects "!W", not "!WR".
        QTest::newRow("write-read") << QByteArray("?WR 0 0 3 10 \r\n") << QByteArray("!W");
        QTest::newRow("read") << QByteArray("?R 0 5 \r\n") << QByteArray("!R");
        QTest::newRow("setting") << QByteArray("?M ADJ VOL3.3 \r\n") << QByteArray("!M");
        QTest::newRow("adjust") << QByteArray("?C \r\n") << QByteArray("!C");
    }
    void expectedPrefix()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, prefix);
        RcvData link(nullptr);
        link.GetSend(line);
        QCOMPARE(link.command_type.get(), prefix);
    }

    void overlongReportIsRefused()
    {
        RcvData link(nullptr);
        link.GetSend(QByteArrayLiteral("?V \r\n"));
        // 48 is 0x30, so the line reads "?D 0 30 " plus the line end. With it, 1 + 10 + 54 = 65
        // fills the report exactly.
        const QByteArray line = protocol::ChunkLine(48); // 10 characters
        QCOMPARE(link.GetSend(line, QByteArray(54, 'x')).size(), 65);
        // Setting the expected reply back to "!V" first gives the last check its meaning. 55 data
        // bytes make 66, one past the limit, so GetSend returns nothing and leaves command_type as
        // it was.
        link.GetSend(QByteArrayLiteral("?V \r\n"));
        QVERIFY(link.GetSend(line, QByteArray(55, 'x')).isEmpty());
        QCOMPARE(link.command_type.get(), QByteArray("!V")); // a refused report sets nothing
    }

    void hexCounts()
    {
        // Counts come out in lowercase hex without padding or leading zeros, so 10 is "a" and 1 is
        // a single digit.
        QCOMPARE(protocol::HexCount(48), QByteArray("30"));
        QCOMPARE(protocol::HexCount(10), QByteArray("a"));
        QCOMPARE(protocol::HexCount(1), QByteArray("1"));
        QCOMPARE(protocol::HexCount(0x50000), QByteArray("50000"));
    }

    void errorKeywords_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // CheckCommand returns an empty string when no keyword is found. Otherwise it returns the
        // message of the first keyword in its table that occurs anywhere in the text.
        QTest::newRow("none") << QByteArray("!M OK \r\n") << QString();
        // "BUSY" lies inside "SLAVE_BUSY", so the longer keyword has to be tried first or a
        // slave-busy reply would read as hardware busy.
        QTest::newRow("slave busy before busy") << QByteArray("!W SLAVE_BUSY \r\n") << QStringLiteral("从机忙");
        QTest::newRow("busy alone") << QByteArray("!W BUSY \r\n") << QStringLiteral("硬件忙");
        QTest::newRow("invalid") << QByteArray("!X CMD_INVALID \r\n") << QStringLiteral("无效的命令");
        // PROG_FAILED comes first in the text, yet PARAM_ERROR's message wins: the order of the
        // keyword table decides, not the position in the text.
        QTest::newRow("first in table order wins")
            << QByteArray("!D PROG_FAILED PARAM_ERROR") << QStringLiteral("参数错误");
        // The search covers the whole byte string, data bytes after the line end included.
        QTest::newRow("inside data bytes") << QByteArray("?D 0 a \r\nxxCHECK_ERROR") << QStringLiteral("数据校验失败");
        QTest::newRow("nack") << QByteArray("!W SLAVE_NACK") << QStringLiteral("从机无应答");
        QTest::newRow("count") << QByteArray("!D COUNT_ERROR") << QStringLiteral("字节数错误");
        QTest::newRow("address") << QByteArray("!W ADDR_ERROR") << QStringLiteral("地址错误");
        QTest::newRow("config") << QByteArray("!M CONFIG_FAIL") << QStringLiteral("配置失败");
        QTest::newRow("programming") << QByteArray("!D PROG_FAILED") << QStringLiteral("编程失败");
    }
    void errorKeywords()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QCOMPARE(CheckCommand(text), message);
    }

    void hexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("bytes");
        // IsRightHex accepts only hex digits of either case, blanks, carriage returns and line
        // feeds. An empty text is valid and converts to nothing.
        QTest::newRow("empty") << QString() << true << QString();
        // Expected bytes are held one per QChar, so U+00AB stands for the byte 0xAB.
        QTest::newRow("mixed case, blanks and line ends")
            << QStringLiteral("aB 0c\r\n7F") << true << QStringLiteral("\u00AB\u000C\u007F");
        QTest::newRow("odd last digit") << QStringLiteral("A B C") << true << QStringLiteral("\u00AB\u000C");
        // Separators do not delimit bytes: the digits are joined and then paired. "1 2 3" becomes
        // 0x12 and then a lone 3 as 0x03, just as "A B C" becomes 0xAB, 0x0C.
        QTest::newRow("single digits pair up") << QStringLiteral("1 2 3") << true << QStringLiteral("\u0012\u0003");
        QTest::newRow("x is not hex") << QStringLiteral("0x12") << false << QString();
        QTest::newRow("tab is not allowed") << QStringLiteral("12\t34") << false << QString();
    }
    void hexText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, bytes);
        QCOMPARE(IsRightHex(text), valid);
        if (valid)
            QCOMPARE(HexStr2Str(text), bytes);
    }

    void hexList()
    {
        QCOMPARE(HexList2IntList({"C4", "3b", "0"}), QList<int>({0xC4, 0x3B, 0}));
        // An entry that is not hex turns into -1 in place; the rest of the list is still
        // converted.
        QCOMPARE(HexList2IntList({"zz"}), QList<int>({-1}));
        // The checksum is the byte sum modulo 256. 0x11 × (1 + 2 + … + 8) = 0x11 × 36 = 612 =
        // 0x264, whose low byte is 0x64.
        QCOMPARE(getChecksum(QByteArray("\x00\x11\x22\x33\x44\x55\x66\x77\x88", 9)), quint8(0x64));
    }

    void dataReports_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("data");
        // make writes a body into a 65-byte report of zeros, starting after the zero leading byte.
        auto make = [](const QByteArray &body) {
            QByteArray r(65, '\0');
            r.replace(1, body.size(), body);
            return r;
        };
        // Report reads the count as one or two hex digits after the second blank and takes that
        // many bytes after the line end. The extra "FG" is not taken.
        QTest::newRow("one digit count") << make("?D 0 5 \r\nABCDEFG") << 5 << QByteArray("ABCDE");
        QTest::newRow("two digit count") << make("?D 0 1a \r\n" + QByteArray(26, 'z')) << 26 << QByteArray(26, 'z');
        QTest::newRow("bytes of 0x80 and above") << make("?D 0 3 \r\n\x80\xC8\xFF") << 3 << QByteArray("\x80\xC8\xFF");
        // "ff" asks for 255 bytes, but only 65 - 1 - 10 = 54 follow the line. The data therefore
        // stops at the report's end: "abc" and 51 zeros.
        QTest::newRow("count past the report")
            << make("?D 0 ff \r\nabc") << 255 << (QByteArray("abc") + QByteArray(51, '\0'));
        // A count that is not hex, or a line without a second blank, yields -1 and no data.
        QTest::newRow("count not hex") << make("?D 0 g1 \r\nabc") << -1 << QByteArray();
        QTest::newRow("second digit not hex") << make("?D 0 1g \r\nabc") << -1 << QByteArray();
        QTest::newRow("no second blank") << make("?D0 \r\nabc") << -1 << QByteArray();
        // Without a line end the count is still read, but no data is taken.
        QTest::newRow("no line end") << make("?D 0 3 abc") << 3 << QByteArray();
        // Short inputs are read as far as they go. The count is kept and only the bytes present
        // are returned; an empty input gives -1.
        QTest::newRow("short report") << QByteArray("\0?D 0 8 \r\nab", 12) << 8 << QByteArray("ab");
        QTest::newRow("report cut after count") << QByteArray("\0?D 0 4", 7) << 4 << QByteArray();
        QTest::newRow("empty report") << QByteArray() << -1 << QByteArray();
        // Bytes past the 65th leave the count and the data as they would be for the plain 65-byte
        // report.
        QTest::newRow("oversized report") << (make("?D 0 2 \r\nxy") + QByteArray(100, 'q')) << 2 << QByteArray("xy");
    }
    void dataReports()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, count);
        QFETCH(QByteArray, data);
        const Report r(report);
        QCOMPARE(r.dataCount(), count);
        QCOMPARE(r.data(), data);
    }

    void garbledReportsNeverReadOutOfBounds()
    {
        // A fixed seed makes the 20000 inputs the same on every run. Even rounds draw from the
        // protocol's characters so parses get past the prefix; odd rounds draw from any byte
        // value.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(0, 130);
        std::uniform_int_distribution<int> byte(0, 255);
        const QByteArray alphabet("?D !0123456789abcdefABCDEF \r\n");
        std::uniform_int_distribution<int> pick(0, alphabet.size() - 1);
        for (int i = 0; i < 20000; ++i) {
            QByteArray raw(length(random), '\0');
            for (char &c : raw)
                c = (i % 2) ? char(byte(random)) : alphabet[pick(random)];
            const Report r(raw);
            const QByteArray data = r.data();
            // The checks bound the output by the input. Data is never longer than the input minus
            // its leading byte, text never exceeds 64 characters, and CheckCommand must return on
            // whatever textBytes holds.
            QVERIFY(data.size() <= qMax(0, raw.size() - 1));
            QVERIFY(r.text().size() <= 64);
            CheckCommand(r.textBytes());
        }
    }
};

// The protocol tests need no GUI, so they run under the GUI-less main.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
