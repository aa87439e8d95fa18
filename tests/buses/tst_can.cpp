// The CAN page on a fake adapter: rate choice and presets, open and close, sending frames,
// the frame table, failures, the calculator and the bootloader handover.

#include "buses/can.h"
#include "buses/canbaud.h"
#include "buses/canframefilter.h"
#include "buses/canframemodel.h"
#include "fakedevice.h"
#include "pages/linknotices.h"
#include "programmers/bootloader/can_boot.h"
#include "promptrecorder.h"
#include "scenario.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
// The tests read and set these busy flags. Opening CAN sets the can flag to 1. The bootloader
// dialog moves that 1 from can to canboot while it is shown. A 1 on uart makes OpenCAN refuse.
constexpr ModuleHandle step_can{"can"};
constexpr ModuleHandle step_canboot{"canboot"};

namespace {
// Turns a hex spelling into bytes, so "23010000" gives 23 01 00 00. Identifiers in this file are
// spelled low byte first, so that one reads as 0x123.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A 19-byte record as the adapter reports it.
QByteArray record(quint8 direction, quint8 format, const char *id, const char *data, const char *time = "0000")
{
    // Byte 0 is the direction, byte 1 the format flag (1 shows as 远程帧), byte 2 stays zero, bytes 3
    // to 6 hold the identifier, byte 7 the data length, data starts at byte 8, and bytes 17 and 18
    // hold the time. For example, record(0, 0, "23010000", "112233", "1027") is shown as a sent
    // data frame with id 0x00000123, length 3 and time 10000.
    QByteArray r(19, '\0');
    r[0] = char(direction);
    r[1] = char(format);
    r.replace(3, 4, hex(id));
    const QByteArray bytes = hex(data);
    // The length is taken from the decoded data, so empty data gives 0 and bytes 8 to 16 stay
    // zero.
    r[7] = char(bytes.size());
    r.replace(8, bytes.size(), bytes);
    // The time is low byte first: "1027" is 0x2710, which is 10000 in the table, and the default
    // "0000" shows as 0.
    r.replace(17, 2, hex(time));
    return r;
}

// The page on a link to a fake adapter, as the main window connects it.
struct Fixture {
    // Members are built in declaration order, so the recorder exists before the link and page
    // whose prompts it catches and outlives them.
    PromptRecorder prompts;
    FakeDevice device;
    // The link keeps the device's address, which is why the device is declared before it.
    RcvData link{&device};
    CAN page;
    // Texts the page emits through ModulePage::signal, in order; the tests compare them with what
    // the main window's status line would show.
    QStringList status;

