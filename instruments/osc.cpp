/*
 * Builds the ADC page and moves samples from decoded reports into per-channel rings, from which
 * envelopes are kept in step and turned into curves. Start and stop go through StreamPage: OpenADC
 * sends the start with the chosen mask, OpenSet adopts that mask once the adapter accepts, and
 * CloseSet draws what is left. Decode appends the samples and tells the tools how many each
 * channel got. DrawCurves then feeds only those new values to the envelopes. The cursor and the
 * export read what tools->shown gives, live or triggered.
 */
#include "instruments/osc.h"

#include "instruments/captureactions.h"
#include "instruments/osctools.h"
#include "instruments/readouttable.h"
#include "instruments/triggerbar.h"
#include "support/prompts.h"
#include "support/screenunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The link module this file talks to.
constexpr ModuleHandle step_osc{"osc"};

namespace {
// The voltage range that RenewInit and ShowData60 give the y axis.
constexpr double ViewLow = -1.0;
constexpr double ViewHigh = 7.0;

const StreamPage::Kind oscKind{step_osc, StreamCloseLines[0], "ADC波形显示模块已打开", "ADC波形显示模块已关闭"};
} // namespace

const QColor OSC::channelColours[OscChannels] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(255, 0, 255),
                                                 QColor(85, 0, 127)};

// addEvents must follow init_ui, since it connects the buttons, box and plot that init_ui creates.
OSC::OSC(QWidget *parent) : StreamPage(oscKind, parent)
{
    init_ui();
    addEvents();
    init_states();
    AddCaptureActions(*this);
}

void OSC::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto *layout = new QVBoxLayout(this);

    auto *plot_group = new QGroupBox(QStringLiteral("绘图"), this);
    auto *plot_layout = new QVBoxLayout(plot_group);
    plot = new Plot(plot_group);
    plot->setAxisLabels(QStringLiteral("time:s"), QStringLiteral("V"));
    plot->setMouseAxes(Qt::Horizontal | Qt::Vertical);
    for (int k = 0; k < OscChannels; ++k) {
        curves[size_t(k)] = plot->addCurve(channelColours[k]);
        // Each marker is tied to its channel's curve and shows on that curve's points.
        markers[size_t(k)] = plot->addMarker(curves[size_t(k)], channelColours[k]);
    }
    plot_layout->addWidget(plot);
    // tools must exist before its table and bar are placed below and before ClearGraphic calls
    // tools->cleared().
    tools = new OscTools(*this);
    plot_layout->addWidget(tools->table);
    layout->addWidget(plot_group, 1);

    channel_group = new QGroupBox(QStringLiteral("通道选择"), this);
    auto *channel_layout = new QHBoxLayout(channel_group);
    for (int k = 0; k < OscChannels; ++k) {
        QCheckBox *box = new QCheckBox(QStringLiteral("通道%1").arg(k), channel_group);
        box->setStyleSheet(QStringLiteral("color: %1;").arg(channelColours[k].name()));
        channel_boxes[size_t(k)] = box;
        channel_layout->addWidget(box);
    }
    layout->addWidget(channel_group);

    auto *operation = new QGroupBox(QStringLiteral("操作"), this);
    auto *row = new QHBoxLayout(operation);
    const int width = ControlWidth();
    button1 = new QPushButton(QStringLiteral("开始"), operation);
    button2 = new QPushButton(QStringLiteral("清空图像"), operation);
    button3 = new QPushButton(QStringLiteral("显示光标"), operation);
    button4 = new QPushButton(QStringLiteral("初始状态"), operation);
    button5 = new QPushButton(QStringLiteral("背景颜色"), operation);
    for (QPushButton *button : {button1, button2, button3, button4, button5}) {
        button->setFixedWidth(width);
        row->addWidget(button);
    }
    auto *duration = new QLabel(QStringLiteral("显示时长"), operation);
    duration->setAlignment(Qt::AlignCenter);
    row->addWidget(duration);
    time_box = new QComboBox(operation);
    time_box->addItems({QStringLiteral("5s"), QStringLiteral("10s"), QStringLiteral("20s"), QStringLiteral("60s")});
    // Index 2 is "20s", matching the initial time_length of 20.
    time_box->setCurrentIndex(2);
    time_box->setFixedWidth(width);
    row->addWidget(time_box);
    tools->table->button->setFixedWidth(width);
    row->addWidget(tools->table->button);
    row->addStretch();
    layout->addWidget(operation);
    layout->addWidget(tools->bar);

    // Starts with empty curves and the view 0 … 20 s by -1 … 7 V.
    ClearGraphic();
    RenewInit();
}

