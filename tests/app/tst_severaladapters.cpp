// Several adapters on the bus and an adapter that comes back: the choice of adapter (and the
// one remembered), the claim that keeps a second program off an open adapter, the reconnect
// after a re-plug (the same adapter only, its version checked again, nothing resent), and the
// firmware update that finds the adapter it updated among others.

#include "adapterchoosing.h"
#include "app/tavrik.h"
#include "buses/uart.h"
#include "instruments/streampage.h"
#include "link/rcvdata.h"
#include "session/settings.h"
#include "sim/simoptions.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

namespace {
const QString older = QStringLiteral("1.0.3.1");   // what the simulated adapters run at first
const QString current = QStringLiteral("1.0.3.2"); // the version of the build's firmware files

QString serial(int n)
{
    return QStringLiteral("TVK202612000%1").arg(n);
}

// Clicks the tool-bar button of `action`.
void clickTool(Tavrik &window, QAction *action)
{
    QWidget *button = window.findChild<QToolBar *>()->widgetForAction(action);
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

QString openSerial(const Tavrik &window)
{
    return window.session->device ? window.session->device->info().serial_number : QString();
}

QStringList messages(const PromptRecorder &prompts)
{
    QStringList texts;
    for (const PromptRecorder::Shown &shown : prompts.shown) {
        if (shown.kind == QLatin1String("message"))
            texts << shown.text;
    }
    return texts;
}

// The window on simulated adapters chosen as on the command line, answering at once.
struct BusRun {
    Workdir dir;
    PromptRecorder prompts;
    AdapterChoosing choosing;
    std::unique_ptr<SimBus> bus;
    std::unique_ptr<Tavrik> window;

    explicit BusRun(const QString &choice, bool firmwareFiles = false)
    {
        if (firmwareFiles)
            dir.copyRunFolderFirmware();
        else
            dir.makeHexFolder(); // no firmware file: the check connects at once
        QString error;
        bus = SimulatedBackend(choice, &error, SimBackend::Pace::Immediate);
        if (!bus)
            qFatal("%s", qPrintable(error));
        start();
    }
    // The program (again): a new window on the same bus and settings file.
    void start()
    {
        window.reset();
        window = std::make_unique<Tavrik>(bus.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not shown");
    }
    SimBackend &adapter(int n) { return bus->at(n - 1); }
};
} // namespace

class TestSeveralAdapters : public QObject
{
    Q_OBJECT
private slots:
    void choiceAmongSeveralIsRemembered()
    {
        BusRun run(QStringLiteral("tavrik*3"));
        run.choosing.answer(run.prompts, 2);
        clickTool(*run.window, run.window->open_tool);
        QCOMPARE(run.choosing.serials, QStringList({serial(1), serial(2), serial(3)}));
        QCOMPARE(run.choosing.preselected, 0);
        QTRY_COMPARE(run.window->sendcommand, 1);
        QCOMPARE(openSerial(*run.window), serial(3));
        QCOMPARE(run.window->session->product_num, serial(3));

        clickTool(*run.window, run.window->close_tool);
        QVERIFY(!run.window->session->device);
        run.choosing.answer(run.prompts, -1);
        clickTool(*run.window, run.window->open_tool);
        QCOMPARE(run.choosing.preselected, 2);
        QTRY_COMPARE(run.window->sendcommand, 1);
        QCOMPARE(openSerial(*run.window), serial(3));

        // At the next start too; cancelling opens nothing and says nothing.
        run.start();
        run.choosing.answer(run.prompts, 0, true);
        clickTool(*run.window, run.window->open_tool);
        QCOMPARE(run.choosing.shown, 3);
        QCOMPARE(run.choosing.preselected, 2);
        QVERIFY(!run.window->session->device);
        QVERIFY(messages(run.prompts).isEmpty());
    }

    void secondOpenerOfOneAdapterIsTold()
    {
        BusRun run(QStringLiteral("tavrik"));
        clickTool(*run.window, run.window->open_tool);
        QTRY_COMPARE(run.window->sendcommand, 1);

        Tavrik other(run.bus.get());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        clickTool(other, other.open_tool);
        QCOMPARE(messages(run.prompts),
                 QStringList{QStringLiteral("设备%1正被另一个程序使用(进程%2),请先在该程序中关闭设备!")
                                 .arg(serial(1))
                                 .arg(QCoreApplication::applicationPid())});
        QCOMPARE(run.prompts.shown.last().icon, QMessageBox::Warning);
        QVERIFY(!other.session->device);
        QVERIFY(other.open_action->isEnabled());
        // The first keeps its adapter and its link.
        QVERIFY(run.adapter(1).isPlugged());
        QCOMPARE(openSerial(*run.window), serial(1));
        QCOMPARE(run.window->sendcommand, 1);

        // Closed there, it opens here.
        clickTool(*run.window, run.window->close_tool);
        clickTool(other, other.open_tool);
        QTRY_COMPARE(other.sendcommand, 1);
        QCOMPARE(openSerial(other), serial(1));
    }

    // The adapter that left comes back: opened again by itself and its version asked anew;
    // another adapter arriving meanwhile is not taken for it.
    void sameAdapterReopensWhenPluggedBack()
    {
        BusRun run(QStringLiteral("tavrik*2"));
        Tavrik &window = *run.window;
        run.adapter(2).unplug();
        QVERIFY(window.reconnect_action->isChecked());
        clickTool(window, window.open_tool); // one adapter: no choice
        QTRY_COMPARE(window.sendcommand, 1);
        QCOMPARE(run.choosing.shown, 0);
        UART &uart = *window.page<UART>();
        uart.OpenSerial();
        QTRY_VERIFY(uart.send_button->isEnabled());

        run.adapter(1).unplug();
        QCOMPARE(messages(run.prompts), QStringList{"设备已断开连接"});
        QCOMPARE(window.status_label->text(), QStringLiteral("设备已断开连接,重新插入后将自动打开"));
        QCOMPARE(window.sendcommand, 0);
        QVERIFY(!uart.send_button->isEnabled());

        run.adapter(2).plug();
        QTest::qWait(700); // more than a look for it without a notice
        QVERIFY(!window.session->device);
        QVERIFY(window.session->awaitingReturn());

        run.adapter(1).adapter().app_version = QStringLiteral("1.0.3.9"); // what the check finds now
        run.adapter(1).plug();
        QTRY_COMPARE(window.sendcommand, 1);
        QCOMPARE(openSerial(window), serial(1));
        QCOMPARE(window.session->Firmware, QStringLiteral("1.0.3.9"));
        QCOMPARE(window.status_label->text(), QStringLiteral("设备已重新连接,固件版本1.0.3.9"));
        QVERIFY(!window.session->awaitingReturn());
        QCOMPARE(messages(run.prompts), QStringList{"设备已断开连接"});
        // The pages are ready to open, none is open.
        QVERIFY(!uart.send_button->isEnabled());
        QVERIFY(window.close_action->isEnabled());
    }

    void reconnectTurnedOffStaysOff()
    {
        BusRun run(QStringLiteral("tavrik"));
        run.window->reconnect_action->trigger();
        QVERIFY(!settings::open().value(settings::Reconnect).toBool());
        run.start();
        Tavrik &window = *run.window;
        QVERIFY(!window.reconnect_action->isChecked());
        clickTool(window, window.open_tool);
        QTRY_COMPARE(window.sendcommand, 1);
        run.adapter(1).unplug();
        run.adapter(1).plug();
        QTest::qWait(700);
        QVERIFY(!window.session->device);
        QVERIFY(window.status_label->text().isEmpty());
    }

    // Byte for byte: after the return only the opening lines and the version poll go out.
    void nothingIsResentOnReturn()
    {
        WindowFixture f(true);
        const QString path = QStringLiteral("/dev/hidraw1");
        f.bus.plug(0x0483, 0x5750, path, QStringLiteral("A1"));
        FakeDevice &first = f.answerVersion("!V BOOT0.1.1.0 APP1.0.3.1 PSNA1 \r\n");
        UART &uart = *f.window->page<UART>();
        uart.OpenSerial();
        first.receive("!M \r\n");
        QVERIFY(uart.send_button->isEnabled());

        f.bus.unplug(path);
        f.bus.plug(0x0483, 0x5750, QStringLiteral("/dev/hidraw2"), QStringLiteral("B2"));
        QVERIFY(!f.window->session->device);
        f.bus.plug(0x0483, 0x5750, QStringLiteral("/dev/hidraw3"), QStringLiteral("A1")); // back on another port
        FakeDevice &again = *f.bus.last_opened;
        QCOMPARE(again.info().path, QStringLiteral("/dev/hidraw3"));
        QCOMPARE(f.window->status_label->text(), QStringLiteral("设备已重新插入,正在重新检查版本..."));
        f.window->session->Send_V_Command();
        again.receive("!V BOOT0.1.1.0 APP1.0.3.1 PSNA1 \r\n");
        QCOMPARE(f.window->sendcommand, 1);
        QCOMPARE(again.lines(),
                 QList<QByteArray>({StreamCloseLines[0], StreamCloseLines[1], StreamCloseLines[2], "?V \r\n"}));
        QVERIFY(!uart.send_button->isEnabled());
    }

    // Without hot-plug notices the departure is noticed by the presence check and the return
    // by the looks of the wait.
    void returnNoticedWithoutHotPlug()
    {
        WindowFixture f(true);
        f.bus.hot_plug = false;
        f.window = std::make_unique<Tavrik>(&f.bus);
        const QString path = QStringLiteral("/dev/hidraw1");
        f.bus.plug(0x0483, 0x5750, path, QStringLiteral("A1"));
        f.answerVersion("!V BOOT0.1.1.0 APP1.0.3.1 PSNA1 \r\n");
        f.bus.unplug(path);
        QTRY_VERIFY_WITH_TIMEOUT(f.window->session->awaitingReturn(), 3000);
        f.bus.plug(0x0483, 0x5750, path, QStringLiteral("A1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.window->session->device, 2000);
        QCOMPARE(f.window->status_label->text(), QStringLiteral("设备已重新插入,正在重新检查版本..."));
    }

    // Updated among two, the adapter is found again by its serial number when it comes back in
    // its loader; the other is left alone.
    void updateReturnsToTheAdapterItUpdated()
    {
        BusRun run(QStringLiteral("tavrik*2"), true);
        run.choosing.answer(run.prompts, 1);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        clickTool(*run.window, run.window->open_tool);
        QTRY_VERIFY_WITH_TIMEOUT(messages(run.prompts).contains(QStringLiteral("更新成功!")), 60000);
        QCOMPARE(run.window->sendcommand, 1);
        QCOMPARE(openSerial(*run.window), serial(2));
        QCOMPARE(run.adapter(2).adapter().app_version, current);
        QCOMPARE(run.adapter(1).adapter().app_version, older);
    }
};

QTEST_MAIN(TestSeveralAdapters)
#include "tst_severaladapters.moc"
