// The plot the instruments draw on: curves fed point by point, the bounded redraw, markers
// at a fraction of a curve, linked x axes, and the mapping between scene and data.

#include "support/plot.h"

#include <qcustomplot.h>

#include <QSignalSpy>
#include <QtTest>

class TestPlot : public QObject
{
    Q_OBJECT
private slots:
    void curvesKeepTheirOrder()
    {
        Plot plot;
        Plot::Curve curve = plot.addCurve(Qt::blue);
        // Points on the key of the last one (a vertical edge) go after it, never in front.
        curve.append(1.0, 0.0);
        const double keys[] = {1.0, 1.0, 2.0};
        const double values[] = {0.0, 0.5, 0.5};
        curve.append(keys, values, 3);
        QCOMPARE(curve.size(), 4);
        QCOMPARE(curve.valueAt(2), 0.5);
        QCOMPARE(curve.keyAt(3), 2.0);

        // A scrolling curve: the oldest dropped, then put back on a uniform axis.
        Plot::Curve scroll = plot.addCurve(Qt::red);
        for (int i = 0; i < 10; ++i)
            scroll.append(i * 0.5, i);
        scroll.dropFront(3);
        scroll.setUniformKeys(0.5);
        QCOMPARE(scroll.size(), 7);
        QCOMPARE(scroll.keyAt(0), 0.0);
        QCOMPARE(scroll.valueAt(0), 3.0);
        QCOMPARE(scroll.keyAt(6), 3.0);
        scroll.dropFront(99);
        QVERIFY(scroll.isEmpty());
    }

    void redrawIsBounded()
    {
        Plot plot;
        plot.resize(400, 300);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QSignalSpy drawn(plot.widget(), &QCustomPlot::afterReplot);
        for (int i = 0; i < 50; ++i)
            plot.requestReplot();
        QCOMPARE(drawn.count(), 0);
        QTRY_COMPARE(drawn.count(), 1);
        QTest::qWait(3 * Plot::RedrawInterval);
        QCOMPARE(drawn.count(), 1); // nothing more was asked for
    }

    // Resized several times in a row (its window being laid out), a plot redraws once, for the
    // last size; its pixel geometry follows each size at once, and a paint before that redraw
    // draws the present size first.
    void resizesRedrawOnce()
    {
        Plot plot;
        plot.resize(400, 300);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QTest::qWait(2 * Plot::RedrawInterval);
        QSignalSpy drawn(plot.widget(), &QCustomPlot::afterReplot);
        const int narrow = int(plot.sceneRect().width());
        plot.resize(500, 300);
        plot.resize(600, 300);
        QCOMPARE(int(plot.sceneRect().width()), narrow + 200);
        QCOMPARE(plot.columnBlock(100000), 100000 / (narrow + 200));
        QCOMPARE(drawn.count(), 0);
        QTRY_COMPARE(drawn.count(), 1);

        plot.resize(700, 300);
        const QImage shot = plot.widget()->grab().toImage();
        QCOMPARE(drawn.count(), 2);
        Plot fresh;
        fresh.resize(700, 300);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(shot, fresh.widget()->grab().toImage());
        QTest::qWait(2 * Plot::RedrawInterval);
        QCOMPARE(drawn.count(), 2);
    }

    void markersAndMapping()
    {
        Plot plot;
        plot.resize(400, 300);
        plot.setRanges(0, 10, -1, 7);
        plot.replotNow();
        Plot::Curve curve = plot.addCurve(Qt::blue);
        curve.setPoints({0, 2, 4}, {1, 3, 5});
        Plot::Marker marker = plot.addMarker(curve, Qt::blue);
        QVERIFY(!marker.isVisible());
        marker.show(0.75, QStringLiteral("[3.000s, 4.0V]"));
        QVERIFY(marker.isVisible());
        const QPointF scene = plot.toScene({3, 4});
        QVERIFY(plot.sceneRect().contains(scene));
        QCOMPARE(plot.toData(scene).x(), 3.0);
        QCOMPARE(plot.ranges(), QRectF(0, -1, 10, 8));
        marker.hide();
        QVERIFY(!marker.isVisible());
    }