    explicit Fixture(int device_type = 1)
    {
        // Link notices are routed to prompts here, so PromptRecorder sees them too.
        ShowLinkNotices(link);
        // Time-outs in these tests are fed in by hand through Report::overTime(), as
        // failuresCloseThePage and the bootloader test do.
        link.StopReplyWatch();
        // Bytes handed to device.receive pass through link.SampleHandler, so each receive call
        // plays one adapter reply.
        device.setInputHandler([this](const QByteArray &r) { link.SampleHandler(r); });
        page.rcvClass = &link;
        // can module reports reach the page's DealData; open and close acknowledgements and frame
        // records all arrive this way.
        QObject::connect(&link.module(step_can), &LinkModule::received, &page, &CAN::DealData);
        QObject::connect(&page, &ModulePage::signal, &page, [this](const QString &t) { status << t; });
        page.start_init();
        // Model 1 gives the page an APB1CLK of 42000 kHz and model 2 gives 72000, as
        // openAndCloseWithTheModelsPresets checks.
        page.SetAdapter(device_type, false);
    }
    void open()
    {
        // OpenCAN sends the "?M" line and raises the can flag; the page only switches to open when
        // the "!M" reply below arrives.
        page.OpenCAN();
        device.receive("!M \r\n");
    }
    void type(const QString &id, const QString &text)
    {
        page.id_edit->setText(id);
        page.send_text->setPlainText(text);
    }
    // The header length is hex: 13 is 19, the size of one record. A header with another length,
    // such as framesFillTheTable's "?D 0 5", brings no row.
    void frame(const QByteArray &r) { device.receive("?D 0 13 \r\n", r); }
    QList<int> timing() const
    {
        // The order is bs1, bs2, sjw, brp, matching the QList values in the data rows.
        return {page.bs1_spin->value(), page.bs2_spin->value(), page.sjw_spin->value(), page.brp_spin->value()};
    }
    bool timingEnabled() const
    {
        // In these tests all four spins are enabled only on the custom rate; a preset leaves them
        // disabled.
        return page.bs1_spin->isEnabled() && page.bs2_spin->isEnabled() && page.sjw_spin->isEnabled() &&
               page.brp_spin->isEnabled();
    }
    QString cell(int row, int column) const { return page.can_model->index(row, column).data().toString(); }
    // Selecting by text runs the combo's change handling just as a user's choice would.
    void choose(const QString &rate) { page.baud_combo->setCurrentText(rate); }
};

// Expected state after a close: button text back, rate and mode choosable, send and boot buttons
// off, add_timer stopped, can flag 0.
void checkClosed(Fixture &f)
{
    QCOMPARE(f.page.open_button->text(), QStringLiteral("打开"));
    QVERIFY(f.page.mode_combo->isEnabled());
    QVERIFY(f.page.baud_combo->isEnabled());
    QVERIFY(!f.page.send_button->isEnabled());
    QVERIFY(!f.page.boot_button->isEnabled());
    QVERIFY(!f.page.add_timer->isActive());
    QCOMPARE(f.link.flag(step_can).load(), 0);
}
} // namespace

