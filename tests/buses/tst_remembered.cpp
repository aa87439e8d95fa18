// The pages' settings and the window's geometry kept in the settings file: set by the user in one
// run, found again at the next start, and gone after "恢复默认设置" (the other keys of the file
// stay).

#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/spi.h"
#include "buses/uart.h"
#include "session/settings.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
// Selects all of a field's text and types over it.
void typeOver(QWidget *field, const QString &text)
{
    // Ctrl+A selects the whole content first, so the typed text replaces it instead of being added
    // to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// Sends the same key to the widget the given number of times; in a combo box each Down moves one
// entry.
void press(QWidget *box, Qt::Key key, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(box, key);
}

// What the test changes, as the pages show it.
QStringList shown(Tavrik &window)
{
    UART &uart = *window.page<UART>();
    I2C &i2c = *window.page<I2C>();
    SPI &spi = *window.page<SPI>();
    CAN &can = *window.page<CAN>();
    // One string per setting, in a fixed order so that two calls can be compared entry by entry;
    // check boxes give "1" or "0", and the last folder is read from the settings file rather than
    // from a widget.
    return {uart.baud_box->currentText(),
            uart.mode_box->currentText(),
            uart.interval_edit->text(),
            QString::number(uart.hex_show_box->isChecked()),
            uart.encoding_box->currentText(),
            settings::open().value(QStringLiteral("LastFolder/text")).toString(),
            i2c.mode_box->currentText(),
            i2c.address_edit->text(),
            QString::number(i2c.nack_box->isChecked()),
            QString::number(i2c.nack_spin->value()),
            spi.clock_box->currentText(),
            can.baud_combo->currentText(),
            QString::number(can.bs1_spin->value()),
            can.type_combo->currentText(),
            can.id_edit->text()};
}
} // namespace

class TestRemembered : public QObject
{
    Q_OBJECT
private slots:
    void settingsWrittenRestoredAndReset()
    {
        WindowFixture f(false);
        // Written before anything else, so the end of the test can show that the reset keeps a key
        // that is not a page setting.
        settings::open().setValue(settings::BootKey("I2C", settings::BootPath), "/boot/image.hex");
        const QStringList defaults = shown(*f.window);

        UART &uart = *f.window->page<UART>();
        press(uart.baud_box, Qt::Key_Down);      // 57600
        press(uart.mode_box, Qt::Key_Down, 3);   // with an address
        typeOver(uart.interval_edit, "250");
        QTest::mouseClick(uart.hex_show_box, Qt::LeftButton);
        press(uart.encoding_box, Qt::Key_Down, 2); // GB18030
        // The queued name answers the save dialog, and that save is what stores the folder under
        // LastFolder/text.
        f.prompts.file_names.enqueue(f.dir.filePath("received.txt"));
        uart.save_rcv_button->click();
        I2C &i2c = *f.window->page<I2C>();
        press(i2c.mode_box, Qt::Key_Down); // slave
        typeOver(i2c.address_edit, "3c");
        QTest::mouseClick(i2c.nack_box, Qt::LeftButton);
        typeOver(i2c.nack_spin, "17");
        SPI &spi = *f.window->page<SPI>();
        press(spi.clock_box, Qt::Key_Down, 2);
        CAN &can = *f.window->page<CAN>();
        press(can.baud_combo, Qt::Key_End); // the custom rate
        typeOver(can.bs1_spin, "9");
        press(can.type_combo, Qt::Key_Down);
        typeOver(can.id_edit, "1abcdef");
        const QStringList changed = shown(*f.window);
        // Each shown value must differ from its default, or its surviving the restart would prove
        // nothing; the message names the index and the value.
        for (int i = 0; i < changed.size(); ++i)
            QVERIFY2(changed[i] != defaults[i], qPrintable(QString::number(i) + ": " + changed[i]));

        // Resized before closing so that the close stores a geometry other than the default.
        f.window->resize(700, 500);
        // Any question raised during the close is answered Yes.
        f.prompts.default_answer = QMessageBox::Yes;
        QVERIFY(f.window->close());
        // A new window over the same bus reads the stored settings as it is built.
        f.window = std::make_unique<Tavrik>(&f.bus);
        QCOMPARE(shown(*f.window), changed);
        // RestoreGeometry returns true here with the stored geometry, and false after the reset
        // has removed it.
        QVERIFY(f.window->RestoreGeometry());
        QCOMPARE(f.window->size(), QSize(700, 500));

        f.window->reset_settings_action->trigger();
        // The reset only takes effect at the next start, so the window is closed and built again
        // before the defaults are checked.
        QCOMPARE(f.prompts.texts().last(), QStringLiteral("已恢复默认设置,下次启动时生效。"));
        QVERIFY(f.window->close());
        f.window = std::make_unique<Tavrik>(&f.bus);
        QCOMPARE(shown(*f.window), defaults);
        QVERIFY(!f.window->RestoreGeometry());
        QCOMPARE(settings::open().value(settings::BootKey("I2C", settings::BootPath)).toString(),
                 QStringLiteral("/boot/image.hex"));
    }

    // A value the file holds that a field would not take is left out.
    void aStoredValueTheFieldRefusesIsLeftOut()
    {
        WindowFixture f(false);
        QSettings file = settings::open();
        file.setValue("I2C/address", "xyz");
        file.setValue("UART/baud", "12345");
        file.setValue("CAN/bs1", "99");
        // Flushed so the window, which opens the file through its own settings object, reads these
        // values.
        file.sync();
        f.window = std::make_unique<Tavrik>(&f.bus);
        // Each refused value leaves its field at the default: address 55, rate 115200 and bs1 0.
        QCOMPARE(f.window->page<I2C>()->address_edit->text(), QStringLiteral("55"));
        QCOMPARE(f.window->page<UART>()->baud_box->currentText(), QStringLiteral("115200"));
        QCOMPARE(f.window->page<CAN>()->bs1_spin->value(), 0);
    }
};

QTEST_MAIN(TestRemembered)
#include "tst_remembered.moc"
