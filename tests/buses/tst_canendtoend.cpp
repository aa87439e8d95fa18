// The CAN page on the simulated adapter: frames sent and received in loopback, the node's
// answers in normal mode, and the close sent when the adapter is closed.

#include "app/tavrik.h"
#include "buses/can.h"
#include "buses/canframemodel.h"
#include "simsession.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

namespace {
// The program connected to a simulated adapter, with the CAN page opened in a mode.
struct Session : SimSession {
    // The reference binds to the page the window already holds, so every helper and test acts on
    // that one CAN page for the whole session.
    CAN &can = *window->page<CAN>();

    explicit Session(SimAdapter::Model model) : SimSession(model) {}

    // The mode index must be set before openBus so the controller is opened in it; the tests here
    // use 1 for loopback and 0 for normal mode.
    void connectAndOpen(int mode)
    {
        connect();
        can.mode_combo->setCurrentIndex(mode);
        openBus();
    }
    void openBus()
    {
        // OpenCAN returns before the adapter replies, so QTRY_COMPARE polls until the open button
        // shows the close text, which is the sign that the bus is open.
        can.OpenCAN();
        QTRY_COMPARE(can.open_button->text(), QStringLiteral("关闭"));
    }
    // The custom baud entry is chosen first so the three spins, not a preset, give the timing that
    // the next openBus sends.
    void setCustom(int bs1, int bs2, int brp)
    {
        can.baud_combo->setCurrentText(QStringLiteral("自定义"));
        can.bs1_spin->setValue(bs1);
        can.bs2_spin->setValue(bs2);
        can.brp_spin->setValue(brp);
    }
    void send(const QString &id, const QString &data)
    {
        can.id_edit->setText(id);
        can.send_text->setPlainText(data);
        can.SendData();
    }
    // Columns 1 to 7 are read, leaving out column 0 and the time column 8, so the expected lists
    // compare only direction through status.
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 1; c < 8; ++c)
            cells << can.can_model->index(r, c).data().toString();
        return cells;
    }
};
} // namespace

class TestCanEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void loopbackShowsSentAndReceived()
    {
        Session s(SimAdapter::Model::Orvel);
        s.connectAndOpen(1);
        // The Orvel model runs its controller from a 72000 kHz clock, and the preset timings
        // depend on that clock.
        QCOMPARE(s.can.APB1CLK, 72000);
        // Nine bytes go out as an eight-byte frame and a one-byte frame. In loopback each sent row
        // is followed by its received echo, which gives the four rows awaited below.
        s.send(QStringLiteral("123"), QStringLiteral("11 22 33 44 55 66 77 88 99"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 4);
        QCOMPARE(s.row(0),
                 (QStringList{"发送", "标准帧", "数据帧", "0x00000123", "8", " 11 22 33 44 55 66 77 88", "成功"}));
        QCOMPARE(s.row(1),
                 (QStringList{"接收", "标准帧", "数据帧", "0x00000123", "8", " 11 22 33 44 55 66 77 88", "成功"}));
        QCOMPARE(s.row(2), (QStringList{"发送", "标准帧", "数据帧", "0x00000123", "1", " 99", "成功"}));
        // Only the direction of the echoed one-byte frame is checked.
        QCOMPARE(s.row(3)[0], QStringLiteral("接收"));
        QVERIFY(s.prompts.shown.isEmpty());

        // Closing the adapter must also reset the CAN page, and the button goes back to its open
        // text.
        s.window->action_close();
        QCOMPARE(s.can.open_button->text(), QStringLiteral("打开"));
    }

    void normalModeShowsTheNodesAnswers()
    {
        Session s(SimAdapter::Model::Tavrik);
        s.connectAndOpen(0);
        // The node answers with the next identifier and each data byte inverted: 0x7F with 01 02
        // comes back as 0x80 with FE FD.
        s.send(QStringLiteral("7f"), QStringLiteral("0102"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 2);
        QCOMPARE(s.row(0), (QStringList{"发送", "标准帧", "数据帧", "0x0000007F", "2", " 01 02", "成功"}));
        QCOMPARE(s.row(1), (QStringList{"接收", "标准帧", "数据帧", "0x00000080", "2", " FE FD", "成功"}));

        // Format index 1 makes a remote frame. Its row shows length 0 and no data, even though
        // "00" was typed.
        s.can.format_combo->setCurrentIndex(1);
        s.send(QStringLiteral("7f"), QStringLiteral("00"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 3);
        QCOMPARE(s.row(2), (QStringList{"发送", "标准帧", "远程帧", "0x0000007F", "0", "", "成功"}));
        QVERIFY(s.prompts.shown.isEmpty());
    }

    // 9/2/2 runs at the node's 1000 kbit/s on 42 MHz, unlike the preset's fields: the node
    // answers only while those custom fields are what the controller was opened with.
    void customTimingSurvivesClosingTheAdapter()
    {
        Session s(SimAdapter::Model::Tavrik);
        s.connect();
        s.setCustom(9, 2, 2);
        s.openBus();
        s.send(QStringLiteral("10"), QStringLiteral("01"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 2);

        s.window->action_close();
        QCOMPARE(s.can.open_button->text(), QStringLiteral("打开"));
        // The second open runs without setCustom. A reply to it shows that the custom fields kept
        // their values through the close.
        s.connect();
        s.openBus();
        s.send(QStringLiteral("10"), QStringLiteral("02"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 4);
        QCOMPARE(s.row(2), (QStringList{"发送", "标准帧", "数据帧", "0x00000010", "1", " 02", "成功"}));
        // 0x10 with 02 is answered as 0x11 with FD, the same next-identifier and inverted-byte
        // pattern as above.
        QCOMPARE(s.row(3), (QStringList{"接收", "标准帧", "数据帧", "0x00000011", "1", " FD", "成功"}));
        QVERIFY(s.prompts.shown.isEmpty());
    }

    // At 500 kbit/s the node at 1000 hears nothing: the frame goes without acknowledge.
    void otherRateFindsNoAcknowledge()
    {
        Session s(SimAdapter::Model::Tavrik);
        s.connect();
        // 10/1/5 at 42000 kHz gives 42000 / ((5+1) * (3+10+1)) = 42000 / 84 = 500 kbit/s, half the
        // node's rate.
        s.setCustom(10, 1, 5);
        s.openBus();
        s.send(QStringLiteral("10"), QStringLiteral("01"));
        QTRY_COMPARE(s.can.can_model->rowcounter(), 1);
        // With no node acknowledging, the only row is the sent frame, and its status shows the
        // failure text.
        QCOMPARE(s.row(0), (QStringList{"发送", "标准帧", "数据帧", "0x00000010", "1", " 01", "失败"}));
        // The wait leaves time for a late received row to arrive before the count is checked
        // again.
        QTest::qWait(100);
        QCOMPARE(s.can.can_model->rowcounter(), 1);
    }
};

QTEST_MAIN(TestCanEndToEnd)
#include "tst_canendtoend.moc"
