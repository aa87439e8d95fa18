// The power monitor on the simulated adapter: a minute of the simulated load, then the
// averages, the energy and the watch list agree with the load profile.

#include "instruments/mycheckbox.h"
#include "instruments/mylineedit.h"
#include "instruments/visensor.h"
#include "sim/simsensor.h"
#include "simsession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace std::chrono_literals;

class TestViSensorEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void aMinuteOfTheSimulatedLoad()
    {
        SimSession run;
        run.connect();
        VIsensor &page = *run.window->page<VIsensor>();
        page.powershow->line_edits[0]->setText(QStringLiteral("1000"));
        page.powershow->check_boxes[0]->click();

        page.right_button1->click();
        QTRY_COMPARE(page.right_button1->text(), QStringLiteral("停止"));
        page.adjust_button->click();
        run.clock.advance(60s);
        QTRY_COMPARE_WITH_TIMEOUT(page.voltage_data.size(), 60000, 30000);
        page.ShowAverage();
        page.right_button1->click();
        QTRY_COMPARE(page.right_button1->text(), QStringLiteral("开始"));
        QVERIFY(run.prompts.shown.isEmpty());

        // The energy of the profile, sample by sample, at the supply's 3.3 V.
        double energy = 0;
        for (qint64 i = 0; i < 60000; ++i)
            energy += 3.3 * SimSensor::Profile(i) / 10.0 / 1000;
        QVERIFY(qAbs(page.totalpower - energy) < 1e-6 * energy);
        QCOMPARE(page.powershow->energy_edit->text(), QStringLiteral("96.140uWh"));
        // The last second is active: 2.5 mA with a 20 mA burst in every tenth of it.
        QCOMPARE(page.plot2->label(), AverageSpan(QStringLiteral("4.25mA")));
        QCOMPARE(page.plot1->label(), AverageSpan(QStringLiteral("3.30V")));
        QCOMPARE(page.powershow->power_edit->text(), QStringLiteral("14.025mW"));

        // Below 1 mA at the first report, then up and down in each of the six cycles; the
        // sixth goes down only after the minute.
        QStringList arrows;
        for (int r = 0; r < page.powershow->itemcount; ++r)
            arrows << page.powershow->table->item(r, 2)->text();
        QStringList expected{QStringLiteral("↓")};
        for (int cycle = 0; cycle < 6; ++cycle)
            expected << QStringLiteral("↑") << QStringLiteral("↓");
        expected.removeLast();
        QCOMPARE(arrows, expected);
        QFile log(page.log.fileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), 12);
    }
};

QTEST_MAIN(TestViSensorEndToEnd)
#include "tst_visensorendtoend.moc"
