#pragma once
// The 功耗监视 page: the adapter's voltage and current sensor at 1000 samples per second, drawn
// on two linked plots over the newest 5, 10, 20 or 120 seconds, with one-second averages, the
// energy since the start and the current watch list of its 能耗分析 window; on a stopped run,
// a cursor read-out, a two-point measurement and the export of the samples as a spreadsheet.

#include "instruments/currentanalyze.h"
#include "instruments/visensordata.h"
#include "pages/modulepage.h"
#include "support/plot.h"

#include <QDateTime>
#include <QList>
#include <QPointF>

#include <vector>

class QComboBox;
class QPushButton;
class QTimer;

class VIsensor : public ModulePage
{
    Q_OBJECT
public:
    explicit VIsensor(QWidget *parent = nullptr);

    static constexpr int PaintInterval = 40;    // ms between paint passes while data arrive
    static constexpr int AverageInterval = 500; // ms between the average read-outs

    void start_init() override;
    void init_states() override;
    void RememberSettings() override; // instrumentsettings.cpp
    void OpenSet() override;
    void CloseSet() override;
    void CloseRunning() override;
    // Leaving the page closes the energy analysis window.
    void CloseUI() override;

    void OpenVIsensor();
    void PaintData();
    void ShowAverage();
    void ClearGraphic();
    void ShowCursor();
    void mouseMoved1(const QPointF &scene);
    void mouseMoved2(const QPointF &scene);
    void MeasureValue();
    void mouseClicked1(Qt::MouseButton button, const QPointF &scene);
    void mouseClicked2(Qt::MouseButton button, const QPointF &scene);
    void myPlot1(const QVector<double> &keys, const QVector<double> &values);
    void myPlot2(const QVector<double> &keys, const QVector<double> &values);
    void ShowData120(int index);
    void RenewInit();
    void ChangeBackground();
    void SaveData();
    void Adjust();
    void PowerAnalyze();
    void SetCurrent(const WatchValues &currents, const WatchChecks &checks);

    // The display window: the newest min(n, 1000 × time_length) samples.
    int windowLength() const;

    const int my_speed = 1000;
    ViRing voltage_data{1000.0}; // volts, kept as mV
    ViRing current_data{10.0};   // µA, kept as tenths of a µA
    QList<Report> visensor_frames;
    std::vector<double> hor_axis;
    int time_length = 20;
    double totalpower = 0.0; // µWs since the start
    QDateTime timestart;
    int is_open = 0;
    int is_paint_over = 0;

    int clicked_count1 = 0;
    int clicked_count2 = 0;
    QPointF pre_point1;
    QPointF pre_point2;

    WatchValues current_list{};
    WatchStates current_states{};
    WatchChecks checks{};
    WatchLog log;

    CurrentAnalyze *powershow = nullptr;

    Plot *plot1 = nullptr; // voltage
    Plot *plot2 = nullptr; // current
    Plot::Curve curve1, curve2;
    Plot::Envelope envelope1, envelope2; // what the curves are drawn from: voltage, current
    Plot::Curve mark_curve1, mark_curve2;
    Plot::Marker marker1, marker2;

    QPushButton *right_button1 = nullptr;     // "开始" / "停止"
    QPushButton *clear_button = nullptr;      // "清空图像"
    QPushButton *cursor_button = nullptr;     // "显示光标" / "隐藏光标"
    QPushButton *measure_button = nullptr;    // "测量相对值" / "隐藏相对值"
    QPushButton *background_button = nullptr; // "背景颜色"
    QPushButton *initial_button = nullptr;    // "初始状态"
    QPushButton *save_button = nullptr;       // "保存数据"
    QPushButton *adjust_button = nullptr;     // "校准"
    QPushButton *analyze_button = nullptr;    // "能耗分析"
    QComboBox *time_box = nullptr;
    QTimer *time_paint = nullptr;
    QTimer *time_average = nullptr;

public slots:
    void DealData(const Report &report) override;

private:
    void init_ui();
    void addEvents();
    // A start or stop that timed out or was refused: the stream is told to stop and no reply is
    // taken until the "!V" of a version request sent behind the stop, as on the other stream
    // pages (StreamPage::Resettle).
    void Resettle();
    // Brings both curves up to the window: the samples appended since the last pass go into
    // the envelopes, and each curve gets the envelope of the window (at most two points a
    // pixel column, whatever the display duration).
    void DrawCurves(int appended);
    void ResetMeasure();
    void Evaluate();
    void ReportLogFailure();
    void CursorMove(bool voltage, const QPointF &scene);

    // The texts of each plot's point A, and the sample it stands on (for the charge from A).
    QString a_text1, a_text2;
    int a_index2 = 0;

    bool settling = false;         // the version request after a failure is awaited
    bool envelopes_synced = false; // false after a clear: rebuilt from the buffers
    bool curves_pending = false;   // changes not drawn while the page was hidden
};