    // The read-out at either end of a curve stays whole inside the plot area.
    void markerLabelStaysWholeAtTheEdges_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::newRow("left edge") << 0.0;
        QTest::newRow("middle") << 0.5;
        QTest::newRow("right edge") << 1.0;
    }
    void markerLabelStaysWholeAtTheEdges()
    {
        QFETCH(double, fraction);
        Plot plot;
        plot.resize(400, 300);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.setRanges(0, 5, -1, 7);
        plot.replotNow();
        Plot::Curve curve = plot.addCurve(Qt::blue);
        curve.setPoints({0, 5}, {1, 1});
        Plot::Marker marker = plot.addMarker(curve, Qt::blue);
        marker.show(fraction, QStringLiteral("[4.985s, 3.2999V]"));
        plot.replotNow();
        QCPItemText *label = nullptr;
        for (int i = 0; i < plot.widget()->itemCount(); ++i) {
            if (auto *text = qobject_cast<QCPItemText *>(plot.widget()->item(i)))
                label = text;
        }
        QVERIFY(label);
        const QRect area = plot.widget()->axisRect()->rect();
        QVERIFY(label->left->pixelPosition().x() >= area.left());
        QVERIFY(label->right->pixelPosition().x() <= area.right());
        if (fraction == 0.5) // room on both sides: centred above its point
            QCOMPARE(label->bottom->pixelPosition().x(), plot.toScene({2.5, 1}).x());
    }

    // A curve of a few points a pixel column is drawn on exactly the pixels of the general
    // polyline, gaps at values that are not numbers included.
    void curvesDrawTheGeneralPolyline_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("gap");
        QTest::newRow("sparse") << 40 << false;
        QTest::newRow("two a column") << 700 << false;
        QTest::newRow("with a gap") << 700 << true;
        QTest::newRow("levels held") << -1000 << false; // a square wave, a point every 10 ms
    }
    void curvesDrawTheGeneralPolyline()
    {
        QFETCH(int, points);
        QFETCH(bool, gap);
        QVector<double> keys;
        QVector<double> values;
        if (points < 0) {
            // As the logic pen draws it: a point on every record, two at each edge.
            for (int i = 0; i < -points; ++i) {
                const double level = (i / 40) % 2;
                if (i > 0 && i % 40 == 0) {
                    keys.append(10.0 * i / -points);
                    values.append(1 - level);
                }
                keys.append(10.0 * i / -points);
                values.append(level);
            }
            points = keys.size();
        } else {
            for (int i = 0; i < points; ++i) {
                keys.append(10.0 * i / points);
                values.append(3 + 3.7 * std::sin(i * 0.37) + (i % 7) * 0.05);
            }
        }
        if (gap)
            values[points / 2] = qQNaN();
        Plot ours;
        Plot general;
        for (Plot *plot : {&ours, &general}) {
            plot->resize(400, 300);
            plot->setRanges(-0.3, 9.7, -1, 7);
        }
        ours.addCurve(Qt::blue).setPoints(keys, values);
        QCPGraph *graph = general.widget()->addGraph();
        graph->setPen(QPen(Qt::blue));
        graph->setAntialiased(false);
        graph->setAdaptiveSampling(false);
        graph->setData(keys, values, true);
        ours.replotNow();
        general.replotNow();
        const QImage drawn = ours.widget()->grab().toImage();
        QCOMPARE(drawn, general.widget()->grab().toImage());
        QVERIFY(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2) != Qt::black); // something was drawn
    }

    // Curves redrawn alone, over the background, grid and axes kept from the last full redraw,
    // show the picture a plain plot draws from scratch.
    void curvesRedrawnAloneMatchAPlainPlot()
    {
        Plot ours;
        ours.resize(400, 300);
        ours.setRanges(0, 10, -1, 7);
        ours.setBackground(QColor(250, 250, 230));
        Plot::Curve curve = ours.addCurve(Qt::blue);
        curve.setPoints({0, 5, 10}, {1, 6, 1});
        ours.replotNow();
        curve.setPoints({0, 4, 10}, {5, 0, 6.5});
        ours.requestCurvesReplot();
        ours.replotNow();

        QCustomPlot plain;
        plain.resize(400, 300);
        plain.setBackground(QColor(250, 250, 230));
        plain.xAxis->setRange(0, 10);
        plain.yAxis->setRange(-1, 7);
        QCPGraph *graph = plain.addGraph();
        graph->setPen(QPen(Qt::blue));
        graph->setAntialiased(false);
        graph->setData({0, 4, 10}, {5, 0, 6.5});
        plain.replot();
        QCOMPARE(ours.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    void linkedAxes()
    {
        Plot top;
        Plot bottom;
        top.linkXAxis(bottom);
        top.setRanges(2, 4, 0, 6);
        QCOMPARE(bottom.ranges().left(), 2.0);
        QCOMPARE(bottom.ranges().width(), 2.0);
        bottom.setRanges(5, 9, 0, 100000);
        QCOMPARE(top.ranges(), QRectF(5, 0, 4, 6));
    }
};

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
