// No text is cut: every page of the main window at the window's minimum size, and every dialog
// and programmer window at its own, show the whole text of each label, button, check box and
// combo box (the font's width of the text against the room the style gives it). CTest runs this
// at scale 1 and again with QT_SCALE_FACTOR=2.

#include "app/about.h"
#include "app/adapterchoice.h"
#include "app/lefttabwidget.h"
#include "app/pinsshow.h"
#include "app/setvoltage.h"
#include "buses/canbaud.h"
#include "instruments/currentanalyze.h"
#include "programmers/bootloader/can_boot.h"
#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/i2c_eeprom.h"
#include "programmers/memory/spi_flash.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <memory>

using MakeWidget = std::function<QWidget *()>;
// Lets a std::function that builds a widget serve as a QTest data column.
Q_DECLARE_METATYPE(MakeWidget)

namespace {
// Returns the width of the widest line, since a label or button may break its text with newlines:
// for "ab\nabcd" it is the advance of "abcd".
int TextWidth(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// What of `widget` is cut, as "class 'text' needs N, has M"; empty when all of it shows.
QString Cut(const QWidget *widget)
{
    QString text;
    int needs = 0;
    int has = 0;
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        // Word-wrapped labels reflow to any width and empty ones show nothing, so neither can be
        // cut.
        if (label->text().isEmpty() || label->wordWrap())
            return {};
        text = label->text();
        // Rich text is laid out with the label's font and no document margin, and its ideal width
        // is rounded up.
        if (Qt::mightBeRichText(text)) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setHtml(text);
            document.setDocumentMargin(0);
            needs = qCeil(document.idealWidth());
        } else {
            needs = TextWidth(label->fontMetrics(), text);
        }
        // The room is the contents rectangle less the margin on both sides and the indent, with
        // negative values counting as zero.
        has = label->contentsRect().width() - 2 * qMax(0, label->margin()) - qMax(0, label->indent());
    } else if (auto *box = qobject_cast<const QCheckBox *>(widget)) {
        if (box->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        text = box->text();
        needs = TextWidth(box->fontMetrics(), text);
        // The style's contents rectangle is the room left for the text beside the indicator.
        has = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    } else if (auto *radio = qobject_cast<const QRadioButton *>(widget)) {
        if (radio->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        text = radio->text();
        needs = TextWidth(radio->fontMetrics(), text);
        has = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    } else if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        text = button->text();
        // An icon adds its width plus 4 pixels of spacing, so a 40-pixel text with a 16-pixel icon
        // needs 60.
        needs = TextWidth(button->fontMetrics(), text) + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        has = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        // Editable combos show typed text rather than an item, so they are skipped.
        if (combo->isEditable())
            return {};
        QStyleOptionComboBox option;
        option.initFrom(combo);
        has = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        // needs becomes the widest item, icon included, and text the item that set it; with no
        // items both stay empty and nothing is reported.
        for (int item = 0; item < combo->count(); ++item) {
            const int width = TextWidth(combo->fontMetrics(), combo->itemText(item)) +
                              (combo->itemIcon(item).isNull() ? 0 : combo->iconSize().width() + 4);
            if (width > needs) {
                needs = width;
                text = combo->itemText(item);
            }
        }
    } else {
        return {};
    }
    // Text exactly as wide as its room counts as shown.
    if (needs <= has)
        return {};
    // For example: "QPushButton ok 'Connect' needs 72, has 64".
    return QStringLiteral("%1 %2 '%3' needs %4, has %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
        .arg(needs)
        .arg(has);
}

// The cuts among the shown widgets of `top`, each named with `where`.
QStringList Cuts(QWidget *top, const QString &where)
{
    QStringList cuts;
    for (QWidget *widget : top->findChildren<QWidget *>()) {
        // Hidden widgets and those inside their own windows, such as child dialogs, are left out,
        // so each window is checked at its own size.
        if (!widget->isVisibleTo(top) || widget->window() != top)
            continue;
        const QString cut = Cut(widget);
        if (!cut.isEmpty())
            cuts << where + QStringLiteral(": ") + cut;
    }
    return cuts;
}

// `window` shown at its minimum size.
bool ShowSmallest(QWidget &window)
{
    window.show();
    // Takes the larger of the hint and the set minimum in each dimension: a hint of 400x300 and a
    // minimum of 500x200 give 500x300.
    window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // Lets the resize and layout settle before anything is measured.
    QCoreApplication::processEvents();
    return true;
}
} // namespace

class TestClipping : public QObject
{
    Q_OBJECT
private slots:
    void pagesAtTheWindowsMinimumSize()
    {
        WindowFixture f(false);
        Tavrik &window = *f.window;
        for (int row = 0; row < window.pages.size(); ++row)
            window.tabWidget->page(row);
        QVERIFY(ShowSmallest(window));
        QListWidget *list = window.tabWidget->list;
        QStringList cuts;
        for (int row = 0; row < list->count(); ++row) {
            list->scrollToItem(list->item(row));
            // The row is scrolled into view and clicked at its centre as a user would, and the
            // comparison confirms the click landed on it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            QCOMPARE(list->currentRow(), row);
            QCoreApplication::processEvents();
            // Each cut is named by the page's list text, with its whitespace simplified.
            cuts << Cuts(&window, list->item(row)->text().simplified());
        }
        // All cuts are gathered first, so one failure lists every cut text.
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
    }

