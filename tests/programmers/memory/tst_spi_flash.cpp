// The flash window on the simulated adapter, through the main window and the SPI page: what it
// shows of the jobs, the file choice and burn, the input it refuses, and closing it mid-job.

#include "app/tavrik.h"
#include "buses/spi.h"
#include "programmers/memory/spi_flash.h"
#include "simsession.h"
#include "sim/simspi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_spiflash{"spiflash"};

namespace {
// The program on a simulated adapter whose link takes a millisecond a report on the test's
// clock (or, with `realTime`, on the wall clock, so that a long read is still running when the
// test acts), with the flash window shown over the SPI page open as master.
struct FlashWindow : SimSession {
    SPI_FLASH *f = nullptr;

    explicit FlashWindow(bool realTime = false)
        : SimSession(SimAdapter::Model::Orvel, EmptyFolder, std::nullopt, SimBackend::Pace::FullSpeed)
    {
        if (realTime)
            sim.setClock(SimClock::real());
        connect();
        SPI &spi = *window->page<SPI>();
        spi.OpenSPI();
        QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
        spi.programmer_buttons[SPI::FlashWindow]->click();
        f = spi.SPI_FLASH();
    }
    SimNorFlash &flash() { return sim.adapter().function<SimSpi>()->flash; }
    QString hint() const { return f->hint_label->text(); }
    // Waits for the job to end with the hint.
    bool ends(const char *text)
    {
        QElapsedTimer waited;
        waited.start();
        while (!f->read_button->isEnabled() && waited.elapsed() < 20000)
            QTest::qWait(5);
        return hint() == QString::fromUtf8(text);
    }
};

QByteArray Pattern(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed + (i >> 8)) & 0xFF);
    return bytes;
}
} // namespace

class TestSpiFlash : public QObject
{
    Q_OBJECT
private slots:
    void identifyWriteAndReadBack()
    {
        FlashWindow w;
        QCOMPARE(w.f->windowTitle(), QStringLiteral("SPI_FLASH"));
        w.f->read_id_button->click();
        QVERIFY(w.ends("提示:读ID成功"));
        QCOMPARE(w.f->id_edit->text(), QStringLiteral("C22017"));
        QCOMPARE(w.f->size_label->text(), QStringLiteral("容量:8MB"));

        w.flash().memory().replace(0, 0x1000, Pattern(0x1000));
        w.f->data_edit->setPlainText("11 22 3");
        w.f->address_edit->setText("123");
        w.f->length_edit->setText("4");
        w.f->write_button->click();
        QVERIFY(!w.f->choose_button->isEnabled() && w.f->stop_button->isEnabled());
        QVERIFY(w.ends("提示:数据烧写完成"));
        QCOMPARE(w.f->progress_bar->value(), 100);

        w.f->address_edit->setText("121");
        w.f->length_edit->setText("8");
        w.f->read_button->click();
        QVERIFY(w.ends("提示:读数据完成"));
        const QByteArray p = Pattern(0x1000);
        const QString around = QString::fromLatin1(p.mid(0x121, 2).toHex(' ').toUpper());
        const QString after = QString::fromLatin1(p.mid(0x127, 2).toHex(' ').toUpper());
        QCOMPARE(w.f->data_edit->toPlainText(), around + " 11 22 03 FF " + after + " ");
        QVERIFY(w.prompts.shown.isEmpty());
    }

