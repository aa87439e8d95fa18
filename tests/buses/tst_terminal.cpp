// What the terminals share: send text to bytes, the receive display, the time stamp, the error
// test of replies and data reports, and the data chunks.

#include "fakedevice.h"
#include "buses/terminal.h"

#include <QtTest>

class TestTerminal : public QObject
{
    Q_OBJECT
private slots:
    void sendTextBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("new_line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("hex pairs, odd last digit") << "1 2 3" << true << false << true << QByteArray("\x12\x03");
        QTest::newRow("hex with new line") << "41 42" << true << true << true << QByteArray("AB\r\n");
        QTest::newRow("hex of either case over lines") << "aB\r\ncd" << true << false << true << QByteArray("\xAB\xCD");
        QTest::newRow("hex with another letter") << "41 x2" << true << false << false << QByteArray();
        QTest::newRow("hex blanks only") << " \r\n " << true << false << true << QByteArray();
        QTest::newRow("text, one byte per character")
            << QString::fromLatin1("A\xE9") << false << false << true << QByteArray("A\xE9");
        QTest::newRow("text with new line") << "hi" << false << true << true << QByteArray("hi\r\n");
        QTest::newRow("text above 255 refused") << QString::fromUtf8("a中") << false << false << false << QByteArray();
    }
    void sendTextBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(bool, new_line);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        const terminal::SendBytes result = terminal::SendTextBytes(text, hex, new_line);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.bytes, bytes);
    }

    void displayText()
    {
        const QByteArray block("\x41\x00\xC8\x0A", 4);
        QCOMPARE(terminal::DisplayText(block, true), QStringLiteral("41 00 C8 0A "));
        QCOMPARE(terminal::DisplayText(block, false), QStringLiteral("A?\n"));
    }

    void timeStamp()
    {
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7));
        QCOMPARE(terminal::TimeStamp(at), QStringLiteral("[2026.03.01-09:05:07]"));
    }

    void chunksOfATransfer()
    {
        QByteArray data = QByteArray::fromHex("001122334455667788");
        terminal::Chunk chunk = terminal::TakeChunk(data);
        QCOMPARE(chunk.line, QByteArray("?D 0 9 \r\n"));
        QCOMPARE(chunk.data, QByteArray::fromHex("00112233445566778864"));
        QVERIFY(data.isEmpty());

        data = QByteArray(49, '\x01');
        QCOMPARE(terminal::TakeChunk(data).line, QByteArray("?D 0 30 \r\n"));
        chunk = terminal::TakeChunk(data);
        QCOMPARE(chunk.count, 1);
        QCOMPARE(chunk.data, QByteArray("\x01\x01"));
    }
};

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
