// The I2C/SPI bootloader window on a scripted adapter: the exact commands of a start, the
// answer classification, the chunking of erase and data frames, the resets, certification,
// read data, verify, read chip, stop and close, and the time limits of the answer polls.

#include "engines/bootloader/i2cboottransport.h"
#include "fakedevice.h"
#include "link/rcvdata.h"
#include "pages/linknotices.h"
#include "programmers/bootloader/i2c_boot.h"
#include "promptrecorder.h"
#include "scenario.h"
#include "session/settings.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QQueue>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_i2cboot{"i2cboot"};
// Window connects both handles to the dialog's DealData, but sets the flag only of the one that
// matches the window's title.
constexpr ModuleHandle step_spiboot{"spiboot"};

namespace {
// Passed to the dialog as its open line. The power-down tests expect it again right after the
// close line, and again after the generator lines.
const QByteArray OpenLine = "?M IIC_NORMAL MSTM ADD7 CLK400 SAD38 PU1 \r\n";
// A one-byte answer poll that returns this value is classed as ACK, because the chip maps here set
// ACK = 79. The adapter gives it to every poll that has no scripted answer.
constexpr char Ack = 0x79;
constexpr char Nack = 0x1F;
// Any single byte other than the chip map's ACK or NACK is classed as not ready. Drain reads are
// filled with it, and it is queued by the thousand to keep a poll waiting.
constexpr char NotReady = 0x55;

// A chip map file with one bank of `pages` pages of `pageSize` bytes at `address`.
QByteArray chipMap(const QByteArray &name, const QByteArray &product, int pages = 64, int pageSize = 0x10,
                   quint32 address = 0x08000000)
{
    // Only Page0 is described, and the bank runs from page 0 to pages - 1. With the defaults this
    // gives "EndPage = 63", "Address = 8000000" (no leading zero from number) and "Size = 10". The
    // product lines are inserted as given, right after the name.
    return "[Product]\nName = " + name + "\n" + product +
           "\n[Bank1]\nStartPage = 0\nEndPage = " + QByteArray::number(pages - 1) +
           "\n[Page0]\nName = Page0\nIndex = 0\nAddress = " + QByteArray::number(address, 16) +
           "\nSize = " + QByteArray::number(pageSize, 16) + "\n[End]\n";
}

// The adapter with a target behind it, answering as a scripted target would: every write is
// taken whole ("!D 0 n OK" on its last chunk) and kept as the frame the target saw; each answer
// poll takes the next scripted answer (ACK when none is scripted); a read of N bytes takes the
// next scripted data. Replies come from the event loop, one at a time, as from the adapter.
struct Adapter {
    // The adapter takes the device's on_send in its constructor, so a test that clears on_send
    // afterwards gets no replies.
    FakeDevice &device;
    QObject context; // replies still on their way die with the adapter
    // Each complete write body is appended once its ?D chunks reach the count announced by ?W.
    // Tests pick frames by their index in this list.
    QList<QByteArray> frames;
    QQueue<QByteArray> answers; // one reply text (or answer byte) per "?R 0 1"
    // One entry is taken per packet read, whatever N is. The entry's own size decides how many
    // bytes go back.
    QQueue<QByteArray> data;    // the bytes of each "?R 0 N"
    QQueue<QByteArray> replies; // replies to "?M" lines ("" none), "!M \r\n" when none is scripted
    QQueue<QByteArray> written; // replies to the last chunk of a write, "!D 0 n OK" when none
    bool silent_reads = false;  // packet reads get no data
    // Holds the chunks of the write in progress; it is cleared by each ?W.
    QByteArray frame;
    // The byte count from the ?W line, read as hex, so "?W 0 2b" sets 43.
    int announced = 0;

