// The UART page on a fake adapter: open command texts, mode rules, opening and closing, the
// data phase, the receive display and the refusals.

#include "buses/receivearea.h"
#include "buses/terminal.h"
#include "buses/uart.h"
#include "link/protocol.h"
#include "pagefixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
constexpr ModuleHandle step_pwm{"pwm"};
constexpr ModuleHandle step_generator{"generator"};

Q_DECLARE_METATYPE(UartSettings)

namespace {
struct Uart : PageFixture<UART> {
    Uart() : PageFixture(step_uart) {}

    void open()
    {
        page.OpenSerial();
        device.receive("!M \r\n");
    }
    QString received()
    {
        page.terminal->Flush();
        return page.rcv_area->toPlainText();
    }
};
} // namespace

class TestUart : public QObject
{
    Q_OBJECT
private slots:
    void openLine_data()
    {
        QTest::addColumn<UartSettings>("settings");
        QTest::addColumn<QByteArray>("line");
        UartSettings s;
        QTest::newRow("defaults") << s << QByteArray("?M UART_NORMAL BAUD115200 LEN8 STOP1 PSN INV0 \r\n");
        s.mode = 3;
        s.address = "a";
        s.rxinv = true;
        QTest::newRow("multiprocessor, address a, RXINV")
            << s << QByteArray("?M UART_MULTC BAUD115200 LEN8 STOP1 PSN SADDA INV2 \r\n");
        s.address = "";
        s.txinv = true;
        QTest::newRow("multiprocessor, empty address, both inverted")
            << s << QByteArray("?M UART_MULTC BAUD115200 LEN8 STOP1 PSN SADD0 INV3 \r\n");
        s = UartSettings();
        s.mode = 1;
        s.rts = true;
        s.baud = "9600";
        s.length = "7";
        s.stop = "2";
        s.parity = 2;
        QTest::newRow("flow control, RTS") << s << QByteArray("?M UART_AUTOFLOW1 BAUD9600 LEN7 STOP2 PSE INV0 \r\n");
        s.cts = true;
        s.parity = 1;
        QTest::newRow("flow control, both") << s << QByteArray("?M UART_AUTOFLOW3 BAUD9600 LEN7 STOP2 PSO INV0 \r\n");
        s = UartSettings();
        s.mode = 2;
        s.txinv = true;
        QTest::newRow("single wire, TXINV")
            << s << QByteArray("?M UART_SINGLELINE BAUD115200 LEN8 STOP1 PSN INV1 \r\n");
    }
    void openLine()
    {
        QFETCH(UartSettings, settings);
        QFETCH(QByteArray, line);
        QCOMPARE(UartOpenLine(settings), line);
    }

    void modeRulesAndFlowControlClicks()
    {
        Uart u;
        u.page.mode_box->setCurrentIndex(1);
        QVERIFY(u.page.rts_box->isChecked());
        QVERIFY(!u.page.rts_box->isEnabled());
        QVERIFY(u.page.cts_box->isEnabled());
        QVERIFY(!u.page.address_edit->isEnabled());
        u.page.cts_box->click(); // now both: RTS may be unchecked
        QVERIFY(u.page.rts_box->isEnabled());
        u.page.rts_box->click(); // RTS off: CTS is the last one and stays
        QVERIFY(!u.page.cts_box->isEnabled());
        QVERIFY(u.page.cts_box->isChecked());
        QCOMPARE(UartOpenLine(u.page.settings()).left(18), QByteArray("?M UART_AUTOFLOW2 "));
        u.page.mode_box->setCurrentIndex(3);
        QVERIFY(!u.page.rts_box->isChecked() && !u.page.cts_box->isChecked());
        QVERIFY(u.page.address_edit->isEnabled());
    }

    void openSendCloseAndASecondOpenClick()
    {
        Uart u;
        QStringList status;
        connect(&u.page, &ModulePage::signal, [&status](const QString &t) { status << t; });
        u.page.OpenSerial();
        u.page.OpenSerial(); // before the "!M"
        QCOMPARE(u.prompts.texts(), QStringList{"UART模块未关闭,请先关闭UART模块!"});
        QCOMPARE(u.sentCount(), 1);
        u.device.receive("!M \r\n");
        QCOMPARE(u.page.open_button->text(), QStringLiteral("关闭串口"));
        QVERIFY(u.page.send_button->isEnabled());
        QVERIFY(!u.page.baud_box->isEnabled() && !u.page.txinv_box->isEnabled());
        u.page.OpenSerial();
        QCOMPARE(u.lastLine(), QByteArray("?M UART_NORMAL CLOSE \r\n"));
        QCOMPARE(u.link.flag(step_uart).load(), 1);
        u.device.receive("!M \r\n");
        QCOMPARE(u.link.flag(step_uart).load(), 0);
        QCOMPARE(u.page.open_button->text(), QStringLiteral("打开串口"));
        QVERIFY(!u.page.send_button->isEnabled());
        QCOMPARE(status, (QStringList{"串口已打开", "串口已关闭"}));
    }

