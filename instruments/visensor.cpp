/*
 * Runs the voltage and current page, from the start request to the drawn curves. The start button
 * sends a sampling request, and DealData takes the replies: an "!M" opens the run and starts the
 * paint and average timers, and each "?D" report is queued in visensor_frames. On each paint tick,
 * PaintData moves the queue into the two rings, adds up energy and checks the watch list;
 * DrawCurves then extends or rebuilds the envelopes and redraws only when a pixel column is
 * complete. Timeouts and refused replies close the run and settle the link through Resettle. The
 * cursor, the two-point measurement and the export all read samples through windowLength, so they
 * match what is drawn.
 */
#include "instruments/visensor.h"

#include "instruments/captureactions.h"
#include "instruments/readouts.h"
#include "instruments/streampage.h"
#include "link/protocol.h"

#include "session/runfolder.h"
#include "support/lastfolder.h"
#include "support/prompts.h"
#include "support/screenunit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

// The link module this file talks to.
constexpr ModuleHandle step_visensor{"visensor"};

namespace {
// Upper ends of the y ranges that RenewInit gives the voltage and current plots; both ranges start
// at 0.
constexpr double VoltageViewHigh = 6.0;
constexpr double CurrentViewHigh = 100000.0;

// SaveData compares the filter the user chose with XlsxFilter to pick the workbook format, so
// these texts must stay the ones offered in the dialog.
const QString XlsFilter = QStringLiteral("*.xls");
const QString XlsxFilter = QStringLiteral("*.xlsx");

// Rounds to three decimals, e.g. 1.23456 gives 1234.56, which rounds to 1235 and then 1.235.
// Measurement points are rounded so that their differences are taken from the shown values.
double Round3(double value)
{
    return std::round(value * 1000) / 1000;
}

// The x part is coloured red and the y part green.
QString PointText(const QString &x, const QString &y)
{
    return QStringLiteral("<span style='color: red'>x=%1</span>,<span style='color: green'>y=%2</span>").arg(x, y);
}
} // namespace

VIsensor::VIsensor(QWidget *parent) : ModulePage(parent)
{
    hor_axis.resize(ViBufferLength);
    for (int i = 0; i < ViBufferLength; ++i)
        hor_axis[size_t(i)] = vi_axis(i);
    // The timers and powershow must exist before addEvents connects them, and init_ui must run
    // before both addEvents and init_states, because it creates the plots and buttons they use.
    time_paint = new QTimer(this);
    time_paint->setInterval(PaintInterval);
    time_average = new QTimer(this);
    time_average->setInterval(AverageInterval);
    powershow = new CurrentAnalyze(this);
    init_ui();
    addEvents();
    init_states();
    AddCaptureActions(*this);
}