    // Every report the device sends goes through take.
    explicit Adapter(FakeDevice &d) : device(d)
    {
        device.on_send = [this](const QByteArray &report) { take(report); };
    }
    // A zero-time single shot delivers the reply from the event loop after the send call has
    // returned, so the dialog never gets a reply from inside its own send.
    void later(const QByteArray &text, const QByteArray &bytes = {})
    {
        QTimer::singleShot(0, &context, [this, text, bytes] { device.receive(text, bytes); });
    }
    // Parses one report and queues the reply a target behind the adapter would give; the third
    // field of every command is a hex byte count.
    void take(const QByteArray &report)
    {
        // The report's first byte is not part of the command text.
        const QByteArray text = report.mid(1);
        // The command is the text up to the first CRLF. For ?D, the payload follows that CRLF.
        const QByteArray line = text.left(text.indexOf("\r\n"));
        const QList<QByteArray> f = line.split(' ');
        // A scripted empty reply sends nothing, which is how a supply that never answers is made.
        // Without a script, "?M ADJ" lines get "!M ADJ" and other lines get a plain "!M".
        if (f[0] == "?M") {
            const QByteArray reply = !replies.isEmpty()
                                         ? replies.dequeue()
                                         : QByteArray(line.startsWith("?M ADJ") ? "!M ADJ \r\n" : "!M \r\n");
            if (!reply.isEmpty())
                later(reply);
        } else if (f[0] == "?W") {
            // Starts a new frame: "?W 0 82" announces 130 bytes.
            announced = f[2].toInt(nullptr, 16);
            frame.clear();
            later("!W \r\n");
        } else if (f[0] == "?D") {
            // k payload bytes are taken after the CRLF. For 130 announced bytes sent as 0x30, 0x30
            // and 0x22 (48 + 48 + 34), the first two chunks get "!D" and the third completes the
            // frame.
            const int k = f[2].toInt(nullptr, 16);
            frame += text.mid(text.indexOf("\r\n") + 2, k);
            if (frame.size() < announced) {
                later("!D \r\n");
                return;
            }
            // The completed frame is recorded before its reply. A scripted written entry replaces
            // the default "!D 0 <size in hex> OK", for example "!D 0 82 OK" for 130 bytes.
            frames << frame;
            later(!written.isEmpty() ? written.dequeue() : "!D 0 " + QByteArray::number(frame.size(), 16) + " OK \r\n");
        } else if (f[0] == "?R") {
            // A count of 1 is an answer poll; any larger count is a packet read.
            const int n = f[2].toInt(nullptr, 16);
            if (n == 1) {
                const QByteArray a = answers.isEmpty() ? QByteArray(1, Ack) : answers.dequeue();
                // Entries starting with '!' go out as adapter text such as "!R SLAVE_NACK". Any
                // other entry goes out as data behind "?D 0 01".
                if (a.startsWith('!'))
                    later(a);
                else
                    later("?D 0 01 \r\n", a);
            } else if (!silent_reads) {
                // With nothing scripted, a read of n bytes returns n bytes of 0xFF.
                const QByteArray bytes = data.isEmpty() ? QByteArray(n, char(0xFF)) : data.dequeue();
                // Replies carry at most 52 bytes, each behind its own two-digit hex count. A read
                // of 128 bytes comes back as 0x34, 0x34 and 0x18 (52 + 52 + 24).
                for (int at = 0; at < bytes.size(); at += 52)
                    later("?D 0 " + QByteArray::number(qMin(52, bytes.size() - at), 16).rightJustified(2, '0') +
                              " \r\n",
                          bytes.mid(at, 52));
            }
        }
    }
};

// The members are built in order, so the link and the adapter already hold the device when the
// dialog is made. The dialog always gets OpenLine and the I2C module handle; SPI windows differ
// only by title, bus folder and which flag is set.
struct Window {
    Workdir dir;
    PromptRecorder prompts;
    FakeDevice device;
    RcvData link{&device};
    Adapter adapter{device};
    I2C_BOOT dialog{nullptr, OpenLine, step_i2cboot};

    // The product text goes into the chip map as given. The title's first three characters name
    // the bus folder, and pages sets the bank's last page.
    explicit Window(const QByteArray &product = "PacketSize = 80\nACK = 79", const QString &title = "I2C_BOOT",
                    int pages = 64)
    {
        ShowLinkNotices(link);
        link.StopReplyWatch();
        // Reports the device receives go to the link's SampleHandler. From there they reach the
        // dialog's DealData through the received signals connected below.
        device.setInputHandler([this](const QByteArray &report) { link.SampleHandler(report); });
        QObject::connect(&link.module(step_i2cboot), &LinkModule::received, &dialog, &I2C_BOOT::DealData);
        QObject::connect(&link.module(step_spiboot), &LinkModule::received, &dialog, &I2C_BOOT::DealData);
        dialog.setWindowTitle(title);
        dialog.rcvClass = &link;
        (title == "I2C_BOOT" ? link.flag(step_i2cboot) : link.flag(step_spiboot)) = 1;
        // "I2C_BOOT".left(3) gives "I2C", so the map is written to products/I2C/chip.Tarnmap.
        const QString bus = title.left(3);
        QDir(dir.path()).mkpath("products/" + bus);
        WriteFile(dir.filePath("products/" + bus + "/chip.Tarnmap"), chipMap("TVK-T", product, pages));
        dialog.show();
        // The window is shown before ChooseChip reads the bus folder, which fills chip_box with
        // the map's single chip, TVK-T.
        dialog.ChooseChip();
    }
    // Loads an image of `bytes` at `address` through the "Hex文件" button.
    void load(const QByteArray &bytes, quint32 address = 0x08000000)
    {
        // ChooseHex gets its file from the queued name in place of a file dialog, so the queue
        // must be filled first.
        WriteFile(dir.filePath("image.hex"), HexText(address, bytes));
        prompts.file_names.enqueue(dir.filePath("image.hex"));
        dialog.ChooseHex();
    }
    QString status() const { return dialog.status_label->text(); }
    QList<QByteArray> lines() const { return device.lines(); }
    void waitIdle() { QTRY_VERIFY(dialog.engine->operation() == BootOperation::None); }
};

// Byte i is i * 13 + 7 cut to 8 bits: 0 gives 0x07, 1 gives 0x14 and 20 gives 0x0B. Because 13 is
// odd, no value repeats within 256 bytes.
QByteArray pattern(int n)
{
    QByteArray bytes(n, 0);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 13 + 7);
    return bytes;
}
} // namespace

