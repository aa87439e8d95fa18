/*
 * The 逻辑笔 stream page: it builds the plot, channel boxes and operation buttons, starts and stops
 * the adapter's logic stream, feeds decoded records through LogicSweep into the plot curves, and
 * runs the two-click A/B time measurement. The mask of checked channels waits in
 * start_logicchannel until OpenSet, called once the adapter took the start, copies it to
 * my_logicchannel and resets the sweep; Decode always uses my_logicchannel. Decode hands the
 * sweep's points to the sink that tools->watch returns for the curves. Between the two measurement
 * clicks, clicked_count, pre_curve, the pre_* values and my_firststr hold the first point.
 */
#include "instruments/logic.h"

#include "instruments/captureactions.h"
#include "instruments/logictools.h"
#include "instruments/readouttable.h"
#include "instruments/triggerbar.h"
#include "support/prompts.h"
#include "support/screenunit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The link module this file talks to.
constexpr ModuleHandle step_logic{"logic"};

namespace {
const StreamPage::Kind logicKind{step_logic, StreamCloseLines[1], "逻辑笔模块已打开", "逻辑笔模块已关闭"};

// The sweep's points go straight into the traces of the plot.
class CurveTraces : public LogicTraces
{
public:
    // Holds a reference to the page's curves; Decode builds one on the stack for each call, so it
    // never outlives them.
    explicit CurveTraces(std::array<Plot::Curve, LogicChannels> &curves) : curves(curves) {}
    void clearAll() override
    {
        for (Plot::Curve &curve : curves)
            curve.clear();
    }
    void append(int channel, double x, double y) override { curves[size_t(channel)].append(x, y); }

private:
    std::array<Plot::Curve, LogicChannels> &curves;
};
} // namespace

// Channels 4 to 7 reuse the colours of channels 0 to 3.
const QColor LOGIC::channelColours[LogicChannels] = {QColor(0, 0, 255),   QColor(255, 0, 0), QColor(255, 0, 255),
                                                     QColor(85, 0, 127),  QColor(0, 0, 255), QColor(255, 0, 0),
                                                     QColor(255, 0, 255), QColor(85, 0, 127)};

LOGIC::LOGIC(QWidget *parent) : StreamPage(logicKind, parent)
{
    init_ui();
    addEvents();
    init_states();
    AddCaptureActions(*this);
}

void LOGIC::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto *layout = new QVBoxLayout(this);

    auto *plot_group = new QGroupBox(QStringLiteral("绘图"), this);
    auto *plot_layout = new QVBoxLayout(plot_group);
    plot = new Plot(plot_group);
    plot->reserveLabel();
    plot->setGrid(true);
    plot->setMouseAxes(Qt::Horizontal);
    for (int j = 0; j < LogicChannels; ++j)
        traces[size_t(j)] = plot->addCurve(channelColours[j]);
    marker_curve = plot->addCurve(QColor(Qt::black), Plot::Circle);
    plot_layout->addWidget(plot);
    tools = new LogicTools(*this);
    plot_layout->addWidget(tools->table);
    layout->addWidget(plot_group, 1);

    channel_group = new QGroupBox(QStringLiteral("通道选择"), this);
    auto *channel_layout = new QHBoxLayout(channel_group);
    for (int j = 0; j < LogicChannels; ++j) {
        // LabelNumber skips 4, so the boxes read 通道0 to 通道3, then 通道5 to 通道8.
        auto *box = new QCheckBox(QStringLiteral("通道%1").arg(LabelNumber(j)), channel_group);
        box->setStyleSheet(QStringLiteral("color: %1;").arg(channelColours[j].name()));
        channel_boxes[size_t(j)] = box;
        channel_layout->addWidget(box);
    }
    layout->addWidget(channel_group);

    auto *operation = new QGroupBox(QStringLiteral("操作"), this);
    auto *row = new QHBoxLayout(operation);
    button1 = new QPushButton(QStringLiteral("开始"), operation);
    button2 = new QPushButton(QStringLiteral("清空图像"), operation);
    button3 = new QPushButton(QStringLiteral("测量相对值"), operation);
    button4 = new QPushButton(QStringLiteral("初始状态"), operation);
    button5 = new QPushButton(QStringLiteral("背景颜色"), operation);
    // The readout table's own button joins this row, so all six buttons share ControlWidth.
    for (QPushButton *button : {button1, button2, button3, button4, button5, tools->table->button}) {
        button->setFixedWidth(ControlWidth());
        row->addWidget(button);
    }
    row->addStretch();
    layout->addWidget(operation);
    layout->addWidget(tools->bar);

    RenewInit();
}

void LOGIC::addEvents()
{
    connect(button1, &QPushButton::clicked, this, &LOGIC::OpenLOGIC);
    connect(button2, &QPushButton::clicked, this, &LOGIC::ClearGraphic);
    connect(button3, &QPushButton::clicked, this, &LOGIC::MeasureValue);
    // Both slots run on one click, MeasureValue first because it was connected first.
    connect(button3, &QPushButton::clicked, tools->table, &ReadoutTable::schedule); // the A/B markers
    connect(button4, &QPushButton::clicked, this, &LOGIC::RenewInit);
    connect(button5, &QPushButton::clicked, this, &LOGIC::ChangeBackground);
    connect(plot, &Plot::mouseClicked, this, &LOGIC::mouseClicked);
}