// Each test builds its own Fixture or page, so no state carries over from one test to the next.
class TestCan : public QObject
{
    Q_OBJECT
private slots:
    void openAndCloseWithTheModelsPresets_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("timing");
        QTest::addColumn<QByteArray>("line");
        // Model 1 with mode 0, then model 2 with mode index 3, whose line carries LBKMEN SILMEN in
        // place of the DIS pair.
        QTest::newRow("42000 kHz, defaults")
            << 1 << 0 << QList<int>{14, 4, 1, 1} << QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUDE41001 \r\n");
        QTest::newRow("72000 kHz, loopback silent")
            << 2 << 3 << QList<int>{7, 2, 1, 5} << QByteArray("?M CAN_NORMAL LBKMEN SILMEN BAUD721005 \r\n");
    }
    void openAndCloseWithTheModelsPresets()
    {
        QFETCH(int, deviceType);
        QFETCH(int, mode);
        QFETCH(QList<int>, timing);
        QFETCH(QByteArray, line);
        Fixture f(deviceType);
        QCOMPARE(f.page.APB1CLK, deviceType == 1 ? 42000 : 72000);
        QCOMPARE(f.timing(), timing);
        // A preset rate leaves the timing spins read-only.
        QVERIFY(!f.page.bs1_spin->isEnabled());
        f.page.mode_combo->setCurrentIndex(mode);

        f.open();
        // Exactly one line goes out for the open, and the flag rises at once, before any reply.
        QCOMPARE(f.device.lines(), QList<QByteArray>{line});
        QCOMPARE(f.link.flag(step_can).load(), 1);
        QCOMPARE(f.page.open_button->text(), QStringLiteral("关闭"));
        QVERIFY(!f.page.mode_combo->isEnabled() && !f.page.baud_combo->isEnabled());
        QVERIFY(f.page.send_button->isEnabled() && f.page.boot_button->isEnabled());
        // A quiet bus runs no timer.
        QTest::qWait(50);
        // add_timer runs only while frames are queued; nothing arrived here.
        QVERIFY(!f.page.add_timer->isActive());

        // OpenCAN on an open page closes it with a CLOSE line; again the page changes only on
        // "!M".
        f.page.OpenCAN();
        QCOMPARE(f.device.lines().last(), QByteArray("?M CAN_NORMAL CLOSE \r\n"));
        f.device.receive("!M \r\n");
        checkClosed(f);
        QCOMPARE(f.status, (QStringList{"CAN模块已打开", "CAN模块已关闭"}));
        QVERIFY(f.prompts.shown.isEmpty());
    }

    void anotherOpenModuleKeepsThePageClosed()
    {
        Fixture f;
        // Another module's busy flag is set by hand.
        f.link.flag(step_uart) = 1;
        f.page.OpenCAN();
        // The refusal happens before any line is sent and leaves the can flag at 0.
        QVERIFY(f.device.sent.isEmpty());
        QCOMPARE(f.link.flag(step_can).load(), 0);
        QCOMPARE(f.prompts.texts(), QStringList{"UART模块未关闭,请先关闭UART模块!"});
    }

    void rateChoiceBeforeTheModelIsKnown()
    {
        PromptRecorder prompts;
        CAN page;
        // With no link and no model the preset is not applied: the values stay 0, the spins stay
        // enabled and no prompt appears.
        page.baud_combo->setCurrentText(QStringLiteral("500Kpbs"));
        QCOMPARE(page.bs1_spin->value(), 0);
        QCOMPARE(page.brp_spin->value(), 0);
        QVERIFY(page.bs1_spin->isEnabled());
        QVERIFY(prompts.shown.isEmpty());

        page.bs1_spin->setValue(3);
        page.bs1_spin->setEnabled(false);
        // Custom enables the spins again and keeps the 3 typed before.
        page.baud_combo->setCurrentText(QStringLiteral("自定义"));
        QVERIFY(page.bs1_spin->isEnabled() && page.brp_spin->isEnabled());
        QCOMPARE(page.bs1_spin->value(), 3);

        // Once an adapter was opened without telling its model, a preset asks for one.
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        page.rcvClass = &link;
        // With a link but no model, a preset raises the prompt and the values stay as they were.
        page.baud_combo->setCurrentText(QStringLiteral("200Kpbs"));
        QCOMPARE(prompts.texts(), QStringList{"设备类型未确定,请先打开设备！"});
        QCOMPARE(page.bs1_spin->value(), 3);

        // The model arrives while "200Kpbs" is chosen: its preset is loaded.
        page.SetDeviceType(1);
        // The model arriving applies the 200Kpbs preset chosen earlier, setting bs1 and brp to 12
        // and locking the spins.
        QCOMPARE(page.bs1_spin->value(), 12);
        QCOMPARE(page.brp_spin->value(), 12);
        QVERIFY(!page.bs1_spin->isEnabled());
    }

    void customValuesStayAndGoIntoTheOpen()
    {
        Fixture f;
        f.choose(QStringLiteral("自定义"));
        QVERIFY(f.timingEnabled());
        // Custom starts from model 1's default preset values.
        QCOMPARE(f.timing(), (QList<int>{14, 4, 1, 1}));
        f.page.bs1_spin->setValue(15);
        f.page.bs2_spin->setValue(7);
        f.page.brp_spin->setValue(1023);
        f.page.SetDeviceType(1); // connecting again keeps the custom values
        QVERIFY(f.timingEnabled());
        f.open();
        // The open line carries the custom values, not a preset.
        QCOMPARE(f.device.lines(), QList<QByteArray>{"?M CAN_NORMAL LBKMDIS SILMDIS BAUDF713FF \r\n"});

        // The adapter is closed while the page runs, as the main window does it, and opened again.
        f.page.CloseRunning();
        // CloseSet and init_states follow CloseRunning; after all three the custom rate and its
        // values are still there.
        f.page.CloseSet();
        f.page.init_states();
        QCOMPARE(f.page.baud_combo->currentText(), QStringLiteral("自定义"));
        QCOMPARE(f.timing(), (QList<int>{15, 7, 1, 1023}));
        // No "!M" close reply took place, so the flag and the sent lines are reset by hand before
        // reconnecting.
        f.link.flag(step_can) = 0;
        f.device.sent.clear();
        f.page.start_init();
        f.page.SetAdapter(1, false);
        f.open();
        QCOMPARE(f.device.lines(), QList<QByteArray>{"?M CAN_NORMAL LBKMDIS SILMDIS BAUDF713FF \r\n"});
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // Above 1000 kbit/s no CAN bus runs: such a timing is refused and nothing is sent.
    void timingTooFastIsRefused_data()
    {
        // Each row gives the model, the bs1, bs2 and brp values (sjw stays at its preset), and the
        // expected prompt.
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QList<int>>("timing");
        QTest::addColumn<QString>("message"); // empty: opened
        QTest::newRow("all zero at 42000 kHz")
            << 1 << QList<int>{0, 0, 0} << "波特率设置有误:14000Kbps超过CAN总线最高速率1000Kbps!";
        QTest::newRow("1000 kbit/s at 42000 kHz") << 1 << QList<int>{14, 4, 1} << "";
        // The timing that gives 1000 at 42000 kHz gives 1000 × 72000 / 42000 ≈ 1714.286 at 72000
        // kHz.
        QTest::newRow("42000's 1000 at 72000 kHz")
            << 2 << QList<int>{14, 4, 1} << "波特率设置有误:1714.286Kbps超过CAN总线最高速率1000Kbps!";
    }
    void timingTooFastIsRefused()
    {
        QFETCH(int, deviceType);
        QFETCH(QList<int>, timing);
        QFETCH(QString, message);
        Fixture f(deviceType);
        f.choose(QStringLiteral("自定义"));
        f.page.bs1_spin->setValue(timing[0]);
        f.page.bs2_spin->setValue(timing[1]);
        f.page.brp_spin->setValue(timing[2]);
        f.page.OpenCAN();
        // An accepted timing sends one line and raises the flag; a refused one sends nothing and
        // leaves it at 0.
        QCOMPARE(f.device.sent.size(), message.isEmpty() ? 1 : 0);
        QCOMPARE(f.link.flag(step_can).load(), message.isEmpty() ? 1 : 0);
        QCOMPARE(f.prompts.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // In every row the button stays "打开", since no "!M" came.
        QCOMPARE(f.page.open_button->text(), QStringLiteral("打开"));
    }

    void sendingThreeBytes()
    {
        Fixture f;
        f.open();
        f.device.sent.clear();
        f.type(QStringLiteral("123"), QStringLiteral("11 22 33"));
        // The send first announces its size in hex: e is 14, one 14-byte record for three data
        // bytes.
        f.page.SendData();
        QCOMPARE(f.device.lines(), QList<QByteArray>{"?W 0 e \r\n"});
        // command_type is now "!W"; the data goes out only once that reply arrives.
        QCOMPARE(f.link.command_type.get(), QByteArray("!W"));
        // CAN_Prefix is the record's first seven bytes: direction, format and type bytes, then
        // identifier 0x123 low byte first as 23 01 00 00.
        QCOMPARE(f.page.CAN_Prefix, hex("00000023010000"));
        f.device.receive("!W \r\n");
        QCOMPARE(f.device.sent.size(), 2);
        // The record is the 7-byte prefix, length 03, data 11 22 33, zeros up to 14 bytes, then a
        // trailing byte 0x8D.
        const QByteArray chunk = "?D 0 e \r\n" + hex("0000002301000003112233000000") + char(0x8D);
        // The packet is a zero byte followed by the chunk, zero-padded to 64 bytes.
        QCOMPARE(f.device.sent[1], QByteArray(1, '\0') + chunk + QByteArray(64 - chunk.size(), '\0'));
    }

    void sendingTwentyBytesOfARemoteExtendedFrame()
    {
        Fixture f;
        f.open();
        f.device.sent.clear();
        // The prefix 00 01 01 FF 07 00 00 below shows the format choice in byte 1 and the type
        // choice in byte 2.
        f.page.type_combo->setCurrentIndex(1);
        f.page.format_combo->setCurrentIndex(1);
        // Spaces and line breaks between bytes are skipped. The 20 bytes split 8, 8 and 4, giving
        // records of 19, 19 and 15 bytes: 53, hex 35.
        f.type(QStringLiteral("7ff"), QStringLiteral("0102030405060708 090a0b0c0d0e0f10\r\n11121314"));
        f.page.SendData();
        f.device.receive("!W \r\n");
        // Every record goes at once, without waiting for the "!D" of the one before.
        QCOMPARE(f.device.lines(), (QList<QByteArray>{"?W 0 35 \r\n", "?D 0 13 \r\n", "?D 0 13 \r\n", "?D 0 f \r\n"}));
        // sent[3] starts with a zero byte and the nine-character header "?D 0 f \r\n", so offset
        // 10 is the record: the prefix, length 04, 11 12 13 14, three zero bytes, a trailing 0x56,
        // then padding.
        QCOMPARE(f.device.sent[3].mid(10, 17), hex("000101FF0700000411121314000000") + char(0x56) + char(0));
        f.device.receive("!D \r\n");
        // The "!D" reply brings no further send.
        QCOMPARE(f.device.sent.size(), 4);
    }

    void refusedSends_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each row is refused before anything goes out, with a Warning prompt.
        QTest::newRow("no identifier") << 0 << ""
                                       << "11"
                                       << "帧ID与帧数据不能为空!";
        QTest::newRow("blank data") << 0 << "123"
                                    << " \r\n "
                                    << "帧ID与帧数据不能为空!";
        QTest::newRow("not hex") << 0 << "123"
                                 << "11 2x"
                                 << "数据格式有误!";
        // 0x800 is one past 0x7FF.
        QTest::newRow("standard identifier above 7FF") << 0 << "800"
                                                       << "11"
                                                       << "标准帧的帧ID范围为0~7FF!";
        QTest::newRow("extended identifier above 1FFFFFFF") << 1 << "20000000"
                                                            << "11"
                                                            << "扩展帧的帧ID范围为0~1FFFFFFF!";
    }
    void refusedSends()
    {
        QFETCH(int, type);
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.device.sent.clear();
        f.page.type_combo->setCurrentIndex(type);
        f.type(id, text);
        f.page.SendData();
        QVERIFY(f.device.sent.isEmpty());
        QCOMPARE(f.prompts.texts(), QStringList{message});
        QCOMPARE(f.prompts.shown.first().icon, QMessageBox::Warning);
    }

    void framesFillTheTable()
    {
        Fixture f;
        f.open();
        f.frame(record(0, 0, "23010000", "112233", "1027"));
        f.frame(record(1, 1, "AB010000", "0102030405"));    // remote: no data shown
        f.device.receive("?D 0 5 \r\n", hex("0102030405")); // not a frame record
        QCOMPARE(f.page.can_model->rowcounter(), 0);        // only queued so far
        // add_timer runs with a non-zero interval to move the queue into the model later.
        QVERIFY(f.page.add_timer->isActive() && f.page.add_timer->interval() > 0);
        // The timer drains both frames and stops; the five-byte block is not counted.
        QTRY_COMPARE(f.page.can_model->rowcounter(), 2);
        QVERIFY(!f.page.add_timer->isActive());
        // The table shows 15 rows even with two frames; the rows past the frames are blank.
        QCOMPARE(f.page.can_model->rowCount(), 15);
        // The identifier 23010000 reads as 0x00000123 and the time 1027 as 10000; data cells start
        // with a space before each byte.
        const QStringList first{"1", "发送", "标准帧", "数据帧", "0x00000123", "3", " 11 22 33", "成功", "10000"};
        const QStringList second{"2", "接收", "标准帧", "远程帧", "0x000001AB", "0", "", "成功", "0"};
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(f.cell(0, c), first[c]);
            QCOMPARE(f.cell(1, c), second[c]);
            QCOMPARE(f.page.can_model->index(0, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        }
        QCOMPARE(f.cell(2, 0), QString());

        // Beyond the tenth row every frame brings a row of its own.
        for (int i = 0; i < 8; ++i)
            f.frame(record(0, 0, "01000000", "00"));
        f.page.AddItems();
        // Ten frames give 16 rows and the eleventh gives 17, numbered 11.
        QCOMPARE(f.page.can_model->rowcounter(), 10);
        QCOMPARE(f.page.can_model->rowCount(), 16);
        f.frame(record(0, 0, "01000000", "00"));
        f.page.AddItems();
        QCOMPARE(f.page.can_model->rowCount(), 17);
        QCOMPARE(f.cell(10, 0), QStringLiteral("11"));

        // ClearData resets the count and leaves 15 blank rows again.
        f.page.ClearData();
        QCOMPARE(f.page.can_model->rowcounter(), 0);
        QCOMPARE(f.page.can_model->rowCount(), 15);
        QCOMPARE(f.cell(0, 1), QString());
    }

    // The identifier filter hides rows and keeps them; the exports write the frames shown.
    void filterAndExport()
    {
        // Declared before the fixture, so the folder outlives the page that writes into it.
        Workdir dir;
        Fixture f;
        f.open();
        f.frame(record(1, 0, "23010000", "DEAD"));
        f.frame(record(1, 0, "00020000", "01"));
        // A remote frame with no data and identifier 0x2FF.
        f.frame(record(1, 1, "FF020000", ""));
        f.page.AddItems();
        QTableView &table = *f.page.table;
        QCOMPARE(table.model()->rowCount(), 15);

        QTest::keyClicks(f.page.id_filter_edit, "200-2ff");
        // "200-2ff" keeps identifiers 0x200 and 0x2FF and hides 0x123.
        QCOMPARE(table.model()->rowCount(), 2);
        QCOMPARE(table.model()->index(0, 0).data().toString(), QStringLiteral("2")); // its number in the capture
        QCOMPARE(table.model()->index(1, 3).data().toString(), QStringLiteral("远程帧"));

        f.prompts.file_names.enqueue(dir.filePath("frames.log"));
        f.prompts.file_names.enqueue(dir.filePath("frames.csv"));
        // Each click takes the next queued file name in place of a file dialog.
        f.page.log_button->click();
        f.page.csv_button->click();
        QFile log(dir.filePath("frames.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        // Two lines plus the empty piece after the final newline.
        QCOMPARE(lines.size(), 3);
        // Each line has the form "(seconds...) can0 ID#DATA", with a remote frame written as "#R".
        QVERIFY(lines[0].endsWith(") can0 200#01"));
        QVERIFY(lines[1].endsWith(") can0 2FF#R"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The stamp's first ten digits are epoch seconds, checked within a minute of now.
        QVERIFY(qAbs(lines[0].mid(1, 10).toLongLong() - now) < 60);
        QFile csv(dir.filePath("frames.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().split('\n');
        // A header row, two frames, and the empty piece after the final newline.
        QCOMPARE(rows.size(), 4);
        // The file starts with the UTF-8 byte-order mark.
        QVERIFY(rows[0].startsWith("\xEF\xBB\xBF"));
        // The first data row starts with the frame's capture number, 2.
        QVERIFY(rows[1].startsWith("2,"));

        QTest::keyClicks(f.page.id_filter_edit, "-"); // "200-2ff-": not a filter, the last one stays
        QVERIFY(f.page.id_filter_edit->styleSheet().contains("red"));
        QCOMPARE(table.model()->rowCount(), 2);
        f.page.id_filter_edit->clear();
        // An empty filter shows every row again, in capture order.
        QCOMPARE(table.model()->rowCount(), 15);
        QCOMPARE(table.model()->index(0, 4).data().toString(), QStringLiteral("0x00000123"));
        QCOMPARE(f.prompts.texts(), QStringList({"", ""})); // the two file dialogs only
    }

    void closeShowsTheFramesThatCameBeforeIt()
    {
        Fixture f;
        f.open();
        f.frame(record(1, 0, "23010000", "AA"));
        // The close goes out while one frame is still queued.
        f.page.OpenCAN();
        f.device.receive("!M \r\n");
        checkClosed(f);
        // That queued frame reached the model during the close, without a call to AddItems.
        QCOMPARE(f.page.can_model->rowcounter(), 1);
    }

    void failuresCloseThePage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("error keyword") << QByteArray("!M PARAM_ERROR \r\n") << QStringList{"参数错误"};
        // An empty reply selects the time-out case.
        QTest::newRow("time-out") << QByteArray() << QStringList{};
    }
    void failuresCloseThePage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, messages);
        Fixture f;
        // Only OpenCAN runs, with no "!M", so the failure comes while the page is opening.
        f.page.OpenCAN();
        if (reply.isEmpty())
            f.page.DealData(Report::overTime());
        else
            f.device.receive(reply);
        checkClosed(f);
        QCOMPARE(f.prompts.texts(), messages);
        QCOMPARE(f.status, QStringList{"CAN模块已关闭"}); // the status line follows the page
    }

    void frameBytesSpellingAKeywordAreAFrame()
    {
        Fixture f;
        f.open();
        // The four bytes 42 55 53 59 spell a reply keyword, yet inside a "?D" record they are
        // data.
        f.frame(record(1, 0, "23010000", "4255535900000000")); // "BUSY"
        QCOMPARE(f.page.open_button->text(), QStringLiteral("关闭"));
        QVERIFY(f.prompts.shown.isEmpty());
        f.page.AddItems();
        QCOMPARE(f.cell(0, 6), QStringLiteral(" 42 55 53 59 00 00 00 00"));
    }

    void calculatorWithoutAClock()
    {
        // No Fixture: the page has neither link nor model.
        PromptRecorder prompts;
        CAN page;
        page.OpenBAUD();
        QVERIFY(page.can_baud);
        // Without a model there is no clock, so the label reads "0 MHz".
        QCOMPARE(page.can_baud->clock_label->text(), QStringLiteral("0 MHz"));
        page.can_baud->Calculate();
        QCOMPARE(prompts.texts(), QStringList{"设备类型未确定,请先打开设备！"});
        QVERIFY(!page.can_baud->table->isEnabled());
        page.can_baud->Ensure(); // nothing chosen: closes without values
        // Nothing was taken into the page.
        QCOMPARE(page.bs1_spin->value(), 0);
    }

    void calculatorRowGoesToThePage()
    {
        Fixture f;
        f.page.OpenBAUD();
        CANBAUD *dialog = f.page.can_baud;
        QVERIFY(dialog && dialog->isVisible());
        // The 42000 kHz APB1CLK of model 1 shows as 42 MHz.
        QCOMPARE(dialog->clock_label->text(), QStringLiteral("42 MHz"));
        dialog->baud_spin->setValue(500);
        dialog->sample_combo->setCurrentText(QStringLiteral(">=80%"));
        dialog->Calculate();
        QAbstractItemModel *rows = dialog->table->model();
        QVERIFY(dialog->table->isEnabled());
        QCOMPARE(rows->rowCount(), 15);
        QStringList first;
        for (int c = 0; c < 6; ++c)
            first << rows->index(0, c).data().toString();
        // The first result for 500 with ">=80%": its sample-point column reads 80.95, within the
        // chosen limit.
        QCOMPARE(first, (QStringList{"15", "3", "3", "80.95", "500", "0.00"}));

        dialog->DoubleClick(rows->index(7, 0)); // below the results: nothing
        QVERIFY(dialog->isVisible());
        dialog->SignalClick(rows->index(0, 0));
        // A click selects a row and a double click on a result row closes the dialog, switching
        // the page to custom with enabled spins.
        dialog->DoubleClick(rows->index(1, 2));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.page.baud_combo->currentText(), QStringLiteral("自定义"));
        QCOMPARE(f.timing(), (QList<int>{10, 1, 1, 5}));
        QVERIFY(f.timingEnabled());
    }

    void calculatorEnsureAndCancel()
    {
        Fixture f;
        f.choose(QStringLiteral("自定义"));
        f.page.OpenBAUD();
        f.page.can_baud->baud_spin->setValue(500);
        f.page.can_baud->Calculate();
        f.page.can_baud->SignalClick(f.page.can_baud->table->model()->index(2, 0));
        // Cancel after a selection leaves the page's values untouched.
        f.page.can_baud->Cancel();
        QCOMPARE(f.timing(), (QList<int>{14, 4, 1, 1}));

        f.page.OpenBAUD();
        f.page.can_baud->baud_spin->setValue(500);
        f.page.can_baud->sample_combo->setCurrentIndex(4);
        f.page.can_baud->Calculate();
        f.page.can_baud->SignalClick(f.page.can_baud->table->model()->index(2, 0));
        f.page.can_baud->Ensure();
        // Ensure takes the selected row's values into the page.
        QCOMPARE(f.timing(), (QList<int>{11, 0, 1, 5}));
        QVERIFY(f.timingEnabled());
    }

    void bootloaderTakesTheHeaderAndTheReplies()
    {
        Fixture f;
        f.open();
        // A QPointer turns null if the dialog is deleted, so the later comparison reliably tells a
        // new dialog.
        QPointer<CAN_BOOT> first = f.page.can_boot;
        QVERIFY(first);

        // With an empty identifier and no earlier send there is no header: the dialog is refused
        // and canboot stays 0.
        f.page.OpenCanBoot();
        QCOMPARE(f.prompts.texts(), QStringList{"帧ID不能为空"});
        QCOMPARE(f.link.flag(step_canboot).load(), 0);

        // The header of the last send is handed over, even after the settings changed.
        f.type(QStringLiteral("123"), QStringLiteral("01"));
        f.page.SendData();
        f.type(QStringLiteral("456"), QStringLiteral("01"));
        f.page.type_combo->setCurrentIndex(1);
        f.page.OpenCanBoot();
        // While the dialog is shown the flags move: can goes to 0 and canboot to 1.
        QCOMPARE(f.link.flag(step_can).load(), 0);
        QCOMPARE(f.link.flag(step_canboot).load(), 1);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        QCOMPARE(first->CAN_Prefix, hex("00000023010000"));

        first->close();
        // Closing the dialog moves them back.
        QCOMPARE(f.link.flag(step_canboot).load(), 0);
        QCOMPARE(f.link.flag(step_can).load(), 1);

        // Each open brings a new dialog.
        f.page.OpenCAN();
        // Acknowledge the close, then open again.
        f.device.receive("!M \r\n");
        f.open();
        QVERIFY(f.page.can_boot && f.page.can_boot != first);
    }

    void bootloaderWithoutASendBuildsTheHeader()
    {
        Fixture f;
        f.open();
        // "abc0" is 0xABC0, above 0x7FF for a standard frame.
        f.page.id_edit->setText(QStringLiteral("abc0"));
        f.page.OpenCanBoot();
        QCOMPARE(f.prompts.texts(), QStringList{"标准帧的帧ID范围为0~7FF!"});
        QVERIFY(f.page.CAN_Prefix.isEmpty() && !f.page.can_boot->isVisible());
        QCOMPARE(f.link.flag(step_canboot).load(), 0);

        f.page.format_combo->setCurrentIndex(1);
        f.page.type_combo->setCurrentIndex(1);
        f.page.id_edit->setText(QStringLiteral("abc"));
        f.page.OpenCanBoot();
        // Both choices set to 1 give 00 01 01, and identifier 0xABC gives BC 0A 00 00.
        QCOMPARE(f.page.CAN_Prefix, hex("000101BC0A0000"));
        QCOMPARE(f.page.can_boot->CAN_Prefix, f.page.CAN_Prefix);

        // A page closed while the dialog is shown does not take the replies back.
        f.page.DealData(Report::overTime());
        // The time-out above closed the page, so closing the dialog leaves the can flag at 0.
        f.page.can_boot->close();
        QCOMPARE(f.link.flag(step_can).load(), 0);
    }

    void extendedIdentifierGoesIntoTheHeader()
    {
        Fixture f;
        f.open();
        QTest::keyClicks(f.page.id_edit, QStringLiteral("1g2x3F4a5b6c7d"));
        // Non-hex letters are dropped and input stops at eight characters: g and x go, and 6c7d no
        // longer fits.
        QCOMPARE(f.page.id_edit->text(), QStringLiteral("123F4a5b"));
        f.page.id_edit->setText(QStringLiteral("1FFFFFFF"));
        f.page.send_text->setPlainText(QStringLiteral("01"));
        f.page.type_combo->setCurrentIndex(1);
        f.page.SendData();
        // 0x1FFFFFFF is written low byte first as FF FF FF 1F, after a type byte of 01 for the
        // extended choice.
        QCOMPARE(f.page.CAN_Prefix, hex("000001FFFFFF1F"));
        QVERIFY(f.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestCan)
#include "tst_can.moc"
