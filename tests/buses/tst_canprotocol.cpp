// CAN command texts, frame records and reported-record cells, the preset tables, and the
// bit-timing search of the calculator.

#include "buses/bittiming.h"
#include "engines/buses/canexport.h"
#include "engines/buses/canprotocol.h"
#include "link/protocol.h"

#include <QtTest>

using namespace canprotocol;

namespace {
// The spaces in the hex literals only group the bytes, because QByteArray::fromHex skips
// characters that are not hex digits.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The format is bs1/bs2/brp, then the sample point with two decimals, then the rate and error
// texts, which is the shape of the expected calculator rows.
QString rowText(const bittiming::Row &r)
{
    return QStringLiteral("%1/%2/%3 %4 %5 %6")
        .arg(r.bs1)
        .arg(r.bs2)
        .arg(r.brp)
        .arg(QString::asprintf("%.2f", r.sample_point))
        .arg(bittiming::RateText(r.rate))
        .arg(bittiming::ErrorText(r.error));
}

// The search results are turned into strings so that a whole result list can be compared with
// QCOMPARE and searched with contains.
QStringList search(int clock, int rate, int sample_limit, int error_limit)
{
    QStringList rows;
    for (const bittiming::Row &r : bittiming::Search(clock, rate, sample_limit, error_limit))
        rows << rowText(r);
    return rows;
}

// A reported record with the given fields.
QByteArray reported(quint8 direction, quint8 format, quint8 type, const QByteArray &id, quint8 length,
                    const QByteArray &data, quint8 status, const QByteArray &time)
{
    // The 19-byte layout is direction, format, type, a little-endian identifier at 3..6, the
    // length at 7, eight data bytes at 8..15, the status at 16 and a little-endian time at 17..18.
    QByteArray r(19, '\0');
    r[0] = char(direction);
    r[1] = char(format);
    r[2] = char(type);
    r.replace(3, 4, id);
    r[7] = char(length);
    // Data shorter than eight bytes leaves the remaining data bytes at zero.
    r.replace(8, data.size(), data);
    r[16] = char(status);
    r.replace(17, 2, time);
    return r;
}
} // namespace

