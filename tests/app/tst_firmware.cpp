// The firmware check and the update frames, byte for byte, on a fake adapter.

#include "session/firmware.h"
#include "app/firmwareupdate.h"
#include "app/tavrik.h"
#include "instruments/streampage.h"
#include "link/hexfile.h"
#include "link/rcvdata.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <iterator>

// The link module this file talks to.
constexpr ModuleHandle step_update{"update"};

namespace {
// Fills n bytes with (i * 7 + 1) cut to a char, so neighbouring bytes differ and a misplaced chunk
// shows up in the comparisons; for example, pattern(3) is 01 08 0F.
QByteArray pattern(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}
} // namespace

// The stream close lines the window sends as it opens the device, before "?V".
constexpr int OpenLines = int(std::size(StreamCloseLines));

// Qt Test runs init before each test slot and cleanup after it, so every slot gets its own
// WindowFixture. The raw pointers below point into that fixture and may only be used between init
// and cleanup.
class TestFirmware : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    PromptRecorder *prompts = nullptr;
    FakeBackend *bus = nullptr;
    Tavrik *window = nullptr;

    // Opens an adapter of the second identity and answers the first "?V" with `reply`.
    FakeDevice &answerVersion(const QByteArray &reply) { return fixture->answerVersion(reply); }