    void dialogsAtTheirMinimumSize_data()
    {
        QTest::addColumn<MakeWidget>("make");
        using Make = MakeWidget;
        QTest::newRow("SetVoltage") << Make([] { return new SetVoltage(nullptr); });
        QTest::newRow("PinsShow") << Make([] { return new PinsShow; });
        QTest::newRow("About") << Make([] { return new About; });
        // Two identical adapters, so the choice dialog has more than one entry to list.
        QTest::newRow("AdapterChoice") << Make([] {
            FoundAdapter one;
            one.device_type = 1;
            one.info.path = QStringLiteral("/dev/hidraw1");
            one.info.serial_number = QStringLiteral("TVK2026120001");
            return new AdapterChoice({one, one}, QString());
        });
        QTest::newRow("CANBAUD") << Make([] { return new CANBAUD(72000); });
        QTest::newRow("CurrentAnalyze") << Make([] { return new CurrentAnalyze; });
        QTest::newRow("I2C_EEPROM") << Make(
            [] { return new I2C_EEPROM(nullptr, "?M I2C_OPEN \r\n", ModuleHandle{"i2ceeprom"}); });
        QTest::newRow("I2C_BOOT") << Make(
            [] { return new I2C_BOOT(nullptr, "?M I2C_OPEN \r\n", ModuleHandle{"i2cboot"}); });
        // The SPI bootloader is the I2C_BOOT class opened with the SPI command.
        QTest::newRow("SPI_BOOT") << Make(
            [] { return new I2C_BOOT(nullptr, "?M SPI_OPEN \r\n", ModuleHandle{"spiboot"}); });
        QTest::newRow("SPI_FLASH") << Make([] { return new SPI_FLASH(nullptr, ModuleHandle{"spiflash"}); });
        QTest::newRow("CAN_BOOT") << Make([] { return new CAN_BOOT(nullptr, ModuleHandle{"canboot"}); });
    }
    void dialogsAtTheirMinimumSize()
    {
        QFETCH(MakeWidget, make);
        Workdir run;
        // Runs in a fresh working folder that holds the run folder's firmware before the window is
        // built.
        run.copyRunFolderFirmware();
        // Owns the window, so it is deleted when the row ends, pass or fail.
        std::unique_ptr<QWidget> dialog(make());
        QVERIFY(ShowSmallest(*dialog));
        const QStringList cuts = Cuts(dialog.get(), QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestClipping)
#include "tst_clipping.moc"
