// The main window on a fake bus: opening, the version poll, connecting and closing, unplugging,
// quitting, and the help entries.

#include "app/tavrik.h"
#include "instruments/streampage.h"
#include "instruments/visensor.h"
#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/uart.h"
#include "link/rcvdata.h"
#include "support/screenunit.h"
#include "adapterchoosing.h"
#include "windowfixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include "app/lefttabwidget.h"

// The link module this file talks to.
constexpr ModuleHandle step_main{"main"};

namespace {
// The type-1 adapter is plugged as 0x0483/0x5750 and the type-2 as 0x30CC/0xAE01; the device_type
// checks below expect 1 and 2 for them.
const QString type1Path = QStringLiteral("/dev/hidraw1");
const QString type2Path = QStringLiteral("/dev/hidraw2");
// The default answer to the "?V" poll, ending in carriage return and newline like every line on
// the link.
const QByteArray versionReply = "!V BOOT0.1.1.0 APP1.0.3.1 PSN42 \r\n";

// The state expected whenever no adapter is connected: open and driver install on, close and
// voltage off, sendcommand 0. It is checked at start, after closing, after a failed version check
// and after unplugging.
struct Unconnected {
    static void check(Tavrik &w)
    {
        QCOMPARE(w.sendcommand, 0);
        QVERIFY(w.open_action->isEnabled());
        QVERIFY(w.open_tool->isEnabled());
        QVERIFY(!w.close_action->isEnabled());
        QVERIFY(!w.close_tool->isEnabled());
        QVERIFY(w.driver_action->isEnabled());
        QVERIFY(!w.voltage_action->isEnabled());
        QVERIFY(!w.voltage_tool->isEnabled());
    }
};
} // namespace

// Every test gets its own fixture, so nothing carries over between tests: no plugged device,
// prompt or window state.
class TestTavrik : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    // These point into the fixture and are valid only between init and cleanup; cleanup destroys
    // what they point to.
    PromptRecorder *prompts = nullptr;
    FakeBackend *bus = nullptr;
    Tavrik *window = nullptr;

    // Opens the plugged adapter and answers its version poll through the fixture, handing back the
    // fake device so a test can feed it more replies.
    FakeDevice &openAndAnswer(const QByteArray &reply = versionReply) { return fixture->answerVersion(reply); }

