// What the terminals share: send text to bytes, the receive display, the time stamp, the error
// test of replies and data reports, and the data chunks.

#include "fakedevice.h"
#include "buses/i2c.h"
#include "buses/receivearea.h"
#include "buses/receivelog.h"
#include "buses/spi.h"
#include "buses/terminal.h"
#include "buses/uart.h"
#include "promptrecorder.h"
#include "scenario.h"
#include "support/screenunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// Builds a page by name; any name other than "UART" or "I2C" gives the SPI page.
std::unique_ptr<TerminalPage> makePage(const QString &name)
{
    if (name == "UART")
        return std::make_unique<UART>();
    if (name == "I2C")
        return std::make_unique<I2C>();
    return std::make_unique<SPI>();
}
} // namespace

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
        // Blanks do not separate digits in hex: "1" and "2" pair up as 0x12, and the lone last
        // digit "3" becomes 0x03.
        QTest::newRow("hex pairs, odd last digit") << "1 2 3" << true << false << true << QByteArray("\x12\x03");
        // The new line adds \r\n after the bytes, giving "AB\r\n".
        QTest::newRow("hex with new line") << "41 42" << true << true << true << QByteArray("AB\r\n");
        // Digits of either case, with line ends between them, are accepted: "aB" and "cd" give
        // 0xAB and 0xCD.
        QTest::newRow("hex of either case over lines") << "aB\r\ncd" << true << false << true << QByteArray("\xAB\xCD");
        // A letter that is not a hex digit fails the whole text, with no bytes.
        QTest::newRow("hex with another letter") << "41 x2" << true << false << false << QByteArray();
        // Blanks and line ends only are accepted and give no bytes.
        QTest::newRow("hex blanks only") << " \r\n " << true << false << true << QByteArray();
        QTest::newRow("text, one byte per character")
            << QString::fromLatin1("A\xE9") << false << false << true << QByteArray("A\xE9");
        QTest::newRow("text with new line") << "hi" << false << true << true << QByteArray("hi\r\n");
        // A character above 255 has no single byte, so the text is refused with empty bytes.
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
        // Hex shows each byte as two upper-case digits followed by a space.
        QCOMPARE(terminal::DisplayText(block, true), QStringLiteral("41 00 C8 0A "));
        // In text mode the four bytes give three characters, so not each byte is shown as a
        // character.
        QCOMPARE(terminal::DisplayText(block, false), QStringLiteral("A?\n"));
    }

    void timeStamp()
    {
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7));
        // Each field is zero-padded, so 9:05:07 shows as 09:05:07.
        QCOMPARE(terminal::TimeStamp(at), QStringLiteral("[2026.03.01-09:05:07]"));
    }

    void logStamp_data()
    {
        QTest::addColumn<int>("clock");
        QTest::addColumn<qint64>("elapsed_us");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("relative, at the start") << int(receivelog::Clock::Relative) << qint64(0) << "[0.000000]";
        // Relative stamps are the elapsed microseconds as seconds with six decimals: 12000345
        // gives 12.000345.
        QTest::newRow("relative, micros padded") << int(receivelog::Clock::Relative) << qint64(12000345)
                                                 << "[12.000345]";
        // The wall clock stamp takes the time passed in, down to its 42 milliseconds as .042, and
        // leaves out the elapsed count.
        QTest::newRow("wall clock, milliseconds") << int(receivelog::Clock::WallClock) << qint64(5)
                                                  << "[2026.03.01-09:05:07.042]";
    }
    void logStamp()
    {
        QFETCH(int, clock);
        QFETCH(qint64, elapsed_us);
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 42));
        QTEST(receivelog::Stamp(receivelog::Clock(clock), elapsed_us, at), "stamp");
        // A log line is the stamp, a space and the text in UTF-8, ended by \n.
        QCOMPARE(receivelog::Line("[1.000000]", QStringLiteral("你好")), QByteArray("[1.000000] \xE4\xBD\xA0\xE5\xA5\xBD\n"));
    }

    // "保存接收" writes the area as shown; a cancelled dialog starts no log; a log that cannot
    // be opened is refused with its reason and leaves the switch off.
    void saveAndLogFiles()
    {
        Workdir dir;
        PromptRecorder prompts;
        UART page;
        // Hex display is on, so the saved "41 42 " shows that the file holds the area as
        // displayed, not the raw bytes.
        page.hex_show_box->setChecked(true);
        page.terminal->Receive(QByteArray("AB"));
        prompts.file_names.enqueue(dir.filePath("shown.txt"));
        page.save_rcv_button->click();
        QFile saved(dir.filePath("shown.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("41 42 "));

        // No file name is queued, so the dialog counts as cancelled.
        page.log_box->click(); // cancelled
        QVERIFY(!page.log_box->isChecked());
        // A path in a folder that does not exist cannot be opened.
        prompts.file_names.enqueue(dir.filePath("missing/log.txt"));
        page.log_box->click();
        QVERIFY(!page.log_box->isChecked());
        QVERIFY(!page.receive_log->active());
        QCOMPARE(prompts.shown.last().kind, QStringLiteral("message"));
        QVERIFY(prompts.shown.last().text.startsWith(QStringLiteral("记录文件无法打开: ")));

        // A log appends to what the file held; the relative stamps start again.
        QVERIFY(WriteFile(dir.filePath("log.txt"), "old\n"));
        prompts.file_names.enqueue(dir.filePath("log.txt"));
        page.log_box->click();
        QVERIFY(page.receive_log->active());
        // The clock choice is locked while a log runs.
        QVERIFY(!page.log_clock_box->isEnabled());
        page.terminal->Receive(QByteArray("C"));
        QFile log(dir.filePath("log.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        // Splitting at \n gives the old line, the new line and an empty tail after the last \n.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray("old"));
        // The stamp starts with "[0." because the relative clock restarts with the log; the byte
        // is shown in hex as "43 ".
        QVERIFY(lines[1].startsWith("[0.") && lines[1].endsWith("] 43 "));
    }

    void intervalFieldsHoldTheirRange_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("UART, the longest") << "UART"
                                           << "10000"
                                           << "10000";
        // A fifth digit would go past 10000, so it is refused and 9999 is kept.
        QTest::newRow("UART, beyond") << "UART"
                                      << "99999"
                                      << "9999";
        // The minus sign is not taken, but the digit after it is.
        QTest::newRow("UART, a sign") << "UART"
                                      << "-5"
                                      << "5";
        QTest::newRow("I2C, the longest") << "I2C"
                                          << "1000"
                                          << "1000";
        QTest::newRow("I2C, beyond") << "I2C"
                                     << "9999"
                                     << "999";
        // The fourth digit would give 1001, above 1000, so "100" stays.
        QTest::newRow("SPI, beyond") << "SPI"
                                     << "1001"
                                     << "100";
        // The comma is refused while the digits around it are kept.
        QTest::newRow("SPI, group separator") << "SPI"
                                              << "1,000"
                                              << "1000";
    }
    void intervalFieldsHoldTheirRange()
    {
        QFETCH(QString, page);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const std::unique_ptr<TerminalPage> p = makePage(page);
        // Cleared first so that the field holds only what is typed.
        p->interval_edit->clear();
        QTest::keyClicks(p->interval_edit, typed);
        QCOMPARE(p->interval_edit->text(), kept);
    }

    void choiceBoxesShowTheirLongestChoice_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("UART") << "UART";
        QTest::newRow("I2C") << "I2C";
        QTest::newRow("SPI") << "SPI";
    }
    void choiceBoxesShowTheirLongestChoice()
    {
        QFETCH(QString, page);
        const std::unique_ptr<TerminalPage> p = makePage(page);
        // Shown large so that the layout does not squeeze the boxes below their own size.
        p->resize(1200, 900);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        const QList<QComboBox *> boxes = p->findChildren<QComboBox *>();
        // At least three boxes are required, so the loop cannot pass by finding none.
        QVERIFY(boxes.size() >= 3);
        for (QComboBox *box : boxes) {
            // Each box must be at least ControlWidth wide, and each of its items must fit in its
            // line edit.
            QVERIFY(box->width() >= ControlWidth());
            QLineEdit *edit = box->lineEdit();
            for (int i = 0; i < box->count(); ++i) {
                // The line edit keeps 2 pixels free on either side of its text.
                QVERIFY2(edit->fontMetrics().horizontalAdvance(box->itemText(i)) <= edit->width() - 4,
                         qPrintable(box->itemText(i)));
            }
        }
    }
};

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
