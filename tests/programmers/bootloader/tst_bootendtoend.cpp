// The bootloader programmer on the simulated adapter, through the main window: automatic
// cycles that program and verify the sample images over I2C and SPI (a refused start frame
// recovered), a read-back file equal to the image, a verify that finds a flipped byte, the
// chips with certification and power-down reset and with software reset, the supply restored
// however a power-down reset ends, and a target that never answers.

#include "app/setvoltage.h"
#include "app/tavrik.h"
#include "buses/i2c.h"
#include "buses/spi.h"
#include "programmers/bootloader/i2c_boot.h"
#include "engines/bootloader/bootframes.h"
#include "engines/bootloader/i2cboottransport.h"
#include "engines/bootloader/targetimage.h"
#include "engines/bootloader/mytarnmap.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"
#include "sim/simsupply.h"
#include "simsession.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
// The program connected to a simulated adapter whose chips run on the steady clock, with the
// bootloader window of `bus` ("I2C" or "SPI") open over a target of the sample chip `chip`.
struct Boot : SimSession {
    QString bus;
    QPointer<I2C_BOOT> dialog;

    Boot(const QString &bus, const char *chip) : bus(bus)
    {
        sim.setClock(SimClock::real());
        const QDir products(QStringLiteral(TAVRIK_RUN_DIR "/products/") + bus);
        QDir(dir.path()).mkpath("products/" + bus);
        for (const QString &name : products.entryList(QDir::Files))
            QFile::copy(products.filePath(name), dir.filePath("products/" + bus + "/" + name));
        slot().setChip(*SimBootChip::byName(chip));
        if (bus == "SPI")
            sim.adapter().function<SimSpi>()->boot_selected = true;
        connect();
        MasterSlavePage *page = nullptr;
        if (bus == "I2C") {
            window->page<I2C>()->address_edit->setText("38");
            window->page<I2C>()->OpenI2C();
            page = window->page<I2C>();
        } else {
            window->page<SPI>()->OpenSPI();
            page = window->page<SPI>();
        }
        QTRY_COMPARE(page->open_button->text(), QStringLiteral("关闭"));
        page->programmer_buttons[I2C::BootWindow]->click();
        dialog = qobject_cast<I2C_BOOT *>(page->programmer(I2C::BootWindow));
        dialog->ChooseChip();
        dialog->chip_box->setCurrentText(QString::fromLatin1(chip));
        load(dir.filePath("products/" + bus + "/" + chip + "_demo.hex"));
    }
    SimBootSlot &slot()
    {
        if (bus == "I2C")
            return sim.adapter().function<SimI2c>()->boot;
        return sim.adapter().function<SimSpi>()->boot;
    }
    SimBootTarget &target() { return slot().target(); }
    void load(const QString &path)
    {
        prompts.file_names.enqueue(path);
        dialog->ChooseHex();
    }
    QString status() const { return dialog->status_label->text(); }
    SimSupply &supply() { return *sim.adapter().function<SimSupply>(); }
    // Sets the target supply with the main window's supply dialog, as a user does.
    void setSupply(const QString &volts)
    {
        prompts.on_dialog = [&](QDialog &dialog) {
            auto &voltage = dynamic_cast<SetVoltage &>(dialog);
            dialog.show();
            QTest::keyClicks(voltage.voltage_edit, volts);
            QTest::mouseClick(voltage.set_button, Qt::LeftButton);
            QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 3000);
            return dialog.result();
        };
        window->SetVoltage();
        prompts.on_dialog = nullptr;
    }
    TargetImage image() const { return *dialog->engine->image(); }
    // The target's flash holds every piece of the image.
    bool holdsImage()
    {
        const TargetImage im = image();
        for (int p = 0; p < im.hex_buf.size(); ++p) {
            if (target().memory(im.HexStartAddress[p].toUInt(nullptr, 16), im.hex_buf[p].size()) != im.hex_buf[p])
                return false;
        }
        return true;
    }
    // Types a random value and the pass the simulated loader accepts for it.
    void typeCertification()
    {
        QByteArray random(32, 0);
        for (int i = 0; i < 32; ++i)
            random[i] = char(i * 11 + 3);
        QByteArray pass(32, 0);
        for (int i = 0; i < 32; ++i)
            pass[i] = char(SimBootTarget::PassByte(random, i));
        dialog->random_edit->setText(typed(random));
        dialog->pass_edit->setText(typed(pass));
    }
    // Eight groups of eight digits, each group the 32-bit value of four bytes least significant first.
    static QString typed(const QByteArray &bytes)
    {
        QStringList groups;
        for (int g = 0; g < 8; ++g) {
            quint32 v = 0;
            for (int b = 3; b >= 0; --b)
                v = v << 8 | quint8(bytes[4 * g + b]);
            groups << QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
        }
        return groups.join('-');
    }
    // Runs auto mode until it has done its cycles or a stage has failed or stopped.
    bool autoBurn(int cycles)
    {
        dialog->cycles_spin->setValue(cycles);
        dialog->auto_button->click();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && dialog->engine->autoMode())
            QTest::qWait(10);
        return dialog->done_spin->value() == cycles;
    }
};
} // namespace

class TestBootEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void autoModeProgramsAndVerifies_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::newRow("I2C") << "I2C";
        QTest::newRow("SPI") << "SPI";
    }
    void autoModeProgramsAndVerifies()
    {
        QFETCH(QString, bus);
        Boot b(bus, "TVK-S16");
        QList<int> shown;
        QObject::connect(b.dialog->done_spin, QOverload<int>::of(&QSpinBox::valueChanged), [&](int v) {
            shown << v;
            if (v == 1)
                b.target().nack_starts = 1; // cycle 2's first start frame is refused
        });
        b.dialog->cycles_spin->setValue(3);
        b.dialog->auto_button->click();
        QVERIFY(!b.dialog->single_group->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(shown, (QList<int>{1, 2, 3}), 30000);
        QCOMPARE(b.status(), QString("提示:校验成功"));
        QVERIFY(b.dialog->single_group->isEnabled() && b.dialog->chip_group->isEnabled());
        QVERIFY(b.holdsImage());
        QCOMPARE(b.prompts.texts().join("|"), QString());

        // Read chip: the file holds what the image holds.
        b.prompts.file_names.enqueue(b.dir.filePath("read.hex"));
        b.dialog->readchip_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.status(), QString("提示:保存Hex文件成功"), 10000);
        QString error;
        const std::optional<TargetImage> read =
            TargetImage::Load(b.dir.filePath("read.hex"), ChipGeometry::FromTarnmap(*b.dialog->chip()), error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->HexStartAddress, b.image().HexStartAddress);
        QCOMPARE(read->hex_buf, b.image().hex_buf);

        // One flipped byte in the flash: the verify fails.
        const quint32 at = b.image().HexStartAddress[0].toUInt(nullptr, 16) + 700;
        b.target().poke(at, quint8(b.target().memory(at, 1)[0]) ^ 0x10);
        b.dialog->verify_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.status(), QString("提示:校验失败"), 10000);
    }

    void chipsWithTheirResetsProgram_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("chip");
        QTest::newRow("two banks, certification, power-down") << "I2C"
                                                              << "TVK-D64C";
        QTest::newRow("software reset") << "SPI"
                                        << "TVK-R32S";
    }
    void chipsWithTheirResetsProgram()
    {
        QFETCH(QString, bus);
        QFETCH(QString, chip);
        Boot b(bus, chip.toLatin1().constData());
        b.typeCertification();
        QVERIFY2(b.autoBurn(2), qPrintable(b.status()));
        QCOMPARE(b.status(), QString("提示:校验成功"));
        QVERIFY(b.holdsImage());
        QCOMPARE(b.image().hex_buf.size(), chip == "TVK-D64C" ? 2 : 1);
        QCOMPARE(b.sim.adapter().function<SimSupply>()->volts, 3.3);
        QCOMPARE(b.prompts.texts().join("|"), QString());
        b.dialog->goapp_button->click();
        QTRY_COMPARE(b.status(), QString("提示:go命令成功"));
        QVERIFY(!b.target().inLoader());
    }

    // However a power-down reset ends, the target supply is back at the voltage the user set.
    void everyWayOutOfAPowerDownResetRestoresTheSupply_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("停止") << "stop";
        QTest::newRow("closing the window") << "close";
        QTest::newRow("a supply that never answers") << "silent";
    }
    void everyWayOutOfAPowerDownResetRestoresTheSupply()
    {
        QFETCH(QString, way);
        Boot b("I2C", "TVK-D64C");
        b.setSupply("2.5");
        QCOMPARE(b.supply().volts, 2.5);
        b.supply().silent = way == "silent";
        QElapsedTimer clock;
        clock.start();
        b.dialog->start_button->click();
        QCOMPARE(b.supply().volts, 1.0);
        if (way == "stop") {
            b.dialog->stop_button->click();
            QCOMPARE(b.status(), QString("提示:已停止操作"));
        } else if (way == "close") {
            b.dialog->close();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(b.shown("发送命令超时!"), 3000);
            QVERIFY(clock.elapsed() < 2500);
            QCOMPARE(b.status(), QString("提示:已停止操作"));
        }
        QTRY_COMPARE(b.supply().volts, 2.5);
        // Nothing of the reset is left to run: the supply stays where it is.
        QTest::qWait(2 * I2cBootTransport::ResetOffPause);
        QCOMPARE(b.supply().volts, 2.5);
    }

    // A target left owing answers by a job that ended early (answers never fetched, or an erase
    // still running) or by "停止" is read out by the next start: the program that follows is in
    // step with it, and nothing is left owed.
    void aTargetLeftOwingAnswersIsInStepAgain_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("left");
        for (const char *bus : {"I2C", "SPI"}) {
            QTest::addRow("%s, a read packet not fetched", bus) << bus << "read";
            QTest::addRow("%s, an erase still running", bus) << bus << "erase";
            QTest::addRow("%s, 停止 while programming", bus) << bus << "stop";
        }
    }
    void aTargetLeftOwingAnswersIsInStepAgain()
    {
        QFETCH(QString, bus);
        QFETCH(QString, left);
        Boot b(bus, "TVK-S16");
        SimBootTarget &target = b.target();
        if (left == "stop") {
            b.dialog->cycles_spin->setValue(1);
            b.dialog->auto_button->click();
            QTRY_COMPARE_WITH_TIMEOUT(b.status(), QString("提示:正在烧录中"), 10000);
            QTest::qWait(20);
            b.dialog->stop_button->click();
            QCOMPARE(b.status(), QString("提示:已停止操作"));
        } else {
            target.take(StartFrame());
            if (left == "read") {
                target.take(OpcodeFrame(BootOpcode::ReadMemory));
                target.take(AddressFrame(0x08000000));
                target.take(CountFrame(128));
            } else {
                QByteArray pages;
                for (int page = 0; page < 16; ++page)
                    pages.append('\0').append(char(page));
                target.take(OpcodeFrame(BootOpcode::Erase));
                target.take(EraseFrame(pages));
            }
            QVERIFY(target.answerPending());
        }
        QVERIFY2(b.autoBurn(1), qPrintable(b.status()));
        QVERIFY(b.holdsImage());
        QVERIFY(!target.answerPending());
        QCOMPARE(b.prompts.texts().join("|"), QString());
    }

    void aTargetThatNeverAnswersTimesOut()
    {
        Boot b("I2C", "TVK-S16");
        b.target().mute = true;
        QElapsedTimer clock;
        clock.start();
        b.dialog->start_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(b.prompts.texts().contains("发送命令超时!"), 5000);
        QVERIFY(clock.elapsed() < 2500);
        QCOMPARE(b.status(), QString("提示:已停止操作"));
        // The I2C page still has its bus open and hears nothing of it.
        QCOMPARE(b.window->page<I2C>()->open_button->text(), QStringLiteral("关闭"));
    }
};

QTEST_MAIN(TestBootEndToEnd)
#include "tst_bootendtoend.moc"