    void hundredBytesGoAsThreeChunks()
    {
        Uart u;
        u.open();
        QByteArray text;
        for (int i = 0; i < 100; ++i)
            text.append(char('0' + i % 10));
        u.page.send_area->setPlainText(QString::fromLatin1(text));
        u.page.SendData();
        QCOMPARE(u.lastLine(), QByteArray("?W 0 64 \r\n"));
        u.device.receive("!W \r\n");
        const QList<int> chunks{48, 48, 4};
        const QStringList counts{"48", "96", "100"};
        int at = 0;
        for (int i = 0; i < chunks.size(); ++i) {
            const QByteArray bytes = text.mid(at, chunks[i]);
            at += chunks[i];
            const QByteArray expected =
                protocol::CommandReport(protocol::ChunkLine(chunks[i]), protocol::ChunkData(bytes));
            QCOMPARE(u.device.sent.last(), expected);
            const int sent = u.sentCount();
            u.page.SendData(); // a second send during the transfer does nothing
            QCOMPARE(u.sentCount(), sent);
            u.device.receive("!D \r\n");
            QCOMPARE(u.page.send_count_edit->text(), counts[i]);
        }
        QCOMPARE(u.page.uart_send_all, 1);
        QCOMPARE(u.sentCount(), 5); // open, "?W", three chunks
    }

    void hexSendWithNewLineAndRefusedTexts()
    {
        Uart u;
        u.open();
        u.page.hex_send_box->setChecked(true);
        u.page.new_line_box->setChecked(true);
        u.page.send_area->setPlainText("41 42");
        u.page.SendData();
        u.device.receive("!W \r\n");
        QCOMPARE(u.device.sent.last(), protocol::CommandReport("?D 0 4 \r\n", protocol::ChunkData("AB\r\n")));
        u.device.receive("!D \r\n");

        const int sent = u.sentCount();
        u.page.send_area->setPlainText("41 4G");
        u.page.SendData();
        QCOMPARE(u.prompts.shown.last().text, QStringLiteral("数据格式有误!"));
        QCOMPARE(u.prompts.shown.last().icon, QMessageBox::Warning);
        u.page.new_line_box->setChecked(false);
        u.page.send_area->setPlainText(" \n ");
        u.page.SendData();
        QCOMPARE(u.sentCount(), sent);
        QCOMPARE(u.page.uart_send_all, 1);
    }