void OSC::addEvents()
{
    connect(button1, &QPushButton::clicked, this, &OSC::OpenADC);
    connect(button2, &QPushButton::clicked, this, &OSC::ClearGraphic);
    connect(button3, &QPushButton::clicked, this, &OSC::ShowCursor);
    connect(button4, &QPushButton::clicked, this, &OSC::RenewInit);
    connect(button5, &QPushButton::clicked, this, &OSC::ChangeBackground);
    connect(time_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &OSC::ShowData60);
    connect(plot, &Plot::mouseMoved, this, &OSC::mouseMoved1);
    // A page shown again draws what changed while it was hidden (see curves_pending in
    // DrawCurves).
    connect(plot, &Plot::shown, this, [this] {
        if (curves_pending)
            DrawCurves({});
    });
}

void OSC::OpenADC()
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    // The button's text decides: while it reads 停止, a click stops the running stream.
    if (button1->text() == QStringLiteral("停止")) {
        StopStream();
        return;
    }
    if (!link->HasOpenModule())
        return;
    // Example: channels 0 and 2 checked give mask 5 and the command "?M OSC CHANNEL5 \r\n".
    int mask = 0;
    for (int k = 0; k < OscChannels; ++k) {
        if (channel_boxes[size_t(k)]->isChecked())
            mask |= 1 << k;
    }
    if (mask == 0) {
        link->MessageBoxShow(QStringLiteral("请至少选择一个通道!"), RcvData::Information);
        return;
    }
    // The mask waits in start_channel until OpenSet, so a start that is not taken leaves
    // my_channel, and the capture on screen, as they were.
    start_channel = mask;
    StartStream("?M OSC CHANNEL" + QByteArray::number(mask) + " \r\n");
}

void OSC::OpenSet()
{
    // The adapter took the start: from now on the capture is of the channels it was asked for.
    my_channel = start_channel;
    // The number of set bits, e.g. 2 for mask 5; OscPayload cuts each report to groups of 2 × this
    // many bytes.
    channel_counter = ChannelCount(my_channel);
    StreamPage::OpenSet();
    button3->setEnabled(false);
    button3->setText(QStringLiteral("显示光标"));
    for (Plot::Marker &marker : markers)
        marker.hide();
    ClearGraphic();
    RenewInit();
}

void OSC::CloseSet()
{
    StreamPage::CloseSet();
    DrawCurves({}); // the samples of the last, incomplete column
    button3->setEnabled(true);
    button3->setText(QStringLiteral("显示光标"));
    for (Plot::Marker &marker : markers)
        marker.hide();
    plot->requestReplot();
}

void OSC::Decode(const QList<Report> &reports)
{
    // How many values each ring got in this pass, so DrawCurves can add just those to the
    // envelopes.
    std::array<int, OscChannels> appended{};
    for (const Report &report : reports) {
        const QByteArray payload = OscPayload(report, channel_counter);
        const auto *bytes = reinterpret_cast<const quint8 *>(payload.constData());
        int at = 0;
        // Samples are interleaved in ascending channel order, two bytes each: with mask 5, every
        // 4-byte group holds channel 0, then channel 2. The payload was cut to whole groups, so a
        // group never runs past the end.
        while (at < payload.size()) {
            for (int k = 0; k < OscChannels; ++k) {
                if (my_channel & (1 << k)) {
                    my_list[size_t(k)].append(SampleVolts(bytes[at], bytes[at + 1]));
                    ++appended[size_t(k)];
                    at += 2;
                }
            }
        }
    }
    // The tools see the new samples first; DrawCurves then asks tools->drawFrozen() whether the
    // live windows are drawn at all.
    tools->captured(appended);
    DrawCurves(appended);
}