class TestI2cBoot : public QObject
{
    Q_OBJECT
private slots:
    void startWritesTheStartFrameAndPolls()
    {
        Window w;
        w.device.on_send = nullptr; // the test answers by hand
        w.load(pattern(16));
        w.dialog.start_button->click();
        // A chip without reset is first read out: it may owe answers to an earlier job.
        const QByteArray drain = "?R 0 104 \r\n";
        const auto idle = [&w] {
            for (int at = 0; at < I2cBootTransport::DrainCount; at += 52)
                w.device.receive("?D 0 34 \r\n", QByteArray(52, NotReady));
        };
        // Nothing else is sent until the drain has been answered in full; after that comes a
        // one-byte write.
        QCOMPARE(w.lines(), QList<QByteArray>{drain});
        idle();
        QCOMPARE(w.lines(), (QList<QByteArray>{drain, "?W 0 1 \r\n"}));
        w.device.receive("!W \r\n");
        // The 12 bytes after the report's first byte are the 9-byte chunk line, two 0x3F bytes and
        // a zero byte.
        QCOMPARE(w.device.sent.last().mid(1, 12), QByteArray("?D 0 1 \r\n\x3F\x3F", 11) + '\0');
        // In the start only the adapter's "!D 0 1 OK" leads on.
        w.device.receive("!D \r\n");
        QTest::qWait(5);
        // A bare "!D" after the single chunk is ignored: 5 ms later still only three lines have
        // gone out.
        QCOMPARE(w.lines().size(), 3);
        w.device.receive("!D 0 1 OK \r\n");
        QTRY_COMPARE(w.lines().last(), QByteArray("?R 0 1 \r\n"));
        QCOMPARE(w.status(), QString("提示:正在启动中"));
        // A maximum of 0 turns the bar into a busy indicator while the start waits.
        QCOMPARE(w.dialog.progress_bar->maximum(), 0); // busy
        w.device.receive("?D 0 01 \r\n", QByteArray(1, Ack));
        // Read once more: nothing behind the ACK, so it answered this start frame.
        QTRY_COMPARE(w.lines().last(), drain);
        QCOMPARE(w.status(), QString("提示:正在启动中"));
        idle();
        QCOMPARE(w.status(), QString("提示:启动成功!"));
        QCOMPARE(w.dialog.progress_bar->value(), 100);
    }