void VIsensor::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto *layout = new QVBoxLayout(this);

    auto *plot_group = new QGroupBox(QStringLiteral("绘图"), this);
    auto *plot_layout = new QVBoxLayout(plot_group);
    plot1 = new Plot(plot_group);
    plot1->setTitle(QStringLiteral("电压(V)"));
    curve1 = plot1->addCurve(QColor(0, 0, 255));
    // The measurement points A and B are drawn as open markers on a separate curve, so the data
    // curve is not disturbed.
    mark_curve1 = plot1->addCurve(QColor(255, 0, 0), Plot::Circle, Qt::white);
    // The cursor read-out marker, tied to the voltage curve.
    marker1 = plot1->addMarker(curve1, QColor(0, 0, 255));
    plot2 = new Plot(plot_group);
    plot2->setTitle(QStringLiteral("电流(uA)"));
    curve2 = plot2->addCurve(QColor(255, 0, 0));
    mark_curve2 = plot2->addCurve(QColor(0, 0, 255), Plot::Hexagon, Qt::white);
    marker2 = plot2->addMarker(curve2, QColor(255, 0, 0));
    for (Plot *plot : {plot1, plot2}) {
        plot->reserveLabel();
        plot->setMouseAxes(Qt::Horizontal | Qt::Vertical);
        plot_layout->addWidget(plot, 1);
    }
    plot2->linkXAxis(*plot1);
    // The two plot areas share their left and right edges, so that one time stands above the other.
    auto *edges = new QCPMarginGroup(plot1->widget());
    for (Plot *plot : {plot1, plot2})
        plot->widget()->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, edges);
    layout->addWidget(plot_group, 1);

    auto *operation = new QGroupBox(QStringLiteral("操作"), this);
    auto *row = new QHBoxLayout(operation);
    const int width = ControlWidth();
    // Creates fixed-width buttons in the operation row, left to right in call order.
    auto button = [&](const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), operation);
        b->setFixedWidth(width);
        row->addWidget(b);
        return b;
    };
    right_button1 = button("开始");
    clear_button = button("清空图像");
    cursor_button = button("显示光标");
    measure_button = button("测量相对值");
    background_button = button("背景颜色");
    initial_button = button("初始状态");
    save_button = button("保存数据");
    adjust_button = button("校准");
    auto *duration = new QLabel(QStringLiteral("显示时长"), operation);
    duration->setAlignment(Qt::AlignCenter);
    row->addWidget(duration);
    time_box = new QComboBox(operation);
    time_box->addItems({QStringLiteral("5s"), QStringLiteral("10s"), QStringLiteral("20s"), QStringLiteral("120s")});
    // Index 2 is "20s", the same as the time_length default. The signal is not yet connected here,
    // so ShowData120 does not run for this call.
    time_box->setCurrentIndex(2);
    time_box->setToolTip(time_box->currentText());
    time_box->setFixedWidth(width);
    row->addWidget(time_box);
    analyze_button = button("能耗分析");
    row->addStretch();
    layout->addWidget(operation);

    // Starts with empty rings, one point at 0,0 on each curve, and ranges for the default
    // duration.
    ClearGraphic();
    RenewInit();
}

void VIsensor::addEvents()
{
    connect(right_button1, &QPushButton::clicked, this, &VIsensor::OpenVIsensor);
    connect(clear_button, &QPushButton::clicked, this, &VIsensor::ClearGraphic);
    connect(cursor_button, &QPushButton::clicked, this, &VIsensor::ShowCursor);
    connect(measure_button, &QPushButton::clicked, this, &VIsensor::MeasureValue);
    connect(background_button, &QPushButton::clicked, this, &VIsensor::ChangeBackground);
    connect(initial_button, &QPushButton::clicked, this, &VIsensor::RenewInit);
    connect(save_button, &QPushButton::clicked, this, &VIsensor::SaveData);
    connect(adjust_button, &QPushButton::clicked, this, &VIsensor::Adjust);
    connect(analyze_button, &QPushButton::clicked, this, &VIsensor::PowerAnalyze);
    connect(time_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &VIsensor::ShowData120);
    connect(time_paint, &QTimer::timeout, this, &VIsensor::PaintData);
    connect(time_average, &QTimer::timeout, this, &VIsensor::ShowAverage);
    connect(plot1, &Plot::mouseMoved, this, &VIsensor::mouseMoved1);
    connect(plot2, &Plot::mouseMoved, this, &VIsensor::mouseMoved2);
    connect(plot1, &Plot::mouseClicked, this, &VIsensor::mouseClicked1);
    connect(plot2, &Plot::mouseClicked, this, &VIsensor::mouseClicked2);
    // Drawing that was put off while the page was hidden is done when the voltage plot is shown
    // again. The envelopes already hold the samples, so 0 new samples are passed.
    connect(plot1, &Plot::shown, this, [this] {
        if (curves_pending)
            DrawCurves(0);
    });
    // The analysis window sends its new watch list and checks, and they apply from the next
    // Evaluate.
    connect(powershow, &CurrentAnalyze::signal, this, &VIsensor::SetCurrent);
}

void VIsensor::start_init()
{
    right_button1->setEnabled(true);
}

void VIsensor::init_states()
{
    // The start button stays disabled until start_init enables it.
    right_button1->setEnabled(false);
    right_button1->setText(QStringLiteral("开始"));
    adjust_button->setEnabled(false);
    is_open = 0;
    is_paint_over = 0;
    settling = false;
}