    void receiveDisplayAndTimeStamp()
    {
        Uart u;
        u.open();
        const QByteArray block("\x41\x00\xC8", 3);
        u.device.receive("?D 0 3 \r\n", block);
        QCOMPARE(u.received(), QStringLiteral("A?"));
        QCOMPARE(u.page.rcv_count_edit->text(), QStringLiteral("3"));
        u.page.hex_show_box->setChecked(true);
        u.device.receive("?D 0 3 \r\n", block);
        QCOMPARE(u.received(), QStringLiteral("A?41 00 C8 "));

        u.page.ClearRcv();
        u.page.stamp_box->setChecked(true);
        u.page.send_area->setPlainText("x");
        u.page.SendData();
        u.device.receive("!W \r\n");
        u.device.receive("!D \r\n");
        u.device.receive("?D 0 1 \r\n", "x");
        u.device.receive("?D 0 1 \r\n", "y");
        u.page.SendData();
        u.device.receive("!W \r\n");
        u.device.receive("!D \r\n");
        u.device.receive("?D 0 1 \r\n", "z");
        const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d\\]78 79 "
                                                      "\\[\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d\\]7A $"));
        QVERIFY2(stamp.match(u.received()).hasMatch(), qPrintable(u.received()));
        QCOMPARE(u.page.rcv_count_edit->text(), QStringLiteral("3"));
        QCOMPARE(u.page.send_count_edit->text(), QStringLiteral("2"));
    }

    // Chinese text goes out in the chosen encoding and comes back whole although its bytes
    // arrive in two blocks, the split falling inside a character.
    void encodedTextSentAndShownWhole_data()
    {
        QTest::addColumn<int>("downs"); // presses of the down key in "编码:"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("split"); // inside the second character
        QTest::newRow("UTF-8") << 1 << QByteArray("\xE4\xBD\xA0\xE5\xA5\xBD") << 4;
        QTest::newRow("GB18030") << 2 << QByteArray("\xC4\xE3\xBA\xC3") << 3;
    }
    void encodedTextSentAndShownWhole()
    {
        QFETCH(int, downs);
        QFETCH(QByteArray, bytes);
        QFETCH(int, split);
        Uart u;
        u.open();
        u.page.encoding_box->setFocus();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(u.page.encoding_box, Qt::Key_Down);
        for (const QString &c : {QStringLiteral("你"), QStringLiteral("好")})
            QTest::sendKeyEvent(QTest::Click, u.page.send_area, Qt::Key_unknown, c, Qt::NoModifier);
        QCOMPARE(u.page.send_area->toPlainText(), QStringLiteral("你好"));
        u.page.send_button->click();
        u.device.receive("!W \r\n");
        QCOMPARE(u.device.sent.last(),
                 protocol::CommandReport(QByteArray("?D 0 ") + QByteArray::number(bytes.size()) + " \r\n",
                                         protocol::ChunkData(bytes)));
        u.device.receive("!D \r\n");
        QCOMPARE(u.page.send_count_edit->text(), QString::number(bytes.size()));

        u.device.receive("?D 0 " + QByteArray::number(split) + " \r\n", bytes.left(split));
        u.device.receive("?D 0 " + QByteArray::number(bytes.size() - split) + " \r\n", bytes.mid(split));
        QCOMPARE(u.received(), QStringLiteral("你好"));
        QVERIFY(u.prompts.shown.isEmpty());

        // Back in Latin-1, the same text has no byte form.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(u.page.encoding_box, Qt::Key_Up);
        u.page.send_button->click();
        QCOMPARE(u.prompts.texts(), QStringList{"数据格式有误!"});
    }

    void receiveAreaClearedAtItsLimit()
    {
        Uart u;
        u.open();
        const QByteArray block(40, 'a');
        for (int i = 0; i < 250; ++i) // exactly 10000 characters
            u.device.receive("?D 0 28 \r\n", block);
        QCOMPARE(u.received().size(), 10000);
        u.device.receive("?D 0 2 \r\n", "bc");
        QCOMPARE(u.received(), QStringLiteral("bc"));
        QCOMPARE(u.page.rcv_count_edit->text(), QStringLiteral("10002"));
    }

    void receivedBytesSpellingAKeywordAreData()
    {
        Uart u;
        u.open();
        u.device.receive("?D 0 4 \r\n", "BUSY");
        QCOMPARE(u.received(), QStringLiteral("BUSY"));
        QCOMPARE(u.link.flag(step_uart).load(), 1);
        QVERIFY(u.prompts.shown.isEmpty());
    }

    void errorReplyAndTimeOutClose()
    {
        Uart u;
        u.page.OpenSerial();
        u.device.receive("!M PARAM_ERROR \r\n");
        QCOMPARE(u.prompts.texts(), QStringList{"参数错误"});
        QCOMPARE(u.link.flag(step_uart).load(), 0);
        u.page.OpenSerial();
        emit u.link.module(step_uart).received(Report::overTime());
        QCOMPARE(u.link.flag(step_uart).load(), 0);
        QCOMPARE(u.page.open_button->text(), QStringLiteral("打开串口"));
        u.open();
        QCOMPARE(u.page.open_button->text(), QStringLiteral("关闭串口"));
    }

    // A transfer whose reply never came leaves the adapter in its data phase, where the next
    // command would be taken as data: the port is closed and opened again with the same
    // settings, the page stays open, and no send starts before the open is confirmed.
    void aLostTransferReplyRestartsThePort_data()
    {
        QTest::addColumn<int>("replies"); // replies that came before the one lost
        QTest::newRow("the \"!W\"") << 0;
        QTest::newRow("a \"!D\"") << 1;
    }
    void aLostTransferReplyRestartsThePort()
    {
        QFETCH(int, replies);
        Uart u;
        u.page.mode_box->setCurrentIndex(3);
        u.page.address_edit->setText("c");
        u.open();
        const QByteArray open_line = u.device.lines().first();
        u.page.send_area->setPlainText(QString(100, QLatin1Char('x')));
        u.page.SendData();
        const QByteArray lost[] = {"!W \r\n", "!D \r\n"};
        for (int k = 0; k < replies; ++k)
            u.device.receive(lost[k]);
        emit u.link.module(step_uart).received(Report::overTime());
        QCOMPARE(u.lastLine(), QByteArray("?M UART_NORMAL CLOSE \r\n"));
        QCOMPARE(u.link.flag(step_uart).load(), 1);
        QCOMPARE(u.page.open_button->text(), QStringLiteral("关闭串口"));
        const int sent = u.sentCount();
        u.page.SendData();
        u.page.interval_edit->setText("0"); // the timed send waits for the restart too
        u.page.timed_box->click();
        u.device.receive(lost[replies]); // late: it belongs to the dropped transfer
        QCOMPARE(u.sentCount(), sent);
        u.device.receive("!M \r\n");
        QCOMPARE(u.lastLine(), open_line);
        u.page.SendData();
        QCOMPARE(u.sentCount(), sent + 1);
        u.device.receive("!M \r\n");
        QCOMPARE(u.page.send_count_edit->text(), QStringLiteral("0")); // the phase was dropped, not written
        QCOMPARE(u.sentCount(), sent + 2);
        QCOMPARE(u.lastLine(), QByteArray("?W 0 64 \r\n"));
        QVERIFY(u.prompts.shown.isEmpty()); // the link shows the time-out text
    }

    // The restart itself failing, or the user closing the port meanwhile, closes the page.
    void aRestartThatFailsOrIsClosedEndsClosed_data()
    {
        QTest::addColumn<int>("at"); // the restart's request concerned: 0 its close, 1 its open
        QTest::addColumn<QByteArray>("answer"); // empty: the user closes the port instead
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("time-out of the close") << 0 << QByteArray() << QStringList();
        QTest::newRow("error on the open") << 1 << QByteArray("!M CONFIG_FAIL \r\n") << QStringList{"配置失败"};
        QTest::newRow("user closes during the close") << 0 << QByteArray("user") << QStringList();
        QTest::newRow("user closes during the open") << 1 << QByteArray("user") << QStringList();
    }
    void aRestartThatFailsOrIsClosedEndsClosed()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, texts);
        Uart u;
        u.open();
        u.page.send_area->setPlainText("abc");
        u.page.SendData();
        emit u.link.module(step_uart).received(Report::overTime());
        if (at == 1)
            u.device.receive("!M \r\n");
        const int sent = u.sentCount();
        if (answer.isEmpty()) {
            emit u.link.module(step_uart).received(Report::overTime());
        } else if (answer == "user") {
            u.page.OpenSerial();
            QCOMPARE(u.lastLine(), QByteArray("?M UART_NORMAL CLOSE \r\n"));
            u.device.receive("!M \r\n");
            u.device.receive("!M \r\n");
        } else {
            u.device.receive(answer);
        }
        QCOMPARE(u.prompts.texts(), texts);
        QCOMPARE(u.link.flag(step_uart).load(), 0);
        QCOMPARE(u.page.open_button->text(), QStringLiteral("打开串口"));
        QCOMPARE(u.sentCount(), sent + (answer == "user" ? 1 : 0));
    }

    void timedSend()
    {
        Uart u;
        u.page.timed_box->click();
        QCOMPARE(u.prompts.texts(), QStringList{"串口未打开!"});
        QVERIFY(!u.page.timed_box->isChecked());
        u.open();
        u.page.interval_edit->setText("5");
        u.page.send_area->setPlainText("t");
        u.page.timed_box->click();
        QTRY_COMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        const int sent = u.sentCount();
        QTest::qWait(20); // ticks while the transfer waits for "!W" send nothing
        QCOMPARE(u.sentCount(), sent);
        u.page.timed_box->click();
        QVERIFY(!u.page.time_send->isActive());
    }

    // Interval 0: the next send follows the end of the previous one; no timer runs meanwhile.
    void timedSendWithIntervalZeroFollowsTheReplies()
    {
        Uart u;
        u.open();
        u.page.interval_edit->clear();
        u.page.send_area->setPlainText("t");
        u.page.timed_box->click();
        QCOMPARE(u.page.interval_edit->text(), QStringLiteral("0"));
        QCOMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        QVERIFY(!u.page.time_send->isActive());
        for (int round = 0; round < 3; ++round) {
            u.device.receive("!W \r\n");
            QCOMPARE(u.lastLine(), QByteArray("?D 0 1 \r\n"));
            u.device.receive("!D \r\n");
            QCOMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
            QVERIFY(!u.page.time_send->isActive());
        }
        QCOMPARE(u.sentCount(), 1 + 7);
        // Nothing to send: tried again after a pause, not in a loop.
        u.page.send_area->clear();
        u.device.receive("!W \r\n");
        u.device.receive("!D \r\n");
        QVERIFY(u.page.time_send->isActive());
        QCOMPARE(u.page.time_send->interval(), TerminalPage::RetryPause);
        u.page.send_area->setPlainText("u");
        QTRY_COMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        QCOMPARE(u.sentCount(), 1 + 9);
        u.page.OpenSerial();
        u.device.receive("!M \r\n");
        QVERIFY(!u.page.timed_box->isChecked());
    }

    // While the supply, PWM or generator waits for its reply, the link withholds the terminals'
    // reports. A "!W" or "!D" withheld so is taken up once no setting waits any more.
    void aWithheldReplyIsTakenUpWhenTheSettingIsDone()
    {
        Uart u;
        u.open();
        // The PWM page and the generator as the link sees them: busy until an "!M".
        for (ModuleHandle module : {step_pwm, step_generator}) {
            connect(&u.link.module(module), &LinkModule::received, [&u, module](const Report &r) {
                if (r.startsWith("!M"))
                    u.link.flag(module) = 0;
            });
        }
        u.page.interval_edit->setText("0");
        u.page.send_area->setPlainText("t");
        u.page.timed_box->click();
        u.link.flag(step_pwm) = 1;
        u.device.receive("!W \r\n"); // withheld
        QTest::qWait(5);
        QCOMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        u.device.receive("!M \r\n"); // the PWM's reply ends the muting
        QTRY_COMPARE(u.lastLine(), QByteArray("?D 0 1 \r\n"));
        u.link.flag(step_pwm) = 1;
        u.link.flag(step_generator) = 1;
        u.device.receive("!D \r\n"); // withheld from the page, seen by both settings
        u.device.receive("!M \r\n");
        QTRY_COMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        QCOMPARE(u.page.send_count_edit->text(), QStringLiteral("1"));
        QCOMPARE(u.sentCount(), 4); // the copy the generator was sent is not a second reply
        // A withheld error ends the page as any error does.
        u.link.flag(step_pwm) = 1;
        u.device.receive("!W CMD_INVALID \r\n");
        u.device.receive("!M \r\n");
        QTRY_COMPARE(u.page.open_button->text(), QStringLiteral("打开串口"));
        QVERIFY(!u.page.timed_box->isChecked());
        QCOMPARE(u.link.flag(step_uart).load(), 0);
    }

    // A reply that never comes while the link's watch was taken by a setting: the transfer ends
    // with the time-out text, the port is restarted and the timed send goes on.
    void aMissingReplyEndsTheTransferAndTheTimedSendGoesOn()
    {
        Uart u;
        u.open();
        u.page.interval_edit->setText("0");
        u.page.send_area->setPlainText("t");
        u.page.timed_box->click();
        QCOMPARE(u.sentCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(u.prompts.texts(), QStringList{"UART模块发送命令超时!"}, 2 * Terminal::ReplyLimit);
        QCOMPARE(u.prompts.shown.last().icon, QMessageBox::Information);
        QCOMPARE(u.page.open_button->text(), QStringLiteral("关闭串口"));
        QCOMPARE(u.sentCount(), 3);
        QCOMPARE(u.lastLine(), QByteArray("?M UART_NORMAL CLOSE \r\n"));
        u.device.receive("!M \r\n");
        u.device.receive("!M \r\n");
        QCOMPARE(u.sentCount(), 5);
        QCOMPARE(u.lastLine(), QByteArray("?W 0 1 \r\n"));
        u.device.receive("!W \r\n");
        QCOMPARE(u.lastLine(), QByteArray("?D 0 1 \r\n"));
    }

    void modelSetsInversion()
    {
        Uart u;
        u.page.txinv_box->setChecked(true);
        u.page.SetModel(false);
        QVERIFY(u.page.txinv_box->isEnabled() && !u.page.txinv_box->isChecked());
        u.page.rxinv_box->setChecked(true);
        u.page.SetModel(true);
        QVERIFY(!u.page.rxinv_box->isEnabled() && !u.page.rxinv_box->isChecked());
        u.page.CloseSet();
        QVERIFY(!u.page.txinv_box->isEnabled());
    }

    void adapterAndClosingWhatRuns()
    {
        Uart u;
        u.page.SetAdapter(2, false); // the Orvel: pin inversion
        QVERIFY(u.page.txinv_box->isEnabled() && u.page.rxinv_box->isEnabled());
        u.page.CloseRunning();
        QCOMPARE(u.sentCount(), 0);
        u.open();
        u.page.CloseRunning();
        QCOMPARE(u.lastLine(), QByteArray("?M UART_NORMAL CLOSE \r\n"));
    }
};

QTEST_MAIN(TestUart)
#include "tst_uart.moc"
