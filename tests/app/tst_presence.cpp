// Without hot-plug notices the window notices an unplugged adapter by checking every second,
// says so once on its status line, and checks only while a device is open.

#include "app/tavrik.h"
#include "windowfixture.h"

#include <QLabel>
#include <QtTest>

namespace {
const QString type1Path = QStringLiteral("/dev/hidraw1");
}

class TestPresence : public QObject
{
    Q_OBJECT
private slots:
    void unpluggingNoticedWithoutHotPlug()
    {
        WindowFixture f(true);
        f.bus.hot_plug = false;
        f.window = std::make_unique<Tavrik>(&f.bus);
        Tavrik &window = *f.window;
        QCOMPARE(window.status_label->text(), QStringLiteral("热插拔通知不可用,每秒检查一次设备是否仍在连接"));
        QVERIFY(!window.session->presence_timer->isActive());
        f.bus.plug(0x0483, 0x5750, type1Path);
        f.answerVersion("!V BOOT0.1.1.0 APP1.0.3.1 PSN42 \r\n");
        QCOMPARE(window.sendcommand, 1);
        QVERIFY(window.session->presence_timer->isActive());
        QTest::qWait(1200);
        QVERIFY(f.prompts.shown.isEmpty()); // still there

        f.bus.unplug(type1Path); // silently
        QTRY_VERIFY_WITH_TIMEOUT(!window.session->device, 3000);
        QCOMPARE(f.prompts.texts(), QStringList{"设备已断开连接"});
        QVERIFY(!window.session->presence_timer->isActive());
    }

    void hotPlugBusNeedsNoCheck()
    {
        WindowFixture f(true);
        f.bus.plug(0x0483, 0x5750, type1Path);
        f.answerVersion("!V BOOT0.1.1.0 APP1.0.3.1 PSN42 \r\n");
        QVERIFY(!f.window->session->presence_timer->isActive());
        QVERIFY(f.window->status_label->text().isEmpty());
    }
};

QTEST_MAIN(TestPresence)
#include "tst_presence.moc"