// The button text is the run state. While it reads "停止", this stops the run; otherwise it starts
// one if the link has an open module.
void VIsensor::OpenVIsensor()
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    if (right_button1->text() == QStringLiteral("停止")) {
        // With is_open 0, the "!M" reply to this stop goes to CloseSet in DealData instead of
        // opening a run. The flag stays 1 so that this reply is still taken.
        is_open = 0;
        Send(StreamCloseLines[2]);
        return;
    }
    if (!link->HasOpenModule())
        return;
    // Reports of an earlier run must not reach this run's buffers or energy.
    visensor_frames.clear();
    // A flag of 1 lets DealData get past its flag test; while it is anything else, only settling,
    // timeouts and errors are handled.
    link->flag(step_visensor) = 1;
    is_open = 1;
    // With my_speed 1000, this sends "?M SENSOR SAMPRD1000 \r\n".
    Send("?M SENSOR SAMPRD" + QByteArray::number(my_speed) + " \r\n");
}

void VIsensor::DealData(const Report &report)
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    // While settling, every report is dropped until a timeout or the "!V" of the version request;
    // then the flag is cleared and a new start is allowed.
    if (settling) {
        if (report.isOverTime() || report.startsWith("!V")) {
            settling = false;
            link->flag(step_visensor) = 0;
            right_button1->setEnabled(true);
        }
        return;
    }
    // Timeouts and error replies are handled before the flag test, so they close the page and
    // settle the link whatever the flag holds.
    if (report.isOverTime()) {
        CloseSet();
        Resettle();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        CloseSet();
        Resettle();
        link->MessageBoxShow(error, RcvData::Information);
        return;
    }
    if (link->flag(step_visensor).load() != 1)
        return;
    if (report.startsWith("!M")) {
        // "!M" answers both the start and the stop request; is_open tells them apart, and 0 means
        // a stop was asked.
        if (is_open == 0) {
            link->flag(step_visensor) = 0;
            CloseSet();
            emit signal(QStringLiteral("功耗模式模块已关闭"));
            return;
        }
        OpenSet();
        // is_paint_over 1 lets PaintData run on the paint ticks. The energy total, the watch
        // states and the elapsed-time origin all start from this reply.
        is_paint_over = 1;
        time_paint->start();
        time_average->start();
        timestart = QDateTime::currentDateTime();
        totalpower = 0;
        powershow->StartWatch();
        current_states = {};
        // A log that fails to open is reported once through ReportLogFailure, and the run goes on
        // without it.
        if (!log.open(runfolder::LoggingFolder(), timestart.toSecsSinceEpoch()))
            ReportLogFailure();
        emit signal(QStringLiteral("功耗模式模块已打开"));
    } else if (report.startsWith("?D")) {
        // Data reports are only queued here; PaintData decodes them on the next paint tick.
        visensor_frames.append(report);
    }
}

void VIsensor::Resettle()
{
    // The start button stays disabled until DealData sees the settling end, so no run can start in
    // between.
    is_open = 0;
    settling = true;
    right_button1->setEnabled(false);
    rcvClass->flag(step_visensor) = 1;
    Send(StreamCloseLines[2]);
    Send(protocol::VersionLine);
}

void VIsensor::OpenSet()
{
    // A new run starts from empty rings and curves.
    ClearGraphic();
    right_button1->setText(QStringLiteral("停止"));
    adjust_button->setEnabled(true);
    // The cursor read-out is off during a run and its markers are hidden. An active measurement is
    // ended through MeasureValue, which clears its points and labels, before the measure button is
    // disabled.
    cursor_button->setEnabled(false);
    cursor_button->setText(QStringLiteral("显示光标"));
    marker1.hide();
    marker2.hide();
    if (measure_button->text() == QStringLiteral("隐藏相对值"))
        MeasureValue();
    measure_button->setEnabled(false);
    RenewInit();
}

void VIsensor::CloseSet()
{
    // Reports that came before the closing reply are still drawn.
    PaintData();
    // Once time_paint is stopped, DrawCurves sees no stream and draws even when no column
    // completed, so the tail of the run appears.
    time_paint->stop();
    time_average->stop();
    if (!voltage_data.isEmpty())
        DrawCurves(0); // the samples of the last, incomplete column
    // Any later PaintData call returns at once, because is_paint_over is now 0.
    is_paint_over = 0;
    right_button1->setText(QStringLiteral("开始"));
    adjust_button->setEnabled(false);
    measure_button->setEnabled(true);
    measure_button->setText(QStringLiteral("测量相对值"));
    cursor_button->setEnabled(true);
    ResetMeasure();
}