    void answerClassification_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("byte");
        QTest::addColumn<int>("ack");
        QTest::addColumn<int>("expected");
        const int ackClass = int(BootAnswerClass::Ack), nack = int(BootAnswerClass::Nack),
                  notReady = int(BootAnswerClass::NotReady);
        // Only a one-byte read equal to the ack value is ACK. The same byte behind a two-byte
        // count is NACK, and a missing CRLF makes the reply not ready.
        QTest::newRow("ACK") << QByteArray("?D 0 01 \r\n") << Ack << 0x79 << ackClass;
        QTest::newRow("NACK") << QByteArray("?D 0 01 \r\n") << Nack << 0x79 << nack;
        QTest::newRow("ACK value in a longer read") << QByteArray("?D 0 02 \r\n") << Ack << 0x79 << nack;
        QTest::newRow("any other byte") << QByteArray("?D 0 01 \r\n") << char(0x00) << 0x79 << notReady;
        QTest::newRow("chip map without ACK: 0x00 is the ACK")
            << QByteArray("?D 0 01 \r\n") << char(0x00) << 0 << ackClass;
        QTest::newRow("no line end") << QByteArray("?D 0 01 ") << Ack << 0x79 << notReady;
    }
    void answerClassification()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, byte);
        QFETCH(int, ack);
        QFETCH(int, expected);
        // The report is built from the reply text and the single data byte, then classed against
        // the ack value of the row.
        QCOMPARE(int(check_succ(Report(HidReport(text, QByteArray(1, byte))), ack)), expected);
    }

    void startRepeatsOnceAtEveryStart()
    {
        Window w;
        w.load(pattern(16));
        // Both the start frame and its one repeat get NACK, so this start fails after exactly two
        // frames.
        w.adapter.answers << QByteArray(1, Nack) << QByteArray(1, Nack);
        w.dialog.start_button->click();
        QTRY_COMPARE(w.status(), QString("提示:启动失败!"));
        QCOMPARE(w.adapter.frames.size(), 2);
        // A later start has its own repeat.
        w.adapter.answers << QByteArray(1, Nack);
        w.dialog.start_button->click();
        QTRY_COMPARE(w.status(), QString("提示:启动成功!"));
        QCOMPARE(w.adapter.frames.size(), 4);
    }

    void eraseAndDataFramesInChunks()
    {
        Window w;
        // The page lists come in at most 20 pages. Each list frame is 43 bytes (0x2b): a two-byte
        // count of pages minus one (0x13 = 19), 40 bytes of page numbers and one more byte. The
        // last list has 5 pages, giving 0x0004 and 13 bytes (0xd); 20 + 20 + 5 = 45.
        w.load(pattern(45 * 16)); // 45 pages; packets of 128 bytes and a last one of 80
        w.dialog.erase_button->click();
        QTRY_COMPARE(w.status(), QString("提示:擦除成功"));
        QList<QByteArray> announced;
        for (const QByteArray &line : w.lines()) {
            if (line.startsWith("?W"))
                announced << line;
        }
        QCOMPARE(announced, (QList<QByteArray>{"?W 0 2 \r\n", "?W 0 2b \r\n", "?W 0 2 \r\n", "?W 0 2b \r\n",
                                               "?W 0 2 \r\n", "?W 0 d \r\n"}));
        // Frames alternate between a two-byte command and its page list, so frames 1, 3 and 5 are
        // the lists.
        QCOMPARE(w.adapter.frames[1].left(2), QByteArray("\x00\x13", 2));
        QCOMPARE(w.adapter.frames[5].left(2), QByteArray("\x00\x04", 2));

        w.device.sent.clear();
        w.dialog.burn_button->click();
        QTRY_COMPARE(w.status(), QString("提示:烧录成功"));
        const QList<QByteArray> lines = w.lines();
        // A full packet is written as 130 bytes (0x82) in chunks of at most 48 bytes.
        const int first = int(lines.indexOf("?W 0 82 \r\n"));
        QVERIFY(first >= 0);
        QCOMPARE(lines.mid(first + 1, 3), (QList<QByteArray>{"?D 0 30 \r\n", "?D 0 30 \r\n", "?D 0 22 \r\n"}));
        // Each data frame begins with its length minus one: 0x7F for the last full 128-byte packet
        // and 0x4F for the final 80-byte one.
        QCOMPARE(quint8(w.adapter.frames[w.adapter.frames.size() - 4][0]), quint8(0x7F));
        QCOMPARE(quint8(w.adapter.frames.last()[0]), quint8(0x4F));
        QCOMPARE(w.dialog.progress_bar->value(), 100);
    }

    void readDataShowsTheWordLeastSignificantFirst()
    {
        Window w;
        w.load(pattern(16));
        // The address frame is the four address bytes, most significant first, followed by their
        // XOR: 0x08 ^ 0x10 = 0x18. The count frame 03 fc asks for 4 bytes, and 0xfc is 0x03 with
        // every bit flipped.
        w.dialog.data_address_edit->setText("8000010");
        w.adapter.data << QByteArray("\x11\x22\x33\x44");
        w.dialog.readdata_button->click();
        QTRY_COMPARE(w.status(), QString("提示:读数据成功"));
        QCOMPARE(w.dialog.data_edit->text(), QString("44332211"));
        QCOMPARE(w.adapter.frames[1].toHex(), QByteArray("0800001018"));
        QCOMPARE(w.adapter.frames[2].toHex(), QByteArray("03fc"));
        QVERIFY(w.lines().contains("?R 0 4 \r\n"));
        // A field that holds more than eight hex digits sends nothing.
        const int sent = w.device.sent.size();
        // Without the validator the field can hold nine digits, so the window's own length check
        // is what refuses them.
        w.dialog.data_address_edit->setValidator(nullptr);
        w.dialog.data_address_edit->setMaxLength(20);
        w.dialog.data_address_edit->setText("123456789");
        w.dialog.readdata_button->click();
        QCOMPARE(w.device.sent.size(), sent);
        QCOMPARE(w.prompts.shown.last().text, QString("地址和数据为最多8位十六进制数!"));
    }

    void verifyFailsOnlyAfterTheDifferingPiece()
    {
        Window w;
        // Two banks of 4 pages each; one piece in each.
        WriteFile(w.dir.filePath("products/I2C/chip.Tarnmap"),
                  "[Product]\nName = TVK-T\nPacketSize = 10\nACK = 79\n[Bank1]\nStartPage = 0\nEndPage = 3\n[Bank2]\n"
                  "StartPage = 8\nEndPage = 11\n[Page0]\nName = Page0\nIndex = 0\nAddress = 08000000\nSize = 10\n"
                  "[Page8]\nName = Page8\nIndex = 8\nAddress = 08000080\nSize = 10\n[End]\n");
        w.dialog.ChooseChip();
        WriteFile(w.dir.filePath("two.hex"), HexText(0x08000000, pattern(32)) + HexText(0x08000080, pattern(48)));
        w.prompts.file_names.enqueue(w.dir.filePath("two.hex"));
        w.dialog.ChooseHex();
        QByteArray second = pattern(48);
        second[20] = char(second[20] ^ 1);
        w.adapter.data << pattern(32).left(16) << pattern(32).mid(16) << second.left(16) << second.mid(16, 16)
                       << second.mid(32);
        w.dialog.verify_button->click();
        QTRY_COMPARE(w.status(), QString("提示:校验失败"));
        // A failed verify shows its result in the status line only, with no prompt box.
        QCOMPARE(w.prompts.texts().join("|"), QString());
        QCOMPARE(w.lines().count("?R 0 10 \r\n"), 5); // every packet of the second piece was read
        QCOMPARE(w.dialog.progress_bar->value(), 0);
    }

    void powerDownResetRestoresTheSupply_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QByteArray>("restored");
        // An empty supply_voltage is restored as 3.3 V; a set value is restored as given.
        QTest::newRow("I2C, never set") << "I2C_BOOT" << QByteArray() << QByteArray("?M ADJ VOL3.3 \r\n");
        QTest::newRow("I2C, set to 1.8 V") << "I2C_BOOT" << QByteArray("1.8") << QByteArray("?M ADJ VOL1.8 \r\n");
        QTest::newRow("SPI closes the I2C function too")
            << "SPI_BOOT" << QByteArray() << QByteArray("?M ADJ VOL3.3 \r\n");
    }
    void powerDownResetRestoresTheSupply()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, set);
        QFETCH(QByteArray, restored);
        Window w("PacketSize = 80\nACK = 79\nRESET = POWER_DOWN\n", title);
        w.link.supply_voltage = set;
        w.load(pattern(16));
        w.dialog.start_button->click();
        // A power-down start closes the I2C function, sends the open line again and holds the
        // supply at 1.0 V before any start frame.
        QCOMPARE(w.lines(), (QList<QByteArray>{"?M IIC_NORMAL CLOSE \r\n", OpenLine, "?M ADJ VOL1.0 \r\n"}));
        QTRY_COMPARE(w.status(), QString("提示:启动成功!"));
        QCOMPARE(w.lines().mid(3, 2), (QList<QByteArray>{restored, "?W 0 1 \r\n"}));
        // The image was remembered under the key of the window's bus.
        QCOMPARE(settings::open().value(title.left(3) + "_path").toString(), w.dir.filePath("image.hex"));
    }

    void powerDownWithoutAdjustableSupplyUsesTheGenerator()
    {
        Window w("PacketSize = 80\nACK = 79\nRESET = POWER_DOWN\n");
        // The first two replies answer the close and open lines. "CMD_INVALID" to the 1.0 V line
        // makes the window use the signal generator lines instead, followed by the open line.
        w.adapter.replies << "!M \r\n"
                          << "!M \r\n"
                          << "!M CMD_INVALID \r\n";
        w.load(pattern(16));
        w.dialog.start_button->click();
        QTRY_COMPARE(w.status(), QString("提示:启动成功!"));
        QCOMPARE(w.lines().mid(3, 4), (QList<QByteArray>{"?M SIGNAL0 DC AMPL0.0 \r\n", "?M SIGNAL0 DC AMPLVDD \r\n",
                                                         OpenLine, "?W 0 1 \r\n"}));
        QCOMPARE(w.prompts.texts().join("|"), QString());
    }

    void softwareResetThenTheRestartingChipIsPolledAgain_data()
    {
        QTest::addColumn<bool>("atTheWrite");
        QTest::newRow("the start frame's write") << true;
        QTest::newRow("the answer poll") << false;
    }
    void softwareResetThenTheRestartingChipIsPolledAgain()
    {
        QFETCH(bool, atTheWrite);
        // The reset code is written as one frame of its underscore-separated hex bytes, 12 34 a5,
        // and the window then waits RESET_DELAY_MS before the start frame.
        Window w("PacketSize = 80\nACK = 79\nRESET = SOFTWARE\nSOFTWARE_RESET_CODE = 12_34_A5\nRESET_DELAY_MS = 20\n");
        w.load(pattern(16));
        // The chip still restarts: its address is not acknowledged at the first start frame.
        if (atTheWrite)
            w.adapter.written << "!D 0 3 OK \r\n"
                              << "!D SLAVE_NACK \r\n";
        else
            w.adapter.answers << "!R SLAVE_NACK \r\n";
        w.dialog.start_button->click();
        QTRY_COMPARE(w.status(), QString("提示:启动成功!"));
        QCOMPARE(w.adapter.frames.value(0).toHex(), QByteArray("1234a5"));
        // Both the unacknowledged start frame and the one that follows it are a single 0x3F byte.
        QCOMPARE(w.adapter.frames.mid(1), (QList<QByteArray>{"\x3F", "\x3F"}));
        QCOMPARE(w.prompts.texts().join("|"), QString());
    }

    void certification()
    {
        Window w("PacketSize = 80\nACK = 79\nCertification = HASH\n");
        QVERIFY(w.dialog.certification_button->isEnabled());
        // "0123" is refused with a prompt and nothing is sent, but the field's text is still saved
        // under I2C_Randoms.
        w.dialog.random_edit->setText("0123");
        w.dialog.certification_button->click();
        QCOMPARE(w.prompts.shown.last().text, QString("随机数或认证数有误!"));
        QVERIFY(w.device.sent.isEmpty());
        QCOMPARE(settings::open().value("I2C_Randoms").toString(), w.dialog.random_edit->text());
        // Eight groups of eight hex digits are accepted.
        const QString random = "00000001-00000002-00000003-00000004-00000005-00000006-00000007-00000008";
        w.dialog.random_edit->setText(random);
        w.dialog.pass_edit->setText(QString(random).replace('0', 'F'));
        w.dialog.certification_button->click();
        QTRY_COMPARE(w.status(), QString("提示:认证命令成功"));
        // The command frame is 0xe6 followed by 0x19, which is 0xe6 with every bit flipped.
        QCOMPARE(w.adapter.frames[0].toHex(), QByteArray("e619"));
        // 33 bytes (0x21): the random's eight 32-bit words, each least significant byte first,
        // then one more byte.
        QCOMPARE(w.adapter.frames[1].size(), 33);
        QCOMPARE(w.adapter.frames[1].left(8).toHex(), QByteArray("0100000002000000"));
        QVERIFY(w.lines().contains("?W 0 21 \r\n"));
    }

    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("box");
        QTest::newRow("no image") << QByteArray("PacketSize = 80") << false << "请先选择Hex文件!";
        // PacketSize is read as hex. A missing key gives 0 and "101" gives 257, and both fall
        // outside 1 to 256.
        QTest::newRow("packet size 0") << QByteArray("ACK = 79") << true << "芯片的PacketSize为0,应在1到256之间!";
        QTest::newRow("packet size above 256")
            << QByteArray("PacketSize = 101") << true << "芯片的PacketSize为257,应在1到256之间!";
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QByteArray, product);
        QFETCH(bool, image);
        QFETCH(QString, box);
        Window w(product);
        if (image)
            w.load(pattern(16));
        // Burn, verify and auto each show the same box, and none of them sends anything.
        for (QPushButton *b : {w.dialog.burn_button, w.dialog.verify_button, w.dialog.auto_button}) {
            b->click();
            QCOMPARE(w.prompts.shown.last().text, box);
        }
        QVERIFY(w.device.sent.isEmpty());
    }

    void chipListAndChipChange()
    {
        // GO_APP = 1 enables the go-app button and not the go-boot one. With no Certification key,
        // the certification button stays disabled.
        Window w("PacketSize = 80\nACK = 79\nGO_APP = 1", "SPI_BOOT");
        QCOMPARE(w.dialog.chip_box->currentText(), QString("TVK-T"));
        QVERIFY(w.dialog.goapp_button->isEnabled() && !w.dialog.goboot_button->isEnabled());
        QVERIFY(!w.dialog.certification_button->isEnabled());
        w.load(pattern(16));
        QVERIFY(!w.dialog.path_edit->text().isEmpty());
        // Choosing the chip again asks for the image again.
        w.dialog.ChangeChip(0);
        QVERIFY(w.dialog.path_edit->text().isEmpty());
        w.dialog.start_button->click();
        QCOMPARE(w.prompts.shown.last().text, QString("请先选择Hex文件!"));
        // With the bus folder gone, ChooseChip names the missing folder in native separators and
        // leaves the one chip already listed.
        QDir(w.dir.filePath("products/SPI")).removeRecursively();
        w.dialog.ChooseChip();
        QCOMPARE(w.prompts.shown.last().text,
                 QString("%1文件夹不存在").arg(QDir::toNativeSeparators(w.dir.filePath("products/SPI"))));
        QCOMPARE(w.dialog.chip_box->count(), 1);
    }

    // Every wait of the window has a limit and ends with the time-out box, the window stopped
    // and the supply back where it was.
    void waitsEndAtTheirLimit_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<int>("limit");
        QTest::newRow("answer never ready") << "answer" << I2cBootTransport::PollLimit;
        QTest::newRow("packet bytes never come") << "packet" << I2cBootTransport::PollLimit;
        QTest::newRow("start frame written without OK") << "no OK" << I2cBootTransport::PollLimit;
        QTest::newRow("supply never answers") << "silent supply" << I2cBootTransport::ResetReplyLimit;
        QTest::newRow("supply answers a plain !M") << "plain !M" << I2cBootTransport::ResetReplyLimit;
    }
    void waitsEndAtTheirLimit()
    {
        QFETCH(QString, wait);
        QFETCH(int, limit);
        // Only the supply rows use a power-down chip, since only a reset makes the window talk to
        // the supply.
        const bool reset = wait.contains("!M") || wait.contains("supply");
        Window w(reset ? "PacketSize = 80\nACK = 79\nRESET = POWER_DOWN\n" : "PacketSize = 80\nACK = 79");
        // A set value of 2.5 V makes the restore line after a time-out easy to tell from the
        // default 3.3 V.
        w.link.supply_voltage = "2.5";
        w.load(pattern(16));
        QElapsedTimer clock;
        clock.start();
        if (wait == "packet") {
            w.adapter.silent_reads = true;
            w.dialog.verify_button->click();
        } else {
            if (wait == "answer") {
                // 4000 NotReady answers outlast PollLimit, so the poll never gets ACK.
                for (int i = 0; i < 4000; ++i)
                    w.adapter.answers << QByteArray(1, NotReady);
            } else if (wait == "no OK") {
                w.adapter.written << "!D \r\n";
            } else {
                // The close and open lines get "!M". The 1.0 V line then gets either no reply or a
                // plain "!M" that lacks "ADJ", and neither lets the start go on.
                w.adapter.replies << "!M \r\n"
                                  << "!M \r\n"
                                  << (wait == "plain !M" ? "!M \r\n" : "");
            }
            w.dialog.start_button->click();
        }
        // The 3 s wait must be longer than the longest limit in these rows.
        QTRY_VERIFY_WITH_TIMEOUT(w.prompts.texts().contains("发送命令超时!"), 3000);
        // The limit's timer is a coarse one: it may end up to 5 % early.
        QVERIFY(clock.elapsed() >= limit * 9 / 10);
        QCOMPARE(w.status(), QString("提示:已停止操作"));
        if (reset) {
            QVERIFY(w.adapter.frames.isEmpty()); // no start frame to a chip held at 1.0 V
            QCOMPARE(w.lines().last(), QByteArray("?M ADJ VOL2.5 \r\n"));
        }
    }

    void stopOrCloseWhileNotReadyEndsTheWait_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("停止") << false;
        QTest::newRow("closing the window") << true;
    }
    void stopOrCloseWhileNotReadyEndsTheWait()
    {
        QFETCH(bool, close);
        Window w;
        w.load(pattern(16));
        for (int i = 0; i < 4000; ++i)
            w.adapter.answers << QByteArray(1, NotReady);
        w.dialog.start_button->click();
        // over_time is the timer that limits the poll; it runs while NotReady answers keep coming.
        QTRY_VERIFY(w.link.over_time->isActive());
        if (close)
            w.dialog.close();
        else
            w.dialog.stop_button->click();
        // Stop and close both end the limit timer at once, so no time-out box follows.
        QVERIFY(!w.link.over_time->isActive());
        QCOMPARE(w.status(), QString("提示:已停止操作"));
        const int sent = w.device.sent.size();
        QTest::qWait(I2cBootTransport::PollLimit + 200);
        // A poll sent before the stop may still be answered and sent on, but nothing more.
        QVERIFY(w.device.sent.size() <= sent + 1); // at most the poll already on its way
        QVERIFY(!w.prompts.texts().contains("发送命令超时!"));
        QCOMPARE(w.link.flag(step_i2cboot).load(), close ? 0 : 1);
    }

    // Data outside the chip: the warning stays until closed, and the line under the status names
    // what was left out through the operations that follow, until another image is loaded.
    void dataOutsideTheChipAreNamedUntilAnotherImage()
    {
        Window w;
        // 16 bytes at 0x1FFFF800 end at 0x1FFFF80F, outside the map's 64 pages of 16 bytes
        // starting at 0x08000000.
        WriteFile(w.dir.filePath("outside.hex"), HexText(0x08000000, pattern(16)) + HexText(0x1FFFF800, pattern(16)));
        w.prompts.file_names.enqueue(w.dir.filePath("outside.hex"));
        QTest::mouseClick(w.dialog.hex_button, Qt::LeftButton);
        const QString warning = "Hex文件中0x1FFFF800-0x1FFFF80F的数据不在芯片的Flash内,已略去!";
        QCOMPARE(w.prompts.shown.last().kind, QString("message"));
        QCOMPARE(w.prompts.shown.last().text, warning);
        QCOMPARE(w.prompts.shown.last().icon, QMessageBox::Warning);
        QVERIFY(w.dialog.dropped_label->isVisible());
        QCOMPARE(w.dialog.dropped_label->text(), warning);
        // Verify reads only the 16 bytes kept in the chip, and the warning label stays through it.
        w.adapter.data << pattern(16);
        QTest::mouseClick(w.dialog.verify_button, Qt::LeftButton);
        QTRY_COMPARE(w.status(), QString("提示:校验成功"));
        QCOMPARE(w.dialog.dropped_label->text(), warning);
        // Loading an image with nothing outside the chip hides the label and empties it.
        w.load(pattern(16));
        QVERIFY(!w.dialog.dropped_label->isVisible());
        QCOMPARE(w.dialog.dropped_label->text(), QString());
    }

    void readChipWritesTheFileOrSaysItCannot()
    {
        Window w;
        // Flash contents that spell an adapter error are data, not an error.
        const QByteArray image = pattern(28) + "SLAVE_BUSY..";
        w.load(image);
        w.adapter.data << image;
        w.prompts.file_names.enqueue(w.dir.filePath("read.hex"));
        w.dialog.readchip_button->click();
        QTRY_COMPARE(w.status(), QString("提示:保存Hex文件成功"));
        QFile read(w.dir.filePath("read.hex"));
        QVERIFY(read.open(QIODevice::ReadOnly));
        // An Intel HEX data record of 0x10 bytes at offset 0000 must hold the first 16 image bytes
        // in upper-case hex.
        QVERIFY(read.readAll().contains(":10000000" + image.left(16).toHex().toUpper()));

        w.adapter.data << image;
        // A path whose folders do not exist makes the save fail with a warning box.
        w.prompts.file_names.enqueue(w.dir.filePath("missing/folder/read.hex"));
        w.dialog.readchip_button->click();
        QTRY_COMPARE(w.status(), QString("提示:保存Hex文件失败!"));
        QCOMPARE(w.prompts.shown.last().icon, QMessageBox::Warning);
    }

    void anAdapterErrorEndsTheOperation()
    {
        Window w;
        w.load(pattern(16));
        // The erase's first answer poll gets the adapter's SLAVE_NACK text in place of a byte.
        w.adapter.answers << "!R SLAVE_NACK \r\n";
        w.dialog.erase_button->click();
        QTRY_COMPARE(w.status(), QString("提示:从机无应答!"));
        QVERIFY(w.prompts.texts().contains("从机无应答"));
        // The error leaves no operation running, so the next button starts fresh.
        QCOMPARE(w.dialog.engine->operation(), BootOperation::None);
    }
};

// Runs each private slot in turn; a slot ending in _data supplies the rows for the slot of the
// same name without it.
QTEST_MAIN(TestI2cBoot)
#include "tst_i2cboot.moc"