void OSC::DrawCurves(const std::array<int, OscChannels> &appended)
{
    // The block for a window of 1000 × time_length samples; a block other than the envelope's
    // forces a rebuild below.
    const int block = plot->columnBlock(1000 * time_length);
    bool moved = false;
    for (int k = 0; k < OscChannels; ++k) {
        if (!(my_channel & (1 << k)))
            continue;
        const SampleRing &ring = my_list[size_t(k)];
        Plot::Envelope &envelope = envelopes[size_t(k)];
        const int added = appended[size_t(k)];
        const qint64 blocks_before = envelope.blocks();
        // A rebuild replays the whole ring after a clear, after a block change, or when this pass
        // added at least as many values as the ring holds, as a full ring overwritten entirely
        // does.
        if (!envelope_synced[size_t(k)] || envelope.block() != block || added >= ring.size()) {
            envelope.reset(block, OscBufferLength);
            for (int i = 0; i < ring.size(); ++i)
                envelope.append(ring.at(i));
            envelope_synced[size_t(k)] = true;
            moved = true;
        } else {
            // Otherwise only the newest `added` values of the ring are appended.
            for (int i = ring.size() - added; i < ring.size(); ++i)
                envelope.append(ring.at(i));
        }
        // A change in the envelope's block count means at least one more pixel column is complete.
        moved = moved || envelope.blocks() != blocks_before;
    }
    // While a triggered window is drawn, the envelopes stay current but the curves are left alone.
    if (tools->drawFrozen())
        return;
    // Nothing is drawn for a hidden page, nor, while the stream runs, as long as no pixel
    // column is complete since the last drawing: the newest samples show with the next column.
    const bool streaming = time_paint->isActive();
    if ((streaming && !moved && !curves_pending) || !plot->isVisible()) {
        // pending stays set until a draw takes place: hidden-page changes and any pass of a
        // stopped, hidden page wait for Plot::shown.
        curves_pending = curves_pending || moved || !streaming;
        return;
    }
    curves_pending = false;
    QVector<double> keys;
    QVector<double> values;
    for (int k = 0; k < OscChannels; ++k) {
        if (!(my_channel & (1 << k)))
            continue;
        const SampleRing &ring = my_list[size_t(k)];
        const int m = windowLength(k);
        // An empty ring gives no window, and its curve keeps the points it had.
        if (m == 0)
            continue;
        // The window is read through windowAt, which indexes the newest m values of the ring.
        envelopes[size_t(k)].window(m, OscAxisSpacing, [&ring, m](int i) { return ring.windowAt(m, i); }, &keys,
                                    &values);
        curves[size_t(k)].setPoints(keys, values);
    }
    plot->requestCurvesReplot();
}

int OSC::windowLength(int k) const
{
    // At 20 s, a ring of 30,000 values gives 20,000, and one of 5,000 gives 5,000.
    return std::min(my_list[size_t(k)].size(), 1000 * time_length);
}

std::array<const SampleRing *, OscChannels> OSC::buffers() const
{
    return {&tools->shown(0), &tools->shown(1), &tools->shown(2), &tools->shown(3)};
}

std::array<int, OscChannels> OSC::windows() const
{
    return {tools->shownLength(0), tools->shownLength(1), tools->shownLength(2), tools->shownLength(3)};
}

void OSC::ClearGraphic()
{
    for (int k = 0; k < OscChannels; ++k) {
        my_list[size_t(k)].clear();
        curves[size_t(k)].setPoints({0.0}, {0.0});
        // The next draw rebuilds this envelope from the emptied ring.
        envelope_synced[size_t(k)] = false;
    }
    tools->cleared();
    plot->requestReplot();
}

void OSC::ShowCursor()
{
    // Showing only changes the text; markers appear with the next mouse move.
    if (button3->text() == QStringLiteral("显示光标")) {
        button3->setText(QStringLiteral("隐藏光标"));
        return;
    }
    button3->setText(QStringLiteral("显示光标"));
    for (Plot::Marker &marker : markers)
        marker.hide();
    plot->requestReplot();
}

void OSC::mouseMoved1(const QPointF &scene)
{
    if (button3->text() != QStringLiteral("隐藏光标"))
        return;
    // Leaving the plot area hides every marker.
    if (!plot->sceneRect().contains(scene)) {
        for (Plot::Marker &marker : markers)
            marker.hide();
        plot->requestReplot();
        return;
    }
    const std::array<int, OscChannels> window = windows();
    // With every window empty there is nothing to pick, and the markers stay as they are.
    if (std::all_of(window.begin(), window.end(), [](int m) { return m == 0; }))
        return;
    for (Plot::Marker &marker : markers)
        marker.hide();
    const QPointF at = plot->toData(scene);
    // Only the channel PickCursor chooses, the one whose value at x is nearest to y, gets a
    // marker.
    const CursorPick pick = PickCursor(buffers(), window, at.x(), at.y());
    if (pick.channel >= 0)
        markers[size_t(pick.channel)].show(pick.fraction, pick.text());
    plot->requestReplot();
}

void OSC::RenewInit()
{
    plot->setRanges(0, time_length, ViewLow, ViewHigh);
}

void OSC::ChangeBackground()
{
    const QColor colour = Prompts::instance().color(plot->background(), this, QStringLiteral("背景颜色"));
    // An invalid colour leaves the background as it is.
    if (colour.isValid())
        plot->setBackground(colour);
}

void OSC::ShowData60(int index)
{
    QString text = time_box->itemText(index);
    // "60s" loses its unit and gives time_length 60, a window of 60,000 samples.
    text.chop(1);
    time_length = text.toInt();
    plot->setRanges(0, time_length, ViewLow, ViewHigh);
    // The tools learn the new duration before the curves are redrawn for it.
    tools->durationChanged();
    // The curves on screen take the new window at once, also on a stopped acquisition, so
    // that the cursor reads what is drawn.
    DrawCurves({});
}
