// The CAN bootloader programmer on the simulated adapter with a bootloader node on its CAN bus:
// auto mode, reading the chip back, a node gone silent, and a read stopped and begun again.

#include "app/tavrik.h"
#include "buses/can.h"
#include "canbootfixture.h"
#include "programmers/bootloader/can_boot.h"
#include "engines/bootloader/canboottransport.h"
#include "engines/bootloader/targetimage.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "simsession.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const quint32 Flash = 0x08000000;

// The program with the CAN page open and the bootloader window shown, a chip and its demo image
// loaded; the node on the bus is that chip.
struct Session : SimSession {
    CAN &can = *window->page<CAN>();
    SimCanBootNode *node = nullptr;
    CAN_BOOT *boot = nullptr;
    TargetImage image;

    explicit Session(const char *chip = "TVK-C32")
    {
        auto n = std::make_unique<SimCanBootNode>(*SimBootChip::byName(chip));
        node = n.get();
        sim.adapter().function<SimCan>()->setBootNode(std::move(n));
        CopyCanProducts(dir);
        connect();
        can.id_edit->setText(QStringLiteral("123"));
        can.OpenCAN();
        QTRY_COMPARE(can.open_button->text(), QStringLiteral("关闭"));
        can.OpenCanBoot();
        boot = can.can_boot;
        boot->ChooseChip();
        boot->chip_box->setCurrentText(QString::fromLatin1(chip));
        const QString demo = dir.filePath(QStringLiteral("products/CAN/%1_demo.hex").arg(QLatin1String(chip)));
        prompts.file_names.enqueue(demo);
        boot->ChooseHex();
        QString error;
        image = *TargetImage::Load(demo, ChipGeometry::FromTarnmap(*boot->chip()), error);
        prompts.clear();
    }

    // Lets the adapter's time pass with the program's, until `done` holds or `limit_ms` of
    // real time have gone.
    bool settle(const std::function<bool()> &done, int limit_ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limit_ms)
                return false;
            clock.advance(2ms);
            QTest::qWait(1);
        }
        return true;
    }
    QString status() const { return boot->status_label->text(); }
    bool statusIs(const char *text) const { return status() == QString::fromUtf8(text); }
    QByteArray flash(int length) const { return node->target().memory(Flash, length); }
    void pokeAll(char (*pattern)(int))
    {
        for (int i = 0; i < image.hex_buf[0].size(); ++i)
            node->target().poke(Flash + quint32(i), quint8(pattern(i)));
    }
    QList<QByteArray> readBack(const QString &path)
    {
        QString error;
        const std::optional<TargetImage> back =
            TargetImage::Load(path, ChipGeometry::FromTarnmap(*boot->chip()), error);
        return back ? back->hex_buf : QList<QByteArray>{};
    }
};

} // namespace

class TestCanBootEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Two banks, packets of 256 bytes.
    void autoModeProgramsAndVerifies()
    {
        Session s("TVK-C2B");
        QCOMPARE(s.image.hex_buf.size(), 2);
        QVERIFY(s.flash(16) != s.image.hex_buf[0].left(16));
        s.boot->cycles_spin->setValue(2);
        s.boot->AutoBurn();
        QVERIFY(!s.boot->single_group->isEnabled());
        QVERIFY(s.settle([&] { return s.boot->done_spin->value() == 2; }));
        QVERIFY(s.statusIs("提示:校验成功"));
        QVERIFY(s.boot->single_group->isEnabled());
        QVERIFY(!s.boot->engine->autoMode());
        for (int p = 0; p < 2; ++p)
            QCOMPARE(s.node->target().memory(s.image.HexStartAddress[p].toUInt(nullptr, 16), s.image.listlength[p]),
                     s.image.hex_buf[p]);
        QVERIFY(s.prompts.shown.isEmpty());
    }

    void readChipWritesTheImageBack()
    {
        Session s;
        for (int i = 0; i < s.image.hex_buf[0].size(); ++i)
            s.node->target().poke(Flash + quint32(i), quint8(s.image.hex_buf[0][i]));
        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动成功!"); }));
        const QString target = s.dir.filePath(QStringLiteral("read.hex"));
        s.prompts.file_names.enqueue(target);
        s.boot->ReadChip();
        QVERIFY(s.settle([&] { return s.statusIs("提示:保存Hex文件成功"); }));
        QCOMPARE(s.readBack(target), s.image.hex_buf);
    }

    // A node that takes the frames but never answers: the start ends with its failure text
    // once the answer limit has run out for both of its frames.
    void silentNodeEndsTheStart()
    {
        Session s;
        s.node->target().mute = true;
        QElapsedTimer t;
        t.start();
        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动失败"); }, 6000));
        QVERIFY(t.elapsed() < 2 * CanBootTransport::AnswerLimitMs + 1500);
        QCOMPARE(s.boot->progress_bar->value(), 0);
        QVERIFY(s.prompts.shown.isEmpty());
    }

    // A read stopped halfway leaves nothing behind: after a new start, the next read saves the
    // chip's present bytes only.
    void stopDuringAReadThenANewRead()
    {
        Session s;
        s.pokeAll(+[](int i) { return char(i); });
        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动成功!"); }));
        s.prompts.file_names.enqueue(s.dir.filePath(QStringLiteral("first.hex")));
        s.boot->ReadChip();
        QVERIFY(s.settle([&] { return s.boot->progress_bar->value() > 0; }));
        s.boot->Stop();
        QVERIFY(s.statusIs("提示:已停止操作"));
        s.settle([] { return false; }, 50);
        QVERIFY(!QFile::exists(s.dir.filePath(QStringLiteral("first.hex"))));

        s.pokeAll(+[](int i) { return char(0xA0 ^ i); });
        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动成功!"); }));
        const QString second = s.dir.filePath(QStringLiteral("second.hex"));
        s.prompts.file_names.enqueue(second);
        s.boot->ReadChip();
        QVERIFY(s.settle([&] { return s.statusIs("提示:保存Hex文件成功"); }));
        QCOMPARE(s.readBack(second), QList<QByteArray>{s.flash(s.image.hex_buf[0].size())});
    }

    // A program stopped, or failed, halfway through a data frame leaves the node holding the
    // frame's first records. The next start still connects, and the program after it writes
    // and verifies the whole image.
    void aProgramLeftMidFrameThenStartProgramAndVerify_data()
    {
        QTest::addColumn<bool>("stop"); // else a record the bus did not take fails the job
        QTest::newRow("stopped") << true;
        QTest::newRow("failed") << false;
    }
    void aProgramLeftMidFrameThenStartProgramAndVerify()
    {
        QFETCH(bool, stop);
        Session s("TVK-C2B");
        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动成功!"); }));
        s.boot->Burn();
        QVERIFY(s.settle([&] { return s.boot->progress_bar->value() > 0 && s.node->midFrame(); }));
        if (stop) {
            s.boot->Stop();
        } else {
            SimCan &can = *s.sim.adapter().function<SimCan>();
            const int rate = can.node_rate;
            can.node_rate = rate / 2; // out of step: the next record is reported as not sent
            QVERIFY(s.settle([&] { return s.statusIs("提示:烧录失败"); }));
            can.node_rate = rate;
        }
        QVERIFY(s.node->midFrame());

        s.boot->StartBoot();
        QVERIFY(s.settle([&] { return s.statusIs("提示:启动成功!"); }));
        QVERIFY(!s.node->midFrame());
        s.boot->Burn();
        QVERIFY(s.settle([&] { return s.boot->progress_bar->value() == 100 && s.statusIs("提示:烧录成功"); }));
        s.boot->Verify();
        QVERIFY(s.settle([&] { return s.statusIs("提示:校验成功"); }));
        for (int p = 0; p < 2; ++p)
            QCOMPARE(s.node->target().memory(s.image.HexStartAddress[p].toUInt(nullptr, 16), s.image.listlength[p]),
                     s.image.hex_buf[p]);
        QVERIFY(s.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestCanBootEndToEnd)
#include "tst_canbootendtoend.moc"