void VIsensor::CloseRunning()
{
    // Only a running page is stopped, through the same path as the stop button.
    if (right_button1->text() == QStringLiteral("停止"))
        OpenVIsensor();
}

void VIsensor::CloseUI()
{
    powershow->close();
}

void VIsensor::PaintData()
{
    // is_paint_over is 0 outside a run and during a pass, so no pass starts inside another.
    if (visensor_frames.isEmpty() || is_paint_over != 1)
        return;
    is_paint_over = 0;
    // The queue is moved out and cleared, leaving the member empty for reports that come in
    // afterwards.
    const QList<Report> taken = std::move(visensor_frames);
    visensor_frames.clear();
    int appended = 0;
    for (const Report &report : taken) {
        // Each record goes into both rings at the same place, so index i of the voltage ring and
        // of the current ring are the same sample, and its energy is added to the run total.
        for (const ViRecord &r : ViRecords(report)) {
            ++appended;
            voltage_data.append(r.millivolts);
            current_data.append(r.tenths);
            totalpower += r.energy();
        }
        // A report whose count cannot be read held nothing to compare.
        if (report.dataCount() >= 0)
            Evaluate();
    }
    // Only the appended samples are fed into the envelopes, unless DrawCurves decides to rebuild
    // them.
    DrawCurves(appended);
    is_paint_over = 1;
}

void VIsensor::Evaluate()
{
    // The mean current of the rings is compared with the watch list. Each crossing it returns is
    // logged with a UTC time text and listed in the analysis window with its direction arrow.
    const QVector<WatchCrossing> crossings = EvaluateWatch(current_data.mean(), current_list, checks, current_states);
    for (const WatchCrossing &c : crossings) {
        const QString time = WatchTimeText(QDateTime::currentDateTimeUtc());
        if (!log.write(WatchLogLine(time, c.value, c.up)))
            ReportLogFailure();
        powershow->AddCurrentItem(c.value, time, WatchArrow(c.up));
    }
}

void VIsensor::ReportLogFailure()
{
    // Once per run: the failure is cleared when shown, and a failed log stays closed.
    if (log.failure.isEmpty())
        return;
    const QString text = log.failure;
    log.failure.clear();
    Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), text, this);
}

int VIsensor::windowLength() const
{
    // With time_length 20, the window is at most 20000 samples; with only 5000 samples held, it is
    // 5000.
    return std::min(voltage_data.size(), 1000 * time_length);
}

void VIsensor::DrawCurves(int appended)
{
    // The block size comes from the full duration's window, so it changes with the duration or the
    // plot width.
    const int block = plot1->columnBlock(1000 * time_length);
    const qint64 blocks_before = envelope1.blocks();
    bool moved = false;
    // The envelopes are rebuilt from every sample in the rings after a clear, after a block size
    // change, or when the appended count reaches the ring size. Otherwise only the newest samples
    // are fed in: with appended 40 and a ring of 20000, indices 19960 to 19999.
    if (!envelopes_synced || envelope1.block() != block || appended >= voltage_data.size()) {
        for (auto [envelope, ring] : {std::pair{&envelope1, &voltage_data}, std::pair{&envelope2, &current_data}}) {
            envelope->reset(block, ViBufferLength);
            for (int i = 0; i < ring->size(); ++i)
                envelope->append(ring->at(i));
        }
        envelopes_synced = true;
        moved = true;
    } else {
        for (auto [envelope, ring] : {std::pair{&envelope1, &voltage_data}, std::pair{&envelope2, &current_data}}) {
            for (int i = ring->size() - appended; i < ring->size(); ++i)
                envelope->append(ring->at(i));
        }
    }
    // A new column counts as movement even without a rebuild, because the envelope's block count
    // has grown.
    moved = moved || envelope1.blocks() != blocks_before;
    // Nothing is drawn for a hidden page, nor, while the stream runs, as long as no pixel
    // column is complete since the last drawing: the newest samples show with the next column.
    const bool streaming = time_paint->isActive();
    if ((streaming && !moved && !curves_pending) || !plot1->isVisible()) {
        // curves_pending remembers that a drawing is owed, either for a change or for any call on
        // a stopped run; the next call or the plot's shown handler then draws it.
        curves_pending = curves_pending || moved || !streaming;
        return;
    }
    curves_pending = false;
    const int m = windowLength();
    QVector<double> keys;
    QVector<double> values;
    for (auto [curve, envelope, ring] : {std::tuple{&curve1, &envelope1, &voltage_data},
                                         std::tuple{&curve2, &envelope2, &current_data}}) {
        // Each curve gets the envelope of the newest m samples, spaced by ViAxisSpacing; the
        // lambda reads sample i of that window from its ring.
        envelope->window(m, ViAxisSpacing, [ring = ring, m](int i) { return ring->windowAt(m, i); }, &keys, &values);
        curve->setPoints(keys, values);
    }
    plot1->requestCurvesReplot();
    plot2->requestCurvesReplot();
}