void LOGIC::OpenLOGIC()
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    // A button reading 停止 means a stream is running, so this click only stops it.
    if (button1->text() == QStringLiteral("停止")) {
        StopStream();
        return;
    }
    if (!link->HasOpenModule())
        return;
    int mask = 0;
    for (int j = 0; j < LogicChannels; ++j) {
        if (channel_boxes[size_t(j)]->isChecked())
            mask |= logicchannalsum[j];
    }
    if (mask == 0) {
        link->MessageBoxShow(QStringLiteral("请至少选择一个通道"), RcvData::Information);
        return;
    }
    // Kept apart from my_logicchannel so that data still arriving before the reply decodes with
    // the old mask.
    start_logicchannel = mask;
    StartStream("?M LOGIC CHANNEL" + QByteArray::number(mask) + " \r\n");
}

void LOGIC::OpenSet()
{
    // The adapter took the start: from now on the capture is of the channels it was asked for.
    my_logicchannel = start_logicchannel;
    // The sweep and the first measurement point are reset before the base class and the clear, so
    // the new capture starts at x = 0 with no half-made measurement.
    sweep.reset();
    pre_xAxisValue = 0.0;
    pre_yAxisValue = 0.0;
    my_firststr.clear();
    StreamPage::OpenSet();
    ClearGraphic();
    RenewInit();
}

void LOGIC::Decode(const QList<Report> &reports)
{
    CurveTraces curves(traces);
    LogicTraces &sink = tools->watch(curves);
    // Records are fed in arrival order across all reports, since each step of the sweep depends on
    // the previous stamp.
    for (const Report &report : reports) {
        for (const LogicRecord &record : LogicRecords(report))
            sweep.feed(record, my_logicchannel, sink);
    }
    // One replot after all reports, not one per record.
    tools->captured();
    plot->requestCurvesReplot();
}

void LOGIC::ClearGraphic()
{
    plot->setLabel(QString());
    // Only the position goes back to 0; the sweep keeps its last stamp and levels, so the next
    // record continues from them, drawn from x = 0.
    sweep.sumpointnow = 0;
    for (Plot::Curve &trace : traces)
        trace.clear();
    marker_curve.clear();
    clicked_count = 0;
    tools->restart();
    plot->requestReplot();
}

void LOGIC::MeasureValue()
{
    // Turning measurement on only changes the button; the label and markers are cleared when it is
    // turned off.
    if (button3->text() == QStringLiteral("测量相对值")) {
        button3->setText(QStringLiteral("隐藏相对值"));
        return;
    }
    button3->setText(QStringLiteral("测量相对值"));
    plot->setLabel(QString());
    marker_curve.clear();
    clicked_count = 0;
    plot->requestReplot();
}

bool LOGIC::GetRealPos(double x, double y, int channel, int *found_channel, QPointF *point) const
{
    if (channel < 0)
        channel = NearestChannel(my_logicchannel, y);
    if (channel < 0)
        return false;
    // The nearest point is searched on the trace that tools->shown gives for the channel, by x
    // alone.
    const Plot::Curve &trace = tools->shown(channel);
    const int index = NearestPoint(trace.size(), x, [&trace](int i) { return trace.keyAt(i); });
    if (index < 0)
        return false;
    *found_channel = channel;
    *point = QPointF(trace.keyAt(index), trace.valueAt(index));
    return true;
}

void LOGIC::mouseClicked(Qt::MouseButton button, const QPointF &scene)
{
    // Clicks count only in measuring mode, with the left button, inside the plot's scene
    // rectangle.
    if (button3->text() != QStringLiteral("隐藏相对值") || button != Qt::LeftButton ||
        !plot->sceneRect().contains(scene))
        return;
    const QPointF at = plot->toData(scene);
    int channel = -1;
    QPointF point;
    if (clicked_count == 0) {
        if (!GetRealPos(at.x(), at.y(), -1, &channel, &point))
            return;
        my_firststr = FirstPointText(point.x());
        plot->setLabel(my_firststr);
        // The channel is kept so the second click searches the same trace.
        marker_curve.setPoints({point.x()}, {point.y()});
        pre_curve = channel;
        pre_xAxisValue = point.x();
        pre_yAxisValue = point.y();
        clicked_count = 1;
    } else {
        if (!GetRealPos(at.x(), at.y(), pre_curve, &channel, &point))
            return;
        plot->setLabel(SecondPointText(my_firststr, pre_xAxisValue, point.x()));
        // The B marker is drawn at A's height so both markers sit on one line; the label gives the
        // absolute time between them.
        marker_curve.setPoints({pre_xAxisValue, point.x()}, {pre_yAxisValue, pre_yAxisValue});
        clicked_count = 0;
        my_firststr.clear();
    }
    plot->requestReplot();
}

void LOGIC::RenewInit()
{
    // Five units of x and eight rows of y, one row per channel.
    plot->setRanges(0, 5, 0, 8);
}

void LOGIC::ChangeBackground()
{
    const QColor colour = Prompts::instance().color(plot->background(), this, QStringLiteral("背景颜色"));
    // An invalid colour leaves the background as it is.
    if (colour.isValid())
        plot->setBackground(colour);
}
