// The instrument pages' settings kept in the settings file: set by the user in one run, found
// again at the next start (not the defaults the pages return to when the adapter is closed),
// and gone after "恢复默认设置".

#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/pwm.h"
#include "instruments/signalgenerator.h"
#include "instruments/visensor.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QtTest>

namespace {
void typeOver(QWidget *field, const QString &text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

QStringList shown(Tavrik &window)
{
    OSC &osc = *window.page<OSC>();
    LOGIC &logic = *window.page<LOGIC>();
    SignalGenerator &dac = *window.page<SignalGenerator>();
    PWM &pwm = *window.page<PWM>();
    QStringList values;
    for (QCheckBox *box : osc.channel_boxes)
        values << QString::number(box->isChecked());
    values << osc.time_box->currentText() << QString::number(logic.channel_boxes[7]->isChecked())
           << window.page<VIsensor>()->time_box->currentText();
    const SignalGenerator::Panel &panel = dac.panels[1];
    values << panel.mode->currentText() << QString::number(panel.frequency->value())
           << QString::number(panel.phase->value()) << QString::number(panel.amplitude->value());
    for (const PWM::Channel &c : pwm.channels)
        values << c.unit->currentText() << QString::number(c.frequ_spin->value())
               << QString::number(c.duty_spin->value()) << c.level->currentText()
               << QString::number(c.centre->isChecked());
    return values;
}
} // namespace

class TestInstrumentSettings : public QObject
{
    Q_OBJECT
private slots:
    void settingsWrittenRestoredAndReset()
    {
        WindowFixture f(false);
        const QStringList defaults = shown(*f.window);

        OSC &osc = *f.window->page<OSC>();
        QTest::mouseClick(osc.channel_boxes[1], Qt::LeftButton);
        QTest::mouseClick(osc.channel_boxes[3], Qt::LeftButton);
        QTest::keyClick(osc.time_box, Qt::Key_Down); // 60s
        QTest::mouseClick(f.window->page<LOGIC>()->channel_boxes[7], Qt::LeftButton);
        QTest::keyClick(f.window->page<VIsensor>()->time_box, Qt::Key_Down); // 120s
        SignalGenerator::Panel &panel = f.window->page<SignalGenerator>()->panels[1];
        QTest::keyClick(panel.mode, Qt::Key_Down); // 方波: the duty cycle's range
        typeOver(panel.frequency, "250");
        typeOver(panel.phase, "30");
        typeOver(panel.amplitude, "2.5");
        PWM &pwm = *f.window->page<PWM>();
        QTest::keyClick(pwm.channels[0].unit, Qt::Key_Down); // KHz
        typeOver(pwm.channels[0].frequ_spin, "12.5");
        typeOver(pwm.channels[0].duty_spin, "25");
        QTest::keyClick(pwm.channels[0].level, Qt::Key_Down);
        QTest::mouseClick(pwm.channels[0].centre, Qt::LeftButton);
        // A new unit puts the frequency typed before back to 1.0.
        typeOver(pwm.channels[2].frequ_spin, "50");
        QTest::keyClick(pwm.channels[2].unit, Qt::Key_Down);
        const QStringList changed = shown(*f.window);
        QCOMPARE(changed.mid(4, 8), (QStringList{"60s", "1", "120s", "方波", "250", "30", "2.5", "KHz"}));
        QCOMPARE(changed.mid(21, 2), (QStringList{"KHz", "1"}));

        // Closing the adapter returns the DAC and PWM pages to their defaults; that is not kept.
        f.window->action_close();
        QCOMPARE(f.window->page<SignalGenerator>()->panels[1].mode->currentText(), QStringLiteral("正弦波"));
        f.prompts.default_answer = QMessageBox::Yes;
        QVERIFY(f.window->close());
        f.window = std::make_unique<Tavrik>(&f.bus);
        QCOMPARE(shown(*f.window), changed);

        f.window->reset_settings_action->trigger();
        QVERIFY(f.window->close());
        f.window = std::make_unique<Tavrik>(&f.bus);
        QCOMPARE(shown(*f.window), defaults);
    }
};

QTEST_MAIN(TestInstrumentSettings)
#include "tst_instrumentsettings.moc"