void VIsensor::ShowAverage()
{
    // Without samples, the read-outs keep their last texts.
    if (voltage_data.isEmpty())
        return;
    const double volts = voltage_data.mean();
    const double microamps = current_data.mean();
    // The power shown is the mean voltage in volts times the mean current in µA. The energy is the
    // running total from PaintData, and the time is the seconds since the "!M" that opened the
    // run.
    powershow->power_edit->setText(PowerText(volts * microamps));
    powershow->energy_edit->setText(EnergyText(totalpower));
    powershow->time_edit->setText(ElapsedText(timestart.secsTo(QDateTime::currentDateTime())));
    plot2->setLabel(AverageSpan(MeanCurrentText(microamps)));
    plot1->setLabel(AverageSpan(MeanVoltageText(volts)));
}

void VIsensor::ClearGraphic()
{
    plot1->setLabel(QString());
    plot2->setLabel(QString());
    // The energy total and the run's start time are kept; only the samples, the points and the
    // labels go.
    voltage_data.clear();
    current_data.clear();
    mark_curve1.clear();
    mark_curve2.clear();
    curve1.setPoints({0.0}, {0.0});
    curve2.setPoints({0.0}, {0.0});
    // envelopes_synced false makes the next DrawCurves rebuild the envelopes from the rings.
    envelopes_synced = false;
    // The click counts go back to 0, so the next measurement click sets a new A.
    clicked_count1 = 0;
    clicked_count2 = 0;
    plot1->requestReplot();
    plot2->requestReplot();
}

void VIsensor::ResetMeasure()
{
    clicked_count1 = 0;
    clicked_count2 = 0;
}

// The button text is the state that CursorMove checks: the read-out is on only while it reads
// "隐藏光标".
void VIsensor::ShowCursor()
{
    // Turning the read-out off leaves a marker already on screen where it is.
    cursor_button->setText(cursor_button->text() == QStringLiteral("显示光标") ? QStringLiteral("隐藏光标")
                                                                               : QStringLiteral("显示光标"));
}

void VIsensor::mouseMoved1(const QPointF &scene)
{
    CursorMove(true, scene);
}

void VIsensor::mouseMoved2(const QPointF &scene)
{
    CursorMove(false, scene);
}

void VIsensor::CursorMove(bool voltage, const QPointF &scene)
{
    if (cursor_button->text() != QStringLiteral("隐藏光标") || voltage_data.isEmpty())
        return;
    Plot *plot = voltage ? plot1 : plot2;
    // When the pointer leaves the plot area, both markers are hidden.
    if (!plot->sceneRect().contains(scene)) {
        marker1.hide();
        marker2.hide();
    } else {
        const int m = windowLength();
        // The data x is mapped onto a sample of the current window, so the value shown is the
        // drawn sample at that time.
        const ViPick pick = PickCursorAt(m, plot->toData(scene).x());
        if (voltage) {
            // Only the hovered plot shows its marker. Both plots are replotted below, because the
            // other one may have had its marker hidden.
            marker1.show(pick.fraction, CursorVoltageText(pick.time, voltage_data.windowAt(m, pick.index)));
            marker2.hide();
        } else {
            marker2.show(pick.fraction, CursorCurrentText(pick.time, current_data.windowAt(m, pick.index)));
            marker1.hide();
        }
    }
    plot1->requestReplot();
    plot2->requestReplot();
}

