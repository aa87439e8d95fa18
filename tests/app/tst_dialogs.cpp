// The supply-voltage, about and pin-map dialogs.

#include "app/about.h"
#include "app/pinsshow.h"
#include "app/setvoltage.h"
#include "app/tavrik.h"
#include "fakedevice.h"
#include "pages/linknotices.h"
#include "promptrecorder.h"
#include "scenario.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_voltage{"voltage"};

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs what is typed with the line expected on the wire, and an empty line means the
    // input is refused. 3.30 goes out as VOL3.3 with its trailing zero dropped, while 2.55 keeps
    // both decimals; 0.9 and 5.01 fall outside 1.0 to 5.0.
    void voltageCommands_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("1") << "1" << QByteArray("?M ADJ VOL1.0 \r\n");
        QTest::newRow("5") << "5" << QByteArray("?M ADJ VOL5.0 \r\n");
        QTest::newRow("3.30") << "3.30" << QByteArray("?M ADJ VOL3.3 \r\n");
        QTest::newRow("2.55") << "2.55" << QByteArray("?M ADJ VOL2.55 \r\n");
        QTest::newRow("0.9 refused") << "0.9" << QByteArray();
        QTest::newRow("5.01 refused") << "5.01" << QByteArray();
        QTest::newRow("lone point refused") << "." << QByteArray();
    }
    void voltageCommands()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, line);
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        SetVoltage dialog(&link);
        dialog.voltage_edit->setText(typed);
        dialog.setVoltage();
        // A refusal sends nothing, leaves the voltage step's flag at 0 and shows exactly one
        // input-error box; an accepted value sends one line and sets the flag to 1.
        if (line.isEmpty()) {
            QVERIFY(device.sent.isEmpty());
            QCOMPARE(link.flag(step_voltage).load(), 0);
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown.first().title, QStringLiteral("输入有误"));
            QCOMPARE(prompts.shown.first().text, QStringLiteral("电压范围为1.0-5.0"));
        } else {
            QCOMPARE(device.lines(), QList<QByteArray>{line});
            QCOMPARE(link.flag(step_voltage).load(), 1);
        }
    }

    void emptyFieldSendsNothing()
    {
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        SetVoltage dialog(&link);
        // With the field left empty, nothing is sent and no box appears, unlike out-of-range text.
        dialog.setVoltage();
        QVERIFY(device.sent.isEmpty());
        QVERIFY(prompts.shown.isEmpty());
    }

    void voltageReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("boxes");
        // Each row gives the reply, whether the step ends by time-out instead, the last status
        // text signalled (empty when none) and the texts of the boxes shown.
        QTest::newRow("set") << QByteArray("!M \r\n") << false << "当前电压为:3.30V" << QStringList{};
        QTest::newRow("error keyword") << QByteArray("!M PARAM_ERROR \r\n") << false << "" << QStringList{"参数错误"};
        QTest::newRow("unexpected reply")
            << QByteArray("!W xyz\r\n") << false << "设置电压失败!!W xyz" << QStringList{"设置电压失败!"};
        QTest::newRow("time-out") << QByteArray() << true << "设置电压失败!" << QStringList{};
    }
    void voltageReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, timeout);
        QFETCH(QString, status);
        QFETCH(QStringList, boxes);
        PromptRecorder prompts;
        FakeDevice device;
        RcvData link(&device);
        ShowLinkNotices(link);
        // What the fake device receives is fed into the link's SampleHandler, as the real device's
        // replies would be.
        device.setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });
        SetVoltage dialog(&link);
        QSignalSpy statusTexts(&dialog, &SetVoltage::signal);
        dialog.show();
        dialog.voltage_edit->setText(QStringLiteral("3.30"));
        dialog.setVoltage();
        device.receive("?D 0 4 \r\nBUSY"); // data spelling a keyword neither ends nor fails the setting
        device.receive("!D \r\n");
        // After the data message the step is still pending: the flag is still 1 and the dialog
        // still open.
        QCOMPARE(link.flag(step_voltage).load(), 1);
        QVERIFY(dialog.isVisible());
        // A time-out is handed straight to DealData rather than waited for.
        if (timeout)
            dialog.DealData(Report::overTime());
        else
            device.receive(reply);
        // Every outcome, an error included, clears the flag and closes the dialog.
        QCOMPARE(link.flag(step_voltage).load(), 0);
        QVERIFY(!dialog.isVisible());
        // A row in which no signal was emitted expects an empty status.
        QCOMPARE(statusTexts.isEmpty() ? QString() : statusTexts.last().first().toString(), status);
        QCOMPARE(prompts.texts(), boxes);
    }

    void aboutBeforeAnyConnection()
    {
        Workdir dir;
        PromptRecorder prompts;
        FakeBackend bus;
        Tavrik window(&bus);
        QStringList labels;
        // on_dialog replaces the modal run: it reads the About labels and returns Accepted without
        // showing anything.
        prompts.on_dialog = [&labels](QDialog &dialog) {
            const auto &about = static_cast<About &>(dialog);
            labels << about.windowTitle() << about.label2->text() << about.label4->text() << about.label6->text();
            return int(QDialog::Accepted);
        };
        window.AboutSoftWare();
        // The window never connects, so these are the texts About shows before any adapter has
        // answered.
        QCOMPARE(labels, (QStringList{"关于软件", "Tavrik V1.2.0", "x.x.x.x", "无"}));
    }

    void pinMaps()
    {
        {
            Workdir elsewhere; // no pictures here: the tabs stay empty
            PinsShow pins;
            QCOMPARE(pins.tabs->count(), 3);
            QVERIFY(qobject_cast<QLabel *>(pins.tabs->widget(0))->pixmap(Qt::ReturnByValue).isNull());
        }
        const QString previous = QDir::currentPath();
        // The pictures are found relative to the current folder, which is switched only while
        // PinsShow is built and restored right after.
        QDir::setCurrent(QStringLiteral(TAVRIK_RUN_DIR));
        PinsShow pins;
        QDir::setCurrent(previous);
        QCOMPARE(pins.windowTitle(), QStringLiteral("管脚定义"));
        QCOMPARE(pins.tabs->currentIndex(), 0);
        const QStringList tabs{"Tavrik", "Orvel_mini", "TAVRIK2"};
        // All three tabs, in this order, now hold a picture.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pins.tabs->tabText(i), tabs[i]);
            QVERIFY(!qobject_cast<QLabel *>(pins.tabs->widget(i))->pixmap(Qt::ReturnByValue).isNull());
        }
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