class TestCanProtocol : public QObject
{
    Q_OBJECT
private slots:
    // One reported record (direction received, success unless told) as a CSV row and a log line.
    void exportLines_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QByteArray>("log");
        // direction, format, type, identifier (LE), length, 8 data bytes, status, time (LE)
        QTest::newRow("standard data") << hex("01 00 00 23010000 04 DEADBEEF00000000 00 0500")
                                       << "7,接收,标准帧,数据帧,0x00000123,4,DE AD BE EF,成功,5\r\n"
                                       << QByteArray("(1700000000.000042) can0 123#DEADBEEF\n");
        // In the CSV the row number given to CsvRow comes first, and the time is the decimal value
        // of the little-endian pair, so 0500 is written as 5. The log line uses the candump form,
        // with three hex digits for standard identifiers and eight for extended ones.
        QTest::newRow("extended data, sent") << hex("00 00 01 78563412 02 0102000000000000 00 0000")
                                             << "7,发送,扩展帧,数据帧,0x12345678,2,01 02,成功,0\r\n"
                                             << QByteArray("(1700000000.000042) can0 12345678#0102\n");
        QTest::newRow("standard remote") << hex("01 01 00 FF070000 02 0000000000000000 00 0000")
                                         << "7,接收,标准帧,远程帧,0x000007FF,0,,成功,0\r\n"
                                         << QByteArray("(1700000000.000042) can0 7FF#R\n");
        QTest::newRow("extended remote, small identifier")
            << hex("01 01 01 05000000 00 0000000000000000 00 0000") << "7,接收,扩展帧,远程帧,0x00000005,0,,成功,0\r\n"
            << QByteArray("(1700000000.000042) can0 00000005#R\n");
        QTest::newRow("no data, failed") << hex("00 00 00 01000000 00 0000000000000000 01 0000")
                                         << "7,发送,标准帧,数据帧,0x00000001,0,,失败,0\r\n"
                                         << QByteArray("(1700000000.000042) can0 001#\n");
    }
    void exportLines()
    {
        QFETCH(QByteArray, record);
        // The size check comes before the cast because CsvRow and LogLine read fixed offsets from
        // the raw pointer.
        QCOMPARE(record.size(), ReportedRecordSize);
        const auto *r = reinterpret_cast<const quint8 *>(record.constData());
        QTEST(canexport::CsvRow(7, r), "csv");
        // The timestamp is in microseconds, so 1700000000000042 is written as (1700000000.000042)
        // in the log line.
        QTEST(canexport::LogLine(r, 1700000000000042), "log");
    }

    void csvHeaderNamesEveryColumn()
    {
        QCOMPARE(canexport::CsvHeader(),
                 QStringLiteral("行号,传输方向,帧类型,帧格式,帧ID,数据长度,报文信息(Hex),传输状态,采样时间\r\n"));
    }

    void idFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("passes"); // of 0, 5, 100, 123, 1FF, 200, 1FFFFFFF: "+" or "-" each
        // Text made only of blanks gives a filter that passes every identifier, not an invalid
        // filter.
        QTest::newRow("empty shows all") << "  " << true << "+++++++";
        QTest::newRow("one identifier") << "123" << true << "---+---";
        // Ranges are inclusive at both ends. 100-1ff passes 0x100, 0x123 and 0x1FF, but not 0x200.
        QTest::newRow("list and range") << "5, 100-1ff" << true << "-++++--";
        QTest::newRow("0x, blanks around the dash, semicolon")
            << "0x100 - 0x123; 1FFFFFFF" << true << "--++--+";
        QTest::newRow("not hex") << "12G" << false << "";
        QTest::newRow("range backwards") << "200-100" << false << "";
        QTest::newRow("two dashes") << "1-2-3" << false << "";
        QTest::newRow("open range") << "100-" << false << "";
        // Nine hex digits are refused even though the value has the same form as the valid
        // eight-digit 1FFFFFFF.
        QTest::newRow("nine digits") << "123456789" << false << "";
    }
    void idFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, passes);
        const std::optional<canexport::IdFilter> filter = canexport::IdFilter::Parse(text);
        QCOMPARE(bool(filter), valid);
        if (!filter)
            return;
        // The seven identifiers line up with the seven characters of each expected passes string.
        const quint32 ids[] = {0, 5, 0x100, 0x123, 0x1FF, 0x200, 0x1FFFFFFF};
        QString got;
        for (quint32 id : ids)
            got += filter->matches(id) ? QLatin1Char('+') : QLatin1Char('-');
        QCOMPARE(got, passes);
    }

    void openLine_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bs1");
        QTest::addColumn<int>("bs2");
        QTest::addColumn<int>("brp");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("1000 at 42000, defaults")
            << 0 << 14 << 4 << 1 << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE41001 \r\n");
        // The BAUD field is bs1 as one hex digit, bs2 as one digit, the fixed third BitTiming
        // field 1, then brp as three hex digits. Here 7, 2, 1 and 005 give BAUD721005.
        QTest::newRow("1000 at 72000, loopback")
            << 1 << 7 << 2 << 5 << QByteArray("?M CAN_NORMAL LBKMEN SILMDIS BAUD721005 \r\n");
        // brp 899 is 0x383, so bs1 12 (C) and bs2 1 give BAUDC11383.
        QTest::newRow("silent, three BRP digits")
            << 2 << 12 << 1 << 899 << QByteArray("?M CAN_NORMAL LBKMDIS SILMEN BAUDC11383 \r\n");
        // The largest values, 15/7/1023, fill every digit: F, 7, 1 and 3FF.
        QTest::newRow("loopback silent, largest")
            << 3 << 15 << 7 << 1023 << QByteArray("?M CAN_NORMAL LBKMEN SILMEN BAUDF713FF \r\n");
    }
    void openLine()
    {
        QFETCH(int, mode);
        QFETCH(int, bs1);
        QFETCH(int, bs2);
        QFETCH(int, brp);
        QFETCH(QByteArray, line);
        QCOMPARE(OpenLine(canModes[size_t(mode)], BitTiming{bs1, bs2, 1, brp}), line);
        // The close line does not depend on the mode or timing used to open.
        QCOMPARE(CloseLine(), QByteArray("?M CAN_NORMAL CLOSE \r\n"));
    }

    void recordChunkOfThreeBytes()
    {
        // Three data bytes fit in one record.
        const auto records = FrameRecords(FrameHeader(0, 0, 0x123), hex("112233"));
        QCOMPARE(records.size(), size_t(1));
        // One record of 7 header bytes, 1 length byte, 3 data bytes and 3 trailing zero bytes is
        // 14 bytes, announced as hex e.
        QCOMPARE(RecordsTotal(3), 0xe);
        QCOMPARE(protocol::ChunkLine(records[0].size()), QByteArray("?D 0 e \r\n"));
        // The final byte 0x8D equals 0x23 + 0x01 + 0x03 + 0x11 + 0x22 + 0x33, the sum of the
        // nonzero record bytes.
        QCOMPARE(protocol::ChunkData(records[0]), hex("0000002301000003112233000000") + char(0x8D));
    }

    void framesOfEightBytes_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QByteArray>("announced");
        // Each record is 11 bytes plus its data. One data byte gives 12, which is announced as c.
        QTest::newRow("1") << 1 << QList<int>{12} << QByteArray("c");
        QTest::newRow("8") << 8 << QList<int>{19} << QByteArray("13");
        QTest::newRow("9") << 9 << QList<int>{19, 12} << QByteArray("1f");
        QTest::newRow("16") << 16 << QList<int>{19, 19} << QByteArray("26");
        // Twenty bytes split into 8, 8 and 4, giving records of 19, 19 and 15 bytes. Their total
        // of 53 is announced as 35 in hex.
        QTest::newRow("20") << 20 << QList<int>{19, 19, 15} << QByteArray("35");
    }
    void framesOfEightBytes()
    {
        QFETCH(int, bytes);
        QFETCH(QList<int>, sizes);
        QFETCH(QByteArray, announced);
        QByteArray data;
        for (int i = 0; i < bytes; ++i)
            data.append(char(i + 1));
        const QByteArray header = FrameHeader(1, 1, 0xABC);
        QList<int> got;
        QByteArray joined;
        for (const QByteArray &r : FrameRecords(header, data)) {
            got << r.size();
            QCOMPARE(r.left(7), header);
            // The length byte at offset 7 must equal the record's data size, which is the total
            // minus the 11 fixed bytes.
            QCOMPARE(int(quint8(r[7])), r.size() - 11);
            QCOMPARE(r.right(3), QByteArray(3, '\0'));
            joined += r.mid(8, r.size() - 11);
        }
        QCOMPARE(got, sizes);
        QCOMPARE(joined, data);
        // HexCount writes the total in lowercase hex with no padding, as in 1f.
        QCOMPARE(protocol::HexCount(RecordsTotal(bytes)), announced);
    }

    void reportedCells_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("cells"); // columns 1 ... 8
        // The time bytes 10 27, little-endian, read as 0x2710, which is shown as 10000.
        QTest::newRow("sent data frame") << reported(0, 0, 0, hex("23010000"), 3, hex("112233"), 0, hex("1027"))
                                         << QStringList{"发送", "标准帧",    "数据帧", "0x00000123",
                                                        "3",    " 11 22 33", "成功",   "10000"};
        QTest::newRow("received extended, failed")
            << reported(1, 0, 1, hex("AB010000"), 8, hex("0102030405060708"), 1, hex("FFFF"))
            << QStringList{"接收", "扩展帧", "数据帧", "0x000001AB", "8", " 01 02 03 04 05 06 07 08", "失败", "65535"};
        // Direction 2 is also shown as received. A remote frame shows length 0 and empty data even
        // though the stored length is 5.
        QTest::newRow("remote frame shows no data")
            << reported(2, 1, 0, hex("FF070000"), 5, hex("AABBCCDDEE"), 0, hex("0000"))
            << QStringList{"接收", "标准帧", "远程帧", "0x000007FF", "0", "", "成功", "0"};
        // A stored length above 8 is shown as it is, but only the eight data bytes the record
        // holds are listed.
        QTest::newRow("length above 8 shows 8 bytes")
            << reported(0, 0, 1, hex("78563412"), 12, hex("a1a2a3a4a5a6a7a8"), 0, hex("0100"))
            << QStringList{"发送", "扩展帧", "数据帧", "0x12345678", "12", " A1 A2 A3 A4 A5 A6 A7 A8", "成功", "1"};
    }
    void reportedCells()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, cells);
        QStringList got;
        // Direction through ColumnCount covers columns 1 to 8. Column 0 is not produced by
        // RecordCell.
        for (int column = Direction; column < ColumnCount; ++column)
            got << RecordCell(reinterpret_cast<const quint8 *>(record.constData()), column);
        QCOMPARE(got, cells);
    }

    // Both tables list the rates of the rate choice, and every preset gives its labelled rate
    // within 1 %, counted exactly (not only in whole kbit/s).
    void presetTables_data()
    {
        QTest::addColumn<int>("clock");
        QTest::newRow("42000 kHz") << 42000;
        QTest::newRow("72000 kHz") << 72000;
    }
    void presetTables()
    {
        QFETCH(int, clock);
        // Any clock other than 42000 takes the second table, and only 72000 is used as that other
        // clock.
        const PresetTable &table = clock == 42000 ? baudlistsum1 : baudlistsum2;
        const QList<int> rates{1000, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 75, 60, 50, 40, 30, 20, 10, 5};
        QCOMPARE(int(table.size()), rates.size());
        for (int i = 0; i < rates.size(); ++i) {
            const CanPreset &p = table[size_t(i)];
            QCOMPARE(p.rate, rates[i]);
            QVERIFY(p.bs1 >= 0 && p.bs1 <= 15 && p.bs2 >= 0 && p.bs2 <= 7 && p.brp >= 0 && p.brp <= 1023);
            // The exact rate is clock / ((brp+1) * (3+bs1+bs2)). For 9/2/2 at 42000 that is 42000
            // / (3 * 14) = 1000.
            const double exact = double(clock) / ((p.brp + 1) * (3 + p.bs1 + p.bs2));
            QVERIFY2(qAbs(exact - p.rate) <= 0.01 * p.rate,
                     qPrintable(PresetText(p) + " gives " + QString::number(exact)));
        }
    }

    void calculatorRows_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("rows");
        // SampleLimit and ErrorLimit turn choice indexes into limits. Index 4 is the 80 % sample
        // limit and index 0 the 1 % error limit. The sample point is (bs1+2)/(bs1+bs2+3), so
        // 15/3/3 gives 17/21 = 80.95.
        QTest::newRow("500, >=80%, <=1%")
            << 500 << 4 << 0 << QStringList{"15/3/3 80.95 500 0.00", "10/1/5 85.71 500 0.00", "11/0/5 92.86 500 0.00",
                                            "8/1/6 83.33 500 0.00",  "9/0/6 91.67 500 0.00",  "4/0/11 85.71 500 0.00",
                                            "3/0/13 83.33 500 0.00"};
        // 42000 / 52 = 807.69 kbit/s, 0.96 % off.
        QTest::newRow("800, >=70%, <=2%") << 800 << 3 << 1
                                          << QStringList{"8/2/3 76.92 807.692 0.97", "9/1/3 84.62 807.692 0.97",
                                                         "10/0/3 92.31 807.692 0.97", "1/0/12 75.00 807.692 0.97"};
    }
    void calculatorRows()
    {
        QFETCH(int, rate);
        QFETCH(int, sample);
        QFETCH(int, error);
        QFETCH(QStringList, rows);
        QCOMPARE(search(42000, rate, bittiming::SampleLimit(sample), bittiming::ErrorLimit(error)), rows);
    }

    void calculatorLimitsAreStrict()
    {
        // 14/3/2 gives 700 at 42000 kHz with its sample point at exactly 80.00.
        QVERIFY(!search(42000, 700, 80, 1).contains("14/3/2 80.00 700 0.00"));
        QVERIFY(search(42000, 700, 70, 1).contains("14/3/2 80.00 700 0.00"));
        // 15/7/15 gives 105 for 100 wanted: an error of exactly 5.00.
        QVERIFY(!search(42000, 100, 40, 5).contains("15/7/15 68.00 105 5.00"));
        QVERIFY(search(42000, 100, 40, 6).contains("15/7/15 68.00 105 5.00"));
    }

    // Rates and errors are those the controller really runs at: no row is listed beyond the
    // limit, none shows an error below its own, and an inexact rate never reads as the wanted.
    void calculatorRowsAreWithinTheirShownError_data()
    {
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("rate");
        for (int clock : {42000, 72000}) {
            for (int rate : {5, 10, 20, 33, 50, 83, 100, 125, 250, 333, 500, 700, 800, 1000})
                QTest::addRow("%d kHz, %d kbit/s", clock, rate) << clock << rate;
        }
    }
    void calculatorRowsAreWithinTheirShownError()
    {
        QFETCH(int, clock);
        QFETCH(int, rate);
        // Each limit is tried with the loosest sample limit of 40, so the checks cover as many
        // rows as possible.
        for (int limit : {1, 2, 5, 10}) {
            for (const bittiming::Row &r : bittiming::Search(clock, rate, 40, limit)) {
                // The rate is recomputed from the row's own fields, independent of r.rate, so a
                // wrong stored rate or error would be caught.
                const double real = double(clock) / ((r.brp + 1) * (3 + r.bs1 + r.bs2));
                const double error = qAbs(real - rate) * 100 / rate;
                const QString shown = bittiming::RateText(r.rate);
                const QString what = QStringLiteral("%1/%2/%3 under %4%: %5 shown as %6, error %7 shown as %8")
                                         .arg(r.bs1)
                                         .arg(r.bs2)
                                         .arg(r.brp)
                                         .arg(limit)
                                         .arg(real, 0, 'f', 6)
                                         .arg(shown)
                                         .arg(error, 0, 'f', 6)
                                         .arg(bittiming::ErrorText(r.error));
                QVERIFY2(error < limit, qPrintable(what));
                // r.error is in hundredths of a percent. It must be at least the real error and no
                // larger than the limit expressed in the same units.
                QVERIFY2(error <= r.error / 100.0 + 1e-9 && r.error <= 100 * limit, qPrintable(what));
                // The rate text has at least three decimals of precision, within 0.0005 of the
                // true rate.
                QVERIFY2(qAbs(shown.toDouble() - real) <= 0.0005 + 1e-9, qPrintable(what));
                // The plain wanted number may appear only when the rate is exact, so 807.692 can
                // never read as 800.
                QVERIFY2((shown == QString::number(rate)) == (real == rate), qPrintable(what));
                QVERIFY2((r.error == 0) == (real == rate), qPrintable(what));
            }
        }
    }

    void rateAndErrorTexts()
    {
        QCOMPARE(bittiming::RateText(500), QStringLiteral("500"));
        QCOMPARE(bittiming::RateText(42000.0 / 52), QStringLiteral("807.692"));
        QCOMPARE(bittiming::RateText(42000.0 / 7056), QStringLiteral("5.952"));
        // Extra decimals appear when three are not enough to show that the rate is inexact:
        // 72000/71999 is written 1.000014, not 1.000.
        QCOMPARE(bittiming::RateText(72000.0 / 71999), QStringLiteral("1.000014"));
        QCOMPARE(bittiming::ErrorText(0), QStringLiteral("0.00"));
        QCOMPARE(bittiming::ErrorText(7), QStringLiteral("0.07"));
        // The error text divides the hundredths count by 100 and keeps two decimals, so 1905
        // becomes 19.05.
        QCOMPARE(bittiming::ErrorText(1905), QStringLiteral("19.05"));
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("id"); // -1: refused
        QTest::newRow("standard 0") << "0" << 0 << qint64(0);
        QTest::newRow("standard 7FF") << "7ff" << 0 << qint64(0x7FF);
        // Standard identifiers stop at 0x7FF, so 0x800 is refused for type 0 but accepted for type
        // 1.
        QTest::newRow("standard 800") << "800" << 0 << qint64(-1);
        QTest::newRow("standard FFF") << "FFF" << 0 << qint64(-1);
        // Leading zeros count only toward the text length, not toward the value's range.
        QTest::newRow("standard, leading zeros") << "000007FF" << 0 << qint64(0x7FF);
        QTest::newRow("extended 800") << "800" << 1 << qint64(0x800);
        QTest::newRow("extended 1FFFFFFF") << "1FFFFFFF" << 1 << qint64(0x1FFFFFFF);
        // Extended identifiers stop at 0x1FFFFFFF.
        QTest::newRow("extended 20000000") << "20000000" << 1 << qint64(-1);
        QTest::newRow("extended FFFFFFFF") << "FFFFFFFF" << 1 << qint64(-1);
        QTest::newRow("beyond 32 bits") << "123456789" << 1 << qint64(-1);
        QTest::newRow("empty") << "" << 1 << qint64(-1);
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(qint64, id);
        const std::optional<quint32> got = FrameIdentifier(text, type);
        QCOMPARE(got ? qint64(*got) : qint64(-1), id);
    }

    void calculatorListsOnlyBrpTheTimingFieldHolds()
    {
        // 5 kbit/s at 42000 kHz needs 8400 time quanta per bit in total. Even brp 1023 gives only
        // 1024 * 8 = 8192, which is 5.127 kbit/s and 2.5 % off, so the search reaches the brp
        // limit, and no listed row may go past 1023.
        const auto rows = bittiming::Search(42000, 5, 40, 10);
        QVERIFY(!rows.empty());
        int highest = 0;
        for (const bittiming::Row &r : rows)
            highest = qMax(highest, r.brp);
        QCOMPARE(highest, 1023);
        // A zero clock yields an empty list.
        QVERIFY(bittiming::Search(0, 500, 40, 10).empty());
    }
};

QTEST_GUILESS_MAIN(TestCanProtocol)
#include "tst_canprotocol.moc"