void VIsensor::MeasureValue()
{
    // The first press only turns measuring on; the points come from clicks in mouseClicked1 and
    // mouseClicked2.
    if (measure_button->text() == QStringLiteral("测量相对值")) {
        measure_button->setText(QStringLiteral("隐藏相对值"));
        return;
    }
    measure_button->setText(QStringLiteral("测量相对值"));
    // Turning it off ends any half-done measurement and clears both plots' points and labels.
    ResetMeasure();
    myPlot1({}, {});
    myPlot2({}, {});
    plot1->setLabel(QString());
    plot2->setLabel(QString());
}

void VIsensor::mouseClicked1(Qt::MouseButton button, const QPointF &scene)
{
    if (measure_button->text() != QStringLiteral("隐藏相对值") || button != Qt::LeftButton ||
        !plot1->sceneRect().contains(scene) || voltage_data.isEmpty())
        return;
    const int m = windowLength();
    const ViPick pick = PickMeasureAt(m, plot1->toData(scene).x());
    const double value = voltage_data.windowAt(m, pick.index);
    const QString point = PointText(MeasureTimeText(pick.time), MeasureVoltageText(value));
    // The first click stores A; the second click measures B against it and sets the count back to
    // 0, so a third click starts again from A.
    if (clicked_count1 == 0) {
        a_text1 = QStringLiteral("A点位置：") + point;
        pre_point1 = QPointF(Round3(pick.time), Round3(value));
        plot1->setLabel(a_text1);
        myPlot1({pre_point1.x()}, {pre_point1.y()});
        clicked_count1 = 1;
        return;
    }
    // The differences are taken from the rounded values: A at 1.2344 s becomes 1.234, and B at 1.5
    // s gives a time difference of 0.266.
    const QPointF b(Round3(pick.time), Round3(value));
    const double dx = b.x() - pre_point1.x();
    const double dy = b.y() - pre_point1.y();
    plot1->setLabel(a_text1 + QStringLiteral("  B点位置：") + point +
                    QStringLiteral(",                               时间差值：%1 电压差值：%2")
                        .arg(MeasureTimeText(dx), MeasureVoltageText(dy)));
    myPlot1({pre_point1.x(), b.x()}, {pre_point1.y(), b.y()});
    clicked_count1 = 0;
}

void VIsensor::mouseClicked2(Qt::MouseButton button, const QPointF &scene)
{
    if (measure_button->text() != QStringLiteral("隐藏相对值") || button != Qt::LeftButton ||
        !plot2->sceneRect().contains(scene) || current_data.isEmpty())
        return;
    const int m = windowLength();
    const ViPick pick = PickMeasureAt(m, plot2->toData(scene).x());
    const double value = current_data.windowAt(m, pick.index);
    const QString point = PointText(MeasureTimeText(pick.time), MeasureCurrentText(value));
    if (clicked_count2 == 0) {
        a_text2 = QStringLiteral("A点位置：") + point;
        // The current at A is kept unrounded, and its sample index is kept so that the integral
        // and the span line run from A's sample to B's.
        pre_point2 = QPointF(Round3(pick.time), value);
        a_index2 = pick.index;
        plot2->setLabel(a_text2);
        myPlot2({pre_point2.x()}, {pre_point2.y()});
        clicked_count2 = 1;
        return;
    }
    const double x = Round3(pick.time);
    const double dx = x - pre_point2.x();
    const double dy = value - pre_point2.y();
    // What the target drew between the two points, sample by sample.
    const ViIntegral between = IntegrateWindow(voltage_data, current_data, m, a_index2, pick.index);
    plot2->setLabel(
        a_text2 + QStringLiteral("  B点位置：") + point +
        QStringLiteral(",                       时间差值：%1 电流差值：%2")
            .arg(MeasureTimeText(dx), MeasureCurrentText(dy)) +
        QStringLiteral("<br>电量：%1 能量：%2").arg(ChargeText(between.charge), EnergyText(between.energy)) +
        QStringLiteral("<br>") +
        ViSpanLine([this, m](int i) { return voltage_data.windowAt(m, i); },
                   [this, m](int i) { return current_data.windowAt(m, i); }, a_index2, pick.index));
    myPlot2({pre_point2.x(), x}, {pre_point2.y(), value});
    clicked_count2 = 0;
}