private slots:
    // Plugs one device on the fake bus at /dev/hidraw0 before the window pointer is taken, so
    // every test starts with an adapter listed.
    void init()
    {
        fixture = std::make_unique<WindowFixture>(false);
        prompts = &fixture->prompts;
        bus = &fixture->bus;
        bus->plug(0x30CC, 0xAE01, QStringLiteral("/dev/hidraw0"));
        window = fixture->window.get();
    }
    // Destroys the window, bus and recorder together, so no prompt, queued answer or sent line
    // carries over into the next slot.
    void cleanup() { fixture.reset(); }

    // Each field wherever it stands, its value with and without NUL bytes between its
    // characters, in a 64-byte text filled with zeros as the report carries it.
    void versionFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("app");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("psn");
        const QByteArray boot = "BOOT0.1.2.0";
        const QByteArray psn = "PSN77";
        const QByteArray plain = "APP1.0.3.2";
        // The length is passed explicitly because the literal holds NUL bytes; built from a plain
        // C string, the array would stop at the first NUL and hold only "APP1".
        const QByteArray nuls("APP1\0.0\0.3\0.2", 14);
        // Appends 64 zeros and keeps the first 64 bytes. A 27-byte reply therefore becomes 27
        // bytes of text followed by 37 zeros, and anything longer than 64 bytes would be cut.
        const auto text = [](const QByteArray &fields) { return (fields + QByteArray(64, '\0')).left(64); };
        for (const QByteArray &app : {plain, nuls}) {
            // The suffix keeps the row names unique, because each of the five placements is added
            // once for the plain value and once for the value with NUL bytes.
            const char *kind = app == plain ? "" : ", NUL bytes";
            QTest::addRow("APP first%s", kind)
                << text("!V " + app + " " + boot + " " + psn + " \r\n") << true << "1.0.3.2"
                << "77";
            QTest::addRow("APP in the middle%s", kind)
                << text("!V " + boot + " " + app + " " + psn + " \r\n") << true << "1.0.3.2"
                << "77";
            QTest::addRow("APP last%s", kind)
                << text("!V " + boot + " " + psn + " " + app + " \r\n") << true << "1.0.3.2"
                << "77";
            QTest::addRow("APP last, no blank after it%s", kind)
                << text("!V " + boot + " " + psn + " " + app + "\r\n") << true << "1.0.3.2"
                << "77";
            QTest::addRow("APP ending the text%s", kind)
                << text("!V " + boot + " " + psn + " " + app) << true << "1.0.3.2"
                << "77";
        }
        // A loader reply has no APP field, so has_app is false and the expected version is empty.
        QTest::newRow("loader") << text("!V BOOT0.1.2.0 PSNX \r\n") << false << ""
                                << "X";
        // The PSN field is last and has neither a blank nor CRLF after it, so the parser must end
        // the field at the zero padding.
        QTest::newRow("loader, PSN ending the text") << text("!V BOOT0.1.2.0 PSNXY") << false << ""
                                                     << "XY";
    }
    void versionFields()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, app);
        QFETCH(QString, version);
        QFETCH(QString, psn);
        // The whole padded 64-byte text is parsed, and every row expects the BOOT field to be
        // found.
        const VersionReply r = ParseVersionReply(text);
        QVERIFY(r.has_boot);
        QCOMPARE(r.has_app, app);
        QCOMPARE(r.boot, QStringLiteral("0.1.2.0"));
        QCOMPARE(r.app, version);
        QCOMPARE(r.psn, psn);
    }

    // Every model's image fits between its start address and the end of its flash in whole words.
    void modelTable()
    {
        // Covers each boot version the tests map to a model. The start field must be eight
        // characters, the same form that UpdateStartLine takes as "08020000".
        for (const char *boot : {"0.1.1.0", "0.1.2.0", "0.1.3.0"}) {
            const AdapterModel *model = ModelByBoot(QLatin1String(boot));
            QVERIFY(model);
            QCOMPARE(QByteArray(model->start).size(), 8);
            QVERIFY(model->flash_end > model->startAddress());
            QCOMPARE(model->flashSize() % 4, 0u);
        }
    }

    void fileNamesAndLines()
    {
        QCOMPARE(HexFileVersion(QStringLiteral("Tavrik V1.0.3.2.hex"), QStringLiteral("Tavrik")),
                 QStringLiteral("1.0.3.2"));
        QCOMPARE(HexFileVersion(QStringLiteral("TAVRIK2_100 V2.0.0.1.hex"), QStringLiteral("TAVRIK2_100")),
                 QStringLiteral("2.0.0.1"));
        QCOMPARE(HexFileOfModel({"Orvel_64 V1.hex", "Tavrik V1.hex"}, QStringLiteral("Tavrik")),
                 QStringLiteral("Tavrik V1.hex"));
        // The size is given in 4-byte words, in hex: 81920 bytes / 4 = 20480 = 0x5000.
        QCOMPARE(UpdateStartLine("08020000", 81920), QByteArray("?W 0x08020000 0x5000 \r\n"));
        // The check value goes out least significant byte first.
        QCOMPARE(CheckValueBytes(0x1a2b3c4d), QByteArray("\x4D\x3C\x2B\x1A"));
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/a.hex"), "");
        WriteFile(fixture->dir.filePath("HexFile/b.HEX"), "");
        WriteFile(fixture->dir.filePath("HexFile/c.hex.txt"), "");
        // Only the lower-case ".hex" ending is listed: "b.HEX" and "c.hex.txt" are left out.
        QCOMPARE(GetFileName(fixture->dir.filePath("HexFile")), QStringList{"a.hex"});
    }

    void updateOfAHundredBytes()
    {
        fixture->dir.makeHexFolder();
        const QByteArray image = pattern(100);
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.0.4.0.hex"), HexText(0, image));
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        QCOMPARE(prompts->shown.last().text, QStringLiteral("当前处于BOOT区，请更新！"));
        // The update step's flag is raised once the loader question is answered Yes, before any
        // image data is sent.
        QCOMPARE(window->session->rcvClass->flag(step_update).load(), 1);
        // 100 bytes / 4 = 25 words, which is 0x19.
        QCOMPARE(device.lines().last(), QByteArray("?W 0x00000000 0x19 \r\n"));

        QList<int> progress;
        // "!W" acknowledges the start line, each "!D" acknowledges the frame sent before it, and
        // "!D 00 FF OK" accepts the check value and ends the update.
        const QByteArray replies[] = {"!W \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D 00 FF OK \r\n"};
        for (const QByteArray &reply : replies) {
            device.receive(reply);
            progress << window->progress_bar->value();
        }
        // The bar's value after each reply. 96 is 96 of the 100 bytes in whole percent; the bar
        // stays at 100 through the empty frame and the check frame.
        QCOMPARE(progress, QList<int>({0, 96, 100, 100, 100, 100}));
        // Skips the stream close lines, then "?V" and "?W", leaving only the frames sent in answer
        // to the replies.
        const QList<QByteArray> sent = device.sent.mid(OpenLines + 2);
        QCOMPARE(sent.size(), 5);
        // Byte 0 comes before the text, then the 10-byte header and 48 data bytes. "30" is the
        // chunk length in hex (0x30 = 48).
        QCOMPARE(sent[0].mid(1, 10), QByteArray("?D 0 30 \r\n"));
        QCOMPARE(sent[0].mid(11, 48), image.left(48));
        QCOMPARE(sent[0].mid(59), QByteArray(6, '\0')); // no check byte after firmware chunks
        QCOMPARE(sent[1].mid(11, 48), image.mid(48, 48));
        // The last 4 bytes go in a short chunk. Its header "?D 0 4 \r\n" is one character shorter,
        // so the data starts at byte 10 and a zero follows it.
        QCOMPARE(sent[2].mid(1, 9), QByteArray("?D 0 4 \r\n"));
        QCOMPARE(sent[2].mid(10, 4), image.right(4));
        QCOMPARE(sent[2].at(14), '\0');
        // A chunk of length 0 marks the end of the image, before the check frame.
        QCOMPARE(sent[3].mid(1, 9), QByteArray("?D 0 0 \r\n"));
        QCOMPARE(sent[4].mid(1, 11), QByteArray("?D 00 FF \r\n"));
        // The check frame carries GetCheckValue over the whole image, in the byte order tested in
        // fileNamesAndLines.
        QCOMPARE(sent[4].mid(12, 4), CheckValueBytes(GetCheckValue(image)));
        QCOMPARE(window->sendcommand, 1);
        QCOMPARE(prompts->shown.last().text, QStringLiteral("更新成功!"));
        QCOMPARE(window->status_label->text(), QStringLiteral("更新成功!"));
    }

    // 96 bytes make exactly two 48-byte chunks, so the empty frame follows them directly. A plain
    // "!D" to the check frame, without OK, brings the check frame again, so it appears twice.
    void ninetySixBytesHaveNoPartialChunk()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.hex"), HexText(0, pattern(96)));
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        for (const char *reply : {"!W \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D \r\n"})
            device.receive(reply);
        QCOMPARE(device.lines().mid(OpenLines + 2),
                 QList<QByteArray>({"?D 0 30 \r\n", "?D 0 30 \r\n", "?D 0 0 \r\n", "?D 00 FF \r\n", "?D 00 FF \r\n"}));
    }

    void errorDuringTheTransferClosesTheDevice()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.hex"), HexText(0, pattern(96)));
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        device.receive("!W \r\n");
        // A programming failure reported in the middle of the image closes the device and shows
        // its own message.
        device.receive("!D PROG_FAILED \r\n");
        QVERIFY(!window->session->device);
        QCOMPARE(prompts->shown.last().text, QStringLiteral("编程失败"));
    }

    void versionCompareIsExact()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.0.3.2.hex"), HexText(0, pattern(96)));
        answerVersion("!V BOOT0.1.2.0 APP1.0.3.02 PSN5 \r\n");
        QCOMPARE(prompts->texts(), QStringList{"当前版本与Hex文件版本不一样，是否更新?"});
        // No answer is queued, and the in-code note reads this as No: the window connects with the
        // version the adapter reports.
        QCOMPARE(window->sendcommand, 1); // answered No: connected as it is
        QCOMPARE(window->session->Firmware, QStringLiteral("1.0.3.02"));
    }

    void sameVersionConnectsWithoutAsking()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.0.3.2.hex"), HexText(0, pattern(96)));
        answerVersion("!V BOOT0.1.2.0 APP1.0.3.2 PSN5 \r\n");
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(window->sendcommand, 1);
        // The product number is taken from the PSN field without its prefix.
        QCOMPARE(window->session->product_num, QStringLiteral("5"));
    }

    void loaderDeclinedStaysOpenAndUnconnected()
    {
        fixture->dir.makeHexFolder();
        answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        QCOMPARE(window->sendcommand, 0);
        QVERIFY(window->session->device);
        QVERIFY(window->open_action->isEnabled());
        // The firmware string keeps its unset form because no APP version was accepted.
        QCOMPARE(window->session->Firmware, QStringLiteral("x.x.x.x"));
        window->OpenDevice(); // and may open it again
        // A second OpenDevice restarts the version request timer, so a loader left unconnected can
        // be opened again.
        QVERIFY(window->session->send_v_timer->isActive());
    }

    void missingFiles_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder, application")
            << QByteArray("!V BOOT0.1.1.0 APP1 PSN1 \r\n") << false << "当前程序运行路径未发现HexFile文件夹!";
        QTest::newRow("no folder, loader")
            << QByteArray("!V BOOT0.1.1.0 PSN1 \r\n") << false << "当前程序运行路径未发现HexFile文件夹!";
        QTest::newRow("Tavrik") << QByteArray("!V BOOT0.1.1.0 PSN1 \r\n") << true
                                << "安装路径下的HexFile文件夹下未找到Tavrik的Hex文件!";
        QTest::newRow("Orvel") << QByteArray("!V BOOT0.1.2.0 PSN1 \r\n") << true
                               << "安装路径下的HexFile文件夹下未找到Orvel_64的Hex文件!";
        QTest::newRow("TAVRIK2") << QByteArray("!V BOOT0.1.3.0 PSN1 \r\n") << true
                                 << "安装路径下的HexFile文件夹下未找到TAVRIK2_100的Hex文件!";
    }
    void missingFiles()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, folder);
        QFETCH(QString, message);
        if (folder)
            fixture->dir.makeHexFolder();
        // Yes answers any question, so the check goes on until the folder or file lookup refuses
        // it.
        prompts->default_answer = QMessageBox::Yes;
        answerVersion(reply);
        QCOMPARE(prompts->shown.last().text, message);
        QCOMPARE(window->sendcommand, 0);
    }

    // A file that cannot be the model's image is refused with its reason, and nothing but the
    // version request reaches the adapter.
    void unfitFileIsRefusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // 32 bytes from 0x0007FFF0 reach 0x0008000F, 16 bytes past the model's flash end of
        // 0x0007FFFF shown in the message.
        QTest::newRow("beyond the model's flash")
            << HexText(0x0007FFF0, pattern(32)) << "超出了Flash范围0x00000000-0x0007FFFF";
        // The second record's address 0x0000 lies below the first record's 0x0020, and the refusal
        // names that record's line.
        QTest::newRow("record going backwards")
            << HexRecord(0x00, 0x0020, pattern(16)) + "\n" + HexRecord(0x00, 0x0000, pattern(16)) + "\n"
            << "第2行";
    }
    void unfitFileIsRefusedBeforeAnythingIsSent()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.hex"), file);
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown[1].icon, QMessageBox::Warning);
        QVERIFY2(prompts->shown[1].text.contains(reason), qPrintable(prompts->shown[1].text));
        // The file is refused before "?W": after the close lines, only the version request was
        // sent.
        QCOMPARE(device.lines().mid(OpenLines), QList<QByteArray>{"?V \r\n"});
        QCOMPARE(window->firmware_update->running(), false);
    }

    // The adapter is pulled while the question is up and the hot-plug notice has not been
    // handled yet: whatever the answer, the check stops at the disconnect and sends nothing.
    void adapterGoneWhileAsking_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("answer");
        QTest::newRow("loader, Yes") << QByteArray("!V BOOT0.1.2.0 PSN5 \r\n") << int(QMessageBox::Yes);
        QTest::newRow("application, Yes") << QByteArray("!V BOOT0.1.2.0 APP1.0 PSN5 \r\n") << int(QMessageBox::Yes);
        QTest::newRow("application, No") << QByteArray("!V BOOT0.1.2.0 APP1.0 PSN5 \r\n") << int(QMessageBox::No);
    }
    void adapterGoneWhileAsking()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, answer);
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V2.0.hex"), HexText(0, pattern(96)));
        prompts->answers.enqueue(QMessageBox::StandardButton(answer));
        // The bus stops listing the adapter as soon as the question is shown, before any hot-plug
        // notice is handled.
        prompts->on_question = [this](const QString &) { bus->present.clear(); };
        answerVersion(reply); // the device is gone with the disconnect: only the bus's log remains
        QCOMPARE(prompts->texts().mid(1), QStringList{"设备已断开连接"});
        // The device object is gone, so the sent reports are read from the bus log, where "?V" is
        // the only report after the open lines.
        QCOMPARE(bus->sent.mid(OpenLines), QList<QByteArray>{HidReport("?V \r\n")});
        QVERIFY(!window->session->device);
        QCOMPARE(window->sendcommand, 0);
        QVERIFY(window->open_action->isEnabled());
    }

    void unknownBootVersionDoesNothing()
    {
        fixture->dir.makeHexFolder();
        // An unknown boot version brings no question and no connection. The second call then
        // checks that a reply with no BOOT field does the same.
        answerVersion("!V BOOT9.9.9.9 APP1 PSN1 \r\n");
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(window->sendcommand, 0);
        answerVersion("!V APP1 PSN1 \r\n"); // no BOOT at all
        QCOMPARE(window->sendcommand, 0);
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