    void closingMidReadStopsTheJob()
    {
        FlashWindow w(true);
        w.flash().memory().replace(0, 0x40000, Pattern(0x40000, 5));
        w.f->length_edit->setText("30000");
        // The window is closed as soon as the first data are in, seconds before the last.
        QMetaObject::Connection closer;
        closer = QObject::connect(&w.f->engine, &SpiFlashEngine::hint, w.f, [&](const QString &text) {
            if (!text.startsWith(QStringLiteral("提示:已读数据")))
                return;
            QObject::disconnect(closer);
            QTimer::singleShot(0, w.f, &QWidget::close);
        });
        w.f->read_button->click();
        QTRY_VERIFY(!w.f->isVisible());
        QVERIFY(w.f->progress_bar->value() < 100);
        QCOMPARE(w.f->engine.select_step, SpiFlashEngine::Idle);
        QCOMPARE(w.window->session->rcvClass->flag(step_spiflash).load(), 0);
        QVERIFY(w.f->read_button->isEnabled());

        w.window->page<SPI>()->programmer_buttons[SPI::FlashWindow]->click();
        w.f->address_edit->setText("3FF00");
        w.f->length_edit->setText("100");
        w.f->read_button->click();
        QVERIFY(w.ends("提示:读数据完成"));
        QCOMPARE(w.f->engine.savedata, Pattern(0x40000, 5).mid(0x3FF00));
    }