private slots:
    // QtTest calls init before each test slot and cleanup after it.
    void init()
    {
        fixture = std::make_unique<WindowFixture>(true); // no firmware file: the check connects at once
        prompts = &fixture->prompts;
        bus = &fixture->bus;
        window = fixture->window.get();
    }
    void cleanup() { fixture.reset(); }

    void startsUnconnectedWithItsRowsAndLoggingFolder()
    {
        Unconnected::check(*window);
        // Before any version reply the session shows these placeholders for firmware and serial
        // number.
        QCOMPARE(window->session->Firmware, QStringLiteral("x.x.x.x"));
        QCOMPARE(window->session->product_num, QStringLiteral("无"));
        QVERIFY(QDir(fixture->dir.path()).exists(QStringLiteral("logging")));
        QListWidget *list = window->tabWidget->list;
        QCOMPARE(list->count(), 9);
        // The first row's text carries a "\r\n" line break.
        QCOMPARE(list->item(0)->text(), QStringLiteral("ADC\r\n波形显示"));
        QCOMPARE(list->item(8)->text(), QStringLiteral("功耗监视"));
        QCOMPARE(list->currentRow(), 0);
    }

    // A page is made when its row is first chosen; made while an adapter is connected, it joins
    // the connection and the status line as the pages made before did.
    void pagesAreMadeWhenFirstChosen()
    {
        // Only the first page exists at start; every other slot stays null until its row is
        // chosen.
        QVERIFY(window->pages[0]);
        QVERIFY(std::all_of(window->pages.begin() + 1, window->pages.end(), [](ModulePage *p) { return !p; }));
        bus->plug(0x0483, 0x5750, type1Path);
        FakeDevice &device = openAndAnswer();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QListWidget *list = window->tabWidget->list;
        // The click goes to the list's viewport, which receives the list's mouse events, at the
        // centre of row 3.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
        auto *uart = qobject_cast<UART *>(window->pages[3]);
        QVERIFY(uart);
        QCOMPARE(window->tabWidget->stack->currentWidget(), uart);
        QVERIFY(!window->pages[4]);
        // Made after the connection, the UART page is already usable, so its open button is on.
        QVERIFY(uart->open_button->isEnabled());
        QTest::mouseClick(uart->open_button, Qt::LeftButton);
        // The "!M" reply confirms the open; only then do the button text and the status line
        // change.
        device.receive("!M \r\n");
        QCOMPARE(uart->open_button->text(), QStringLiteral("关闭串口"));
        QCOMPARE(window->status_label->text(), QStringLiteral("串口已打开"));
        window->action_close();
        QVERIFY(bus->sent.last().contains("CLOSE"));
        QVERIFY(!uart->open_button->isEnabled());
    }

    // Too short for its nine rows, the list scrolls to the last one, whole and as wide as the
    // other rows.
    void navigationListScrollsWhenShort()
    {
        LeftTabWidget tabs;
        for (int row = 0; row < 9; ++row)
            tabs.addPage(QString::number(row), new QWidget);
        QListWidget *list = tabs.list;
        // At five control widths the nine rows do not fit and a scroll bar is expected; at ten it
        // is expected to go.
        tabs.resize(600, 5 * ControlWidth());
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        // The rows keep the full control width while the scroll bar shows, and the list shrinks
        // back to that width when it hides.
        QCOMPARE(list->viewport()->width(), ControlWidth());
        list->scrollToItem(list->item(8));
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(8))));
        tabs.resize(600, 10 * ControlWidth());
        QTRY_VERIFY(!list->verticalScrollBar()->isVisible());
        QCOMPARE(list->width(), ControlWidth());
    }

    void noDevice()
    {
        window->OpenDevice();
        // With nothing on the bus no type is set, the message is shown and no version polling
        // starts.
        QCOMPARE(window->session->device_type, 0);
        QCOMPARE(prompts->texts(), QStringList{"未找到设备!"});
        QVERIFY(!window->session->device);
        QVERIFY(!window->session->send_v_timer->isActive());
    }

    // Both are offered, the type-1 adapter first and selected.
    void typeOneBeforeTypeTwo()
    {
        // The type-2 adapter is plugged first, yet the type-1 is offered first and preselected;
        // answer -1 accepts the preselection.
        bus->plug(0x30CC, 0xAE01, type2Path);
        bus->plug(0x0483, 0x5750, type1Path);
        AdapterChoosing choosing;
        choosing.answer(*prompts, -1);
        window->OpenDevice();
        QCOMPARE(choosing.preselected, 0);
        QCOMPARE(window->session->device_type, 1);
        QCOMPARE(bus->last_opened->info().path, type1Path);
        QVERIFY(window->session->send_v_timer->isActive());
        // The poll repeats every 100 ms and is given up after 3000 ms.
        QCOMPARE(window->session->send_v_timer->interval(), 100);
        QCOMPARE(window->session->send_v_overtimer->interval(), 3000);
    }

    void versionReplyConnectsThePages()
    {
        bus->plug(0x30CC, 0xAE01, type2Path);
        FakeDevice &device = openAndAnswer();
        // Every stream the adapter may still run is closed first.
        QCOMPARE(device.lines(), QList<QByteArray>({StreamCloseLines[0], StreamCloseLines[1], StreamCloseLines[2],
                                                    "?V \r\n"}));
        QCOMPARE(window->session->device_type, 2);
        QCOMPARE(window->sendcommand, 1);
        // The step flag is back to 0 once the reply has been taken.
        QCOMPARE(window->session->rcvClass->flag(step_main).load(), 0);
        QVERIFY(!window->session->send_v_timer->isActive());
        QVERIFY(!window->open_action->isEnabled());
        QVERIFY(window->close_action->isEnabled());
        QVERIFY(window->voltage_action->isEnabled());
        QVERIFY(!window->driver_action->isEnabled());
        // The UART page shares the session's receiver object rather than holding its own.
        QCOMPARE(window->page<UART>()->rcvClass.data(), window->session->rcvClass.data());
        QCOMPARE(window->page<CAN>()->APB1CLK, 72000);

        window->action_close();
        Unconnected::check(*window);
        QVERIFY(!window->session->device);
        // The opening lines and "?V": nothing runs, so nothing is closed on the adapter.
        QCOMPARE(bus->sent.size(), int(std::size(StreamCloseLines)) + 1);
    }

    void versionReplyWithoutPollIsIgnored()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        window->OpenDevice();
        // The reply arrives before any "?V" went out, so it is dropped and polling goes on.
        bus->last_opened->receive(versionReply); // no "?V" sent yet: step_main is 0
        QCOMPARE(window->sendcommand, 0);
        QVERIFY(window->session->send_v_timer->isActive());
    }

    void missingVersionReply()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        window->OpenDevice();
        qint64 now = 0;
        // An injected clock lets the test move time without waiting.
        window->session->rcvClass->setClock([&now] { return now; });
        // The timer handlers are called directly: the first sends "?V", the second is the 3-second
        // give-up.
        window->session->Send_V_Command();
        window->session->Send_V_OverCommand();
        QCOMPARE(prompts->texts(), QStringList{"版本信息获取失败."});
        QCOMPARE(prompts->shown.last().icon, QMessageBox::Critical);
        QVERIFY(!window->session->send_v_timer->isActive() && !window->session->send_v_overtimer->isActive());
        // Advancing the clock by 1000000001 makes the link's own watch report the unanswered "?V"
        // when OverTime1 is called.
        now += 1000000001;
        window->session->rcvClass->OverTime1();
        QCOMPARE(prompts->texts(), QStringList({"版本信息获取失败.", "?V 命令超时!"}));
        QVERIFY(!window->session->device);
        Unconnected::check(*window);
    }

    void unplugging()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        // A device of another identity, whose leaving must not touch the open adapter.
        bus->plug(0x1234, 0x0001, QStringLiteral("/dev/hidraw9"));
        FakeDevice &device = openAndAnswer();
        window->page<I2C>()->OpenI2C();
        device.receive("!M \r\n");
        QCOMPARE(window->page<I2C>()->open_button->text(), QStringLiteral("关闭"));
        const int sentBefore = bus->sent.size();
        bus->unplug(QStringLiteral("/dev/hidraw9")); // another device leaves: nothing happens
        QCOMPARE(window->sendcommand, 1);
        bus->unplug(type1Path);
        // The sent count is unchanged: no close command goes to an adapter that has gone.
        QCOMPARE(bus->sent.size(), sentBefore); // the adapter has gone: no close command
        QVERIFY(!window->session->device);
        Unconnected::check(*window);
        QCOMPARE(window->page<I2C>()->open_button->text(), QStringLiteral("打开"));
        QCOMPARE(prompts->texts(), QStringList{"设备已断开连接"});
        QCOMPARE(prompts->shown.last().icon, QMessageBox::Critical);
    }

    void closingSendsTheCloseCommandsOfRunningModules()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        FakeDevice &device = openAndAnswer();
        window->page<UART>()->OpenSerial();
        device.receive("!M \r\n");
        QCOMPARE(window->page<UART>()->open_button->text(), QStringLiteral("关闭串口"));
        QCOMPARE(window->status_label->text(), QStringLiteral("串口已打开"));
        window->action_close();
        QVERIFY(window->status_label->text().isEmpty()); // nothing runs any more
        // Three beyond the opening lines: the "?V", the UART open and the UART close.
        QCOMPARE(bus->sent.size(), int(std::size(StreamCloseLines)) + 3); // the opening lines, UART open, close
        QVERIFY(bus->sent.last().mid(1).startsWith("?M UART_"));
        QVERIFY(bus->sent.last().contains("CLOSE"));
        QCOMPARE(window->page<UART>()->open_button->text(), QStringLiteral("打开串口"));
        // No time-out box appears, because the reply watch was stopped before the close went out.
        QVERIFY(prompts->shown.isEmpty()); // the reply watch was stopped before the close
    }

    // Outputs first, then the streams, then the buses: the order comes from the link's table.
    void closeOrder()
    {
        // Pages are made when their row is first chosen, so each is made here before CloseOrder is
        // asked.
        for (int row = 0; row < window->pages.size(); ++row)
            window->tabWidget->page(row);
        QStringList order;
        for (ModulePage *page : window->CloseOrder())
            order << QString::fromLatin1(page->metaObject()->className());
        QCOMPARE(order,
                 (QStringList{"PWM", "SignalGenerator", "VIsensor", "OSC", "LOGIC", "UART", "I2C", "SPI", "CAN"}));
    }

    void unpluggingOneOfTwoAdaptersOfTheSameIdentity()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        // Two adapters with the same vendor and product and no serial numbers; answer 0 picks the
        // first.
        bus->plug(0x0483, 0x5750, QStringLiteral("/dev/hidraw3"));
        AdapterChoosing choosing;
        choosing.answer(*prompts, 0);
        openAndAnswer();
        prompts->clear();
        bus->unplug(type1Path);
        QVERIFY(!window->session->device);
        QCOMPARE(prompts->texts(), QStringList{"设备已断开连接"});
        // Alike without serial numbers, the one that stayed is still not taken for the one that left.
        QVERIFY(window->session->awaitingReturn());
        // Time for a wrongful reopen of the remaining adapter to show up.
        QTest::qWait(600);
        QVERIFY(!window->session->device);
    }

    void unpluggingWithNothingOpen()
    {
        // Nothing was opened, so the adapter's leaving shows no message.
        bus->plug(0x0483, 0x5750, type1Path);
        bus->unplug(type1Path);
        QVERIFY(prompts->shown.isEmpty());
    }

    void quittingAsksFirst()
    {
        // With no answer queued the question is refused and the close event is ignored; queuing
        // Yes then lets the second event through.
        QCloseEvent no;
        QCoreApplication::sendEvent(window, &no);
        QVERIFY(!no.isAccepted());
        QCOMPARE(prompts->shown.last().title, QStringLiteral("Tavrik"));
        QCOMPARE(prompts->shown.last().text, QStringLiteral("是否关闭Tavrik?"));
        prompts->answers.enqueue(QMessageBox::Yes);
        QCloseEvent yes;
        QCoreApplication::sendEvent(window, &yes);
        QVERIFY(yes.isAccepted());
    }

    void quittingConnectedStopsTheReplyWatch()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        openAndAnswer();
        prompts->answers.enqueue(QMessageBox::Yes);
        QCloseEvent yes;
        QCoreApplication::sendEvent(window, &yes);
        QVERIFY(yes.isAccepted());
        // Quitting while connected stops the reply watch, so it cannot fire after the window has
        // gone.
        QVERIFY(!window->session->rcvClass->over_time1->isActive());
    }

    void openingAgainWhileHeldStartsOver()
    {
        bus->plug(0x0483, 0x5750, type1Path);
        int opens = 0;
        bus->on_open = [&opens](FakeDevice &) { ++opens; };
        window->OpenDevice();
        // The "?V" sets the step flag on the first link, which the second OpenDevice then
        // replaces.
        window->session->Send_V_Command();
        window->OpenDevice();
        QCOMPARE(opens, 2);
        QCOMPARE(window->session->rcvClass->flag(step_main).load(), 0); // the new link starts with clear flags
        // The session holds the device opened second, not the first.
        QCOMPARE(window->session->device.get(), static_cast<HidDevice *>(bus->last_opened));
    }

    void currentWatchClosesOffRowEight()
    {
        QListWidget *list = window->tabWidget->list;
        list->setCurrentRow(8);
        window->page<VIsensor>()->powershow->show();
        // Leaving row 8 hides the power watch window.
        list->setCurrentRow(3);
        QVERIFY(!window->page<VIsensor>()->powershow->isVisible());
        list->setCurrentRow(8);
        window->page<VIsensor>()->powershow->show();
        // Choosing row 8 while it is already current is no change, so the window stays open.
        list->setCurrentRow(8);
        QVERIFY(window->page<VIsensor>()->powershow->isVisible());
    }

    void manualAndReleaseNote()
    {
        window->OpenMenual();
        window->OpenNote();
        QCOMPARE(prompts->texts(), QStringList({"Tavrik用户手册不存在!", "更新日志不存在!"}));
        prompts->clear();
        // An empty file, made relative to the working directory, is enough for the manual to be
        // found.
        QFile(QStringLiteral("Tavrik_UserManual.pdf")).open(QIODevice::WriteOnly);
        window->OpenMenual();
        QCOMPARE(prompts->shown.last().kind, QStringLiteral("document"));
        QVERIFY(prompts->shown.last().text.endsWith(QStringLiteral("/Tavrik_UserManual.pdf")));
        // The recorder now reports the document as not opened, which brings up the failure
        // message.
        prompts->document_opens = false;
        window->OpenMenual();
        QCOMPARE(prompts->shown.last().text, QStringLiteral("打开文件失败!"));
    }

    void statusTexts()
    {
        // The status line shows whatever text a page emits through its signal.
        emit window->page<UART>()->signal(QStringLiteral("串口已打开"));
        QCOMPARE(window->status_label->text(), QStringLiteral("串口已打开"));
    }
};

QTEST_MAIN(TestTavrik)
#include "tst_tavrik.moc"