void VIsensor::myPlot1(const QVector<double> &keys, const QVector<double> &values)
{
    // Empty vectors clear the measurement points.
    mark_curve1.setPoints(keys, values);
    plot1->requestReplot();
}

void VIsensor::myPlot2(const QVector<double> &keys, const QVector<double> &values)
{
    mark_curve2.setPoints(keys, values);
    plot2->requestReplot();
}

void VIsensor::ShowData120(int index)
{
    QString text = time_box->itemText(index);
    time_box->setToolTip(text);
    // "120s" loses its last character, so time_length becomes 120.
    text.chop(1);
    time_length = text.toInt();
    // The points of a measurement are samples of the old window: a new duration ends it, so
    // that a B is never measured from an A that the new window places elsewhere.
    if (measure_button->text() == QStringLiteral("隐藏相对值")) {
        ResetMeasure();
        myPlot1({}, {});
        myPlot2({}, {});
        plot1->setLabel(QString());
        plot2->setLabel(QString());
    }
    // The x range is reset to the new duration before the curves are redrawn.
    RenewInit();
    // A stopped run shows the new window at once, so that the cursor reads what is drawn.
    if (!voltage_data.isEmpty())
        DrawCurves(0);
}

void VIsensor::RenewInit()
{
    // The x axis runs from 0 to time_length seconds.
    plot1->setRanges(0, time_length, 0, VoltageViewHigh);
    plot2->setRanges(0, time_length, 0, CurrentViewHigh);
}

void VIsensor::ChangeBackground()
{
    const QColor colour = Prompts::instance().color(plot1->background(), this, QStringLiteral("背景颜色"));
    // An invalid colour leaves both backgrounds as they were.
    if (!colour.isValid())
        return;
    plot1->setBackground(colour);
    plot2->setBackground(colour);
}

void VIsensor::SaveData()
{
    QString filter;
    QString path = Prompts::instance().saveFileChoice(
        this, QStringLiteral("保存数据"),
        QDir(lastfolder::Folder(FileKind::Spreadsheet)).filePath(QStringLiteral("功耗监视数据")),
        XlsFilter + QStringLiteral(";;") + XlsxFilter, &filter);
    if (path.isEmpty())
        return;
    lastfolder::Remember(FileKind::Spreadsheet, path);
    // A name that already ends in a workbook suffix keeps it; any other gets the filter's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    SpreadsheetFormat format = SpreadsheetFormat::Xls;
    if (suffix == QStringLiteral("xlsx") || (suffix != QStringLiteral("xls") && filter == XlsxFilter))
        format = SpreadsheetFormat::Xlsx;
    if (suffix != QStringLiteral("xls") && suffix != QStringLiteral("xlsx"))
        path += format == SpreadsheetFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    // The path may have gained a suffix here, so an existing file is checked again; any answer but
    // Yes saves nothing.
    if (QFileInfo::exists(path) &&
        Prompts::instance().question(QStringLiteral("提示"),
                                     QStringLiteral("%1 已存在，是否替换?").arg(QFileInfo(path).fileName()),
                                     QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
        return;
    QString error;
    // Both rings are written in full, not only the displayed window.
    if (!WriteSpreadsheet(path, format, ViSheets(voltage_data, current_data), &error)) {
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"),
                                    QStringLiteral("文件保存失败: %1").arg(error), this);
        return;
    }
    emit signal(QStringLiteral("数据已保存: %1").arg(QFileInfo(path).fileName()));
}

void VIsensor::Adjust()
{
    // The adjust button is enabled only while a run is open (OpenSet enables it, CloseSet disables
    // it).
    Send("?C \r\n");
}

void VIsensor::PowerAnalyze()
{
    powershow->show();
}

void VIsensor::SetCurrent(const WatchValues &currents, const WatchChecks &new_checks)
{
    // The states are carried over from the old list before it is replaced, since CarryStates needs
    // both lists.
    current_states = CarryStates(current_list, current_states, currents);
    current_list = currents;
    checks = new_checks;
}