    // A reply of the write's program steps is lost: the link tells its time-out and the job
    // waits, as the window does after a time-out. "结束指令" then reads the chip's status and
    // writes back the bytes kept from the erased sector, instead of waiting for that reply.
    void stopAfterALostReplyWritesBackTheKeptBytes()
    {
        FlashWindow w(true);
        const QByteArray before = Pattern(0x1000, 3);
        w.flash().memory().replace(0, 0x1000, before);
        QMetaObject::Connection dropper;
        dropper = QObject::connect(&w.f->engine, &SpiFlashEngine::hint, w.f, [&](const QString &text) {
            if (text != QStringLiteral("提示:数据烧写中"))
                return;
            QObject::disconnect(dropper);
            w.plan.armAt(FaultPlan::Fault::Drop, 3);
        });
        w.f->data_edit->setPlainText("11 22 33 44");
        w.f->address_edit->setText("100");
        w.f->length_edit->setText("4");
        w.f->write_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.shown("SPI_FLASH模块发送命令超时!"), 5000);
        QVERIFY(w.plan.fired());
        QVERIFY(!w.f->read_button->isEnabled());
        w.f->stop_button->click();
        QVERIFY(w.ends("提示:已停止,擦除区内原有数据已写回"));
        QCOMPARE(w.flash().memory().left(0x100), before.left(0x100));
        QCOMPARE(w.flash().memory().mid(0x104, 0x1000 - 0x104), before.mid(0x104));
        QCOMPARE(w.prompts.texts(), QStringList{"SPI_FLASH模块发送命令超时!"});
    }

    // Closed once the erase of a write is out: the window asks, and waits for the kept bytes to
    // be written back before it closes (answered yes), or closes at once (answered no).
    void closingAfterTheEraseAsksAndWaits_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("waits") << true;
        QTest::newRow("closes at once") << false;
    }
    void closingAfterTheEraseAsksAndWaits()
    {
        QFETCH(bool, wait);
        FlashWindow w;
        w.flash().memory().replace(0, 0x1000, Pattern(0x1000));
        w.prompts.answers.enqueue(wait ? QMessageBox::Yes : QMessageBox::No);
        QMetaObject::Connection closer;
        closer = QObject::connect(&w.f->engine, &SpiFlashEngine::hint, w.f, [&](const QString &text) {
            if (text != QStringLiteral("提示:正在擦除中"))
                return;
            QObject::disconnect(closer);
            // Once the sector erase has gone out.
            auto *poll = new QTimer(w.f);
            QObject::connect(poll, &QTimer::timeout, w.f, [&w, poll] {
                if (w.flash().memory().left(0x1000) == QByteArray(0x1000, '\xFF')) {
                    poll->stop();
                    w.f->close();
                }
            });
            poll->start(1);
        });
        // What the window shows when it asks, and whether it is still there when the kept
        // bytes are back.
        QString hint_when_asked;
        w.prompts.on_question = [&](const QString &) { hint_when_asked = w.hint(); };
        bool shown_when_restored = false;
        QObject::connect(&w.f->engine, &SpiFlashEngine::hint, w.f, [&](const QString &text) {
            if (text == QStringLiteral("提示:已停止,擦除区内原有数据已写回"))
                shown_when_restored = w.f->isVisible();
        });
        w.f->data_edit->setPlainText("11 22");
        w.f->address_edit->setText("123");
        w.f->length_edit->setText("2");
        w.f->write_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.f->isVisible(), 20000);
        QCOMPARE(w.prompts.texts().size(), 1);
        QVERIFY(w.prompts.texts()[0].startsWith(QStringLiteral("正在写回擦除区内原有的数据")));
        QCOMPARE(hint_when_asked, QStringLiteral("提示:已停止,正在写回擦除区内原有数据"));
        QCOMPARE(w.window->session->rcvClass->flag(step_spiflash).load(), 0);
        QCOMPARE(shown_when_restored, wait);
        if (!wait)
            return;
        QByteArray expected = Pattern(0x1000);
        expected.replace(0x123, 2, QByteArray(2, '\xFF'));
        QCOMPARE(w.flash().memory().left(0x1000), expected);
    }

    void burnChosenFilesWithVerify()
    {
        FlashWindow w;
        QStringList paths;
        QByteArray all;
        for (int i : {0, 1, 2}) {
            const QByteArray bytes = Pattern(700 + i * 900, i);
            paths << w.dir.filePath(QString("part%1.bin").arg(i));
            QVERIFY(WriteFile(paths.last(), bytes));
            all += bytes;
        }
        w.f->index_box->setCurrentIndex(1); // 4K
        w.prompts.file_lists.enqueue(paths);
        w.f->choose_button->click();
        QCOMPARE(w.f->file_list->toPlainText().split('\n').size(), 3);
        QVERIFY(w.f->file_list->toPlainText().startsWith("0:    " + paths[0] + "    size:700Byte\n"));
        w.f->verify_box->setChecked(true);
        w.f->burn_button->click();
        QVERIFY(w.ends("提示:读校验成功"));
        QCOMPARE(w.flash().memory().mid(0x1000, all.size()), all);
        QCOMPARE(w.flash().memory().left(4 * 64), w.f->files.IndexArea().left(4 * 64));
        QCOMPARE(w.flash().memory().mid(64, 8), QByteArray::fromHex("000012bc00000640"));
    }

    void refusedInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("write of length 0") << "11"
                                           << "0"
                                           << "写入"
                                           << "写入的数据长度不能设置为0!";
        QTest::newRow("write of no length") << "11"
                                            << ""
                                            << "写入"
                                            << "写入的数据长度不能设置为0!";
        QTest::newRow("not hex") << "1G"
                                 << "1"
                                 << "写入"
                                 << "数据格式有误!";
        QTest::newRow("nothing to write") << " \n"
                                          << "1"
                                          << "写入"
                                          << "待写入的数据为空!";
        QTest::newRow("read of no length") << ""
                                           << ""
                                           << "读出"
                                           << "读取的数据长度不能设置为0!";
        QTest::newRow("burn without files") << ""
                                            << "1"
                                            << "一键烧写"
                                            << "请先选择文件!";
        QTest::newRow("write files without files") << ""
                                                   << "1"
                                                   << "指定地址写"
                                                   << "请先选择文件!";
    }
    void refusedInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, length);
        QFETCH(QString, button);
        QFETCH(QString, message);
        FlashWindow w;
        w.f->data_edit->setPlainText(text);
        w.f->length_edit->setText(length);
        for (QPushButton *b : w.f->findChildren<QPushButton *>()) {
            if (b->text() == button)
                b->click();
        }
        QCOMPARE(w.prompts.texts(), QStringList{message});
        QVERIFY(w.f->read_button->isEnabled());
        QCOMPARE(w.f->engine.select_step, SpiFlashEngine::Idle);
    }
};

QTEST_MAIN(TestSpiFlash)
#include "tst_spi_flash.moc"
