#pragma once
// The 逻辑笔 page: up to eight digital inputs drawn as stacked square waves over sweeps of
// 5 seconds at 1 µs resolution, a two-click time measurement, and the traces saved, opened
// again and exported as VCD files (captureactions.h).

#include "instruments/logicdata.h"
#include "instruments/streampage.h"
#include "support/plot.h"

#include <array>

class QCheckBox;
class LogicTools;

class LOGIC : public StreamPage
{
    Q_OBJECT
public:
    explicit LOGIC(QWidget *parent = nullptr);

    static const QColor channelColours[LogicChannels];
    static constexpr int logicchannalsum[LogicChannels] = {1, 2, 4, 8, 16, 32, 64, 128};

    void OpenSet() override;
    void RememberSettings() override; // instrumentsettings.cpp

    void OpenLOGIC();
    void ClearGraphic();
    void MeasureValue();
    void mouseClicked(Qt::MouseButton button, const QPointF &scene);
    // The trace point nearest to (x, y): on `channel`, or on the selected channel nearest to y
    // when it is -1. False when that trace holds no point.
    bool GetRealPos(double x, double y, int channel, int *found_channel, QPointF *point) const;
    void RenewInit();
    void ChangeBackground();

    int my_logicchannel = 0;    // the channels of the capture on screen
    int start_logicchannel = 0; // the channels of the start awaiting its reply
    LogicSweep sweep; // pre_axialx, mycounter, sumpointnow, initstatesum

    int clicked_count = 0;
    int pre_curve = 0;
    double pre_xAxisValue = 0.0;
    double pre_yAxisValue = 0.0;
    QString my_firststr;

    Plot *plot = nullptr;
    std::array<Plot::Curve, LogicChannels> traces; // axialxsum, axialysum of the current sweep
    Plot::Curve marker_curve;
    std::array<QCheckBox *, LogicChannels> channel_boxes{};
    QPushButton *button2 = nullptr; // "清空图像"
    QPushButton *button3 = nullptr; // "测量相对值" / "隐藏相对值"
    QPushButton *button4 = nullptr; // "初始状态"
    QPushButton *button5 = nullptr; // "背景颜色"
    LogicTools *tools = nullptr;    // readouts and trigger

protected:
    void Toggle() override { OpenLOGIC(); }
    void Decode(const QList<Report> &reports) override;

private:
    void init_ui();
    void addEvents();
};
