// The firmware check and the update frames, byte for byte, on a fake adapter.

#include "app/firmware.h"
#include "app/tavrik.h"
#include "link/hexfile.h"
#include "link/rcvdata.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

namespace {
QByteArray pattern(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}
} // namespace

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
    void init()
    {
        fixture = std::make_unique<WindowFixture>(false);
        prompts = &fixture->prompts;
        bus = &fixture->bus;
        bus->plug(0x30CC, 0xAE01, QStringLiteral("/dev/hidraw0"));
        window = fixture->window.get();
    }
    void cleanup() { fixture.reset(); }

    void versionFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("app");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("psn");
        QTest::newRow("application") << QByteArray("!V BOOT0.1.1.0 APP1.0.3.2 PSN77 \r\n") << true << "0.1.1.0"
                                     << "1.0.3.2"
                                     << "77";
        QTest::newRow("NUL bytes inside APP")
            << QByteArray("!V APP1\0.0\0.3\0.2 BOOT0.1.2.0 PSN8 \r\n", 36) << true << "0.1.2.0"
            << "1.0.3.2"
            << "8";
        QTest::newRow("loader") << QByteArray("!V BOOT0.1.3.0 PSNX \r\n") << false << "0.1.3.0"
                                << ""
                                << "X";
        QTest::newRow("last field without blank") << QByteArray("!V BOOT0.1.3.0 PSNXY\0\0\0", 23) << false << "0.1.3.0"
                                                  << ""
                                                  << "XY";
    }
    void versionFields()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, app);
        QFETCH(QString, boot);
        QFETCH(QString, version);
        QFETCH(QString, psn);
        const VersionReply r = ParseVersionReply(text);
        QVERIFY(r.has_boot);
        QCOMPARE(r.has_app, app);
        QCOMPARE(r.boot, boot);
        QCOMPARE(r.app, version);
        QCOMPARE(r.psn, psn);
    }

    void fileNamesAndLines()
    {
        QCOMPARE(HexFileVersion(QStringLiteral("Tavrik V1.0.3.2.hex"), QStringLiteral("Tavrik")),
                 QStringLiteral("1.0.3.2"));
        QCOMPARE(HexFileVersion(QStringLiteral("TAVRIK2_100 V2.0.0.1.hex"), QStringLiteral("TAVRIK2_100")),
                 QStringLiteral("2.0.0.1"));
        QCOMPARE(HexFileOfModel({"Orvel_64 V1.hex", "Tavrik V1.hex"}, QStringLiteral("Tavrik")),
                 QStringLiteral("Tavrik V1.hex"));
        QCOMPARE(UpdateStartLine("08020000", 81920), QByteArray("?W 0x08020000 0x5000 \r\n"));
        QCOMPARE(CheckValueBytes(0x1a2b3c4d), QByteArray("\x4D\x3C\x2B\x1A"));
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/a.hex"), "");
        WriteFile(fixture->dir.filePath("HexFile/b.HEX"), "");
        WriteFile(fixture->dir.filePath("HexFile/c.hex.txt"), "");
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
        QCOMPARE(window->rcvClass->step_update.load(), 1);
        QCOMPARE(device.lines().last(), QByteArray("?W 0x00000000 0x19 \r\n"));

        QList<int> progress;
        const QByteArray replies[] = {"!W \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D 00 FF OK \r\n"};
        for (const QByteArray &reply : replies) {
            device.receive(reply);
            progress << window->progress_bar->value();
        }
        QCOMPARE(progress, QList<int>({0, 96, 100, 100, 100, 100}));
        const QList<QByteArray> sent = device.sent.mid(2);
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent[0].mid(1, 10), QByteArray("?D 0 30 \r\n"));
        QCOMPARE(sent[0].mid(11, 48), image.left(48));
        QCOMPARE(sent[0].mid(59), QByteArray(6, '\0')); // no check byte after firmware chunks
        QCOMPARE(sent[1].mid(11, 48), image.mid(48, 48));
        QCOMPARE(sent[2].mid(1, 9), QByteArray("?D 0 4 \r\n"));
        QCOMPARE(sent[2].mid(10, 4), image.right(4));
        QCOMPARE(sent[2].at(14), '\0');
        QCOMPARE(sent[3].mid(1, 9), QByteArray("?D 0 0 \r\n"));
        QCOMPARE(sent[4].mid(1, 11), QByteArray("?D 00 FF \r\n"));
        QCOMPARE(sent[4].mid(12, 4), CheckValueBytes(GetCheckValue(image)));
        QCOMPARE(window->sendcommand, 1);
        QCOMPARE(prompts->shown.last().text, QStringLiteral("更新成功!"));
        QCOMPARE(window->status_label->text(), QStringLiteral("更新成功!"));
    }

    void ninetySixBytesHaveNoPartialChunk()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.hex"), HexText(0, pattern(96)));
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        for (const char *reply : {"!W \r\n", "!D \r\n", "!D \r\n", "!D \r\n", "!D \r\n"})
            device.receive(reply);
        QCOMPARE(device.lines().mid(2),
                 QList<QByteArray>({"?D 0 30 \r\n", "?D 0 30 \r\n", "?D 0 0 \r\n", "?D 00 FF \r\n", "?D 00 FF \r\n"}));
    }

    void errorDuringTheTransferClosesTheDevice()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.hex"), HexText(0, pattern(96)));
        prompts->answers.enqueue(QMessageBox::Yes);
        FakeDevice &device = answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        device.receive("!W \r\n");
        device.receive("!D PROG_FAILED \r\n");
        QVERIFY(!window->device);
        QCOMPARE(prompts->shown.last().text, QStringLiteral("编程失败"));
    }

    void versionCompareIsExact()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.0.3.2.hex"), HexText(0, pattern(96)));
        answerVersion("!V BOOT0.1.2.0 APP1.0.3.02 PSN5 \r\n");
        QCOMPARE(prompts->texts(), QStringList{"当前版本与Hex文件版本不一样，是否更新?"});
        QCOMPARE(window->sendcommand, 1); // answered No: connected as it is
        QCOMPARE(window->Firmware, QStringLiteral("1.0.3.02"));
    }

    void sameVersionConnectsWithoutAsking()
    {
        fixture->dir.makeHexFolder();
        WriteFile(fixture->dir.filePath("HexFile/Orvel_64 V1.0.3.2.hex"), HexText(0, pattern(96)));
        answerVersion("!V BOOT0.1.2.0 APP1.0.3.2 PSN5 \r\n");
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(window->sendcommand, 1);
        QCOMPARE(window->product_num, QStringLiteral("5"));
    }

    void loaderDeclinedStaysOpenAndUnconnected()
    {
        fixture->dir.makeHexFolder();
        answerVersion("!V BOOT0.1.2.0 PSN5 \r\n");
        QCOMPARE(window->sendcommand, 0);
        QVERIFY(window->device);
        QVERIFY(window->open_action->isEnabled());
        QCOMPARE(window->Firmware, QStringLiteral("x.x.x.x"));
        window->OpenDevice(); // and may open it again
        QVERIFY(window->send_v_timer->isActive());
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
        prompts->default_answer = QMessageBox::Yes;
        answerVersion(reply);
        QCOMPARE(prompts->shown.last().text, message);
        QCOMPARE(window->sendcommand, 0);
    }

    void unknownBootVersionDoesNothing()
    {
        fixture->dir.makeHexFolder();
        answerVersion("!V BOOT9.9.9.9 APP1 PSN1 \r\n");
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(window->sendcommand, 0);
        answerVersion("!V APP1 PSN1 \r\n"); // no BOOT at all
        QCOMPARE(window->sendcommand, 0);
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
