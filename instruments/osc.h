#pragma once
// The ADC波形显示 page: up to four analog channels streamed at 1000 samples per second, drawn
// over the newest 5, 10, 20 or 60 seconds, with a cursor read-out on a stopped acquisition and
// the capture saved, opened again and exported as CSV (captureactions.h).

#include "instruments/oscdata.h"
#include "instruments/streampage.h"
#include "support/plot.h"

#include <array>

class QCheckBox;
class QComboBox;
class OscTools;

class OSC : public StreamPage
{
    Q_OBJECT
public:
    explicit OSC(QWidget *parent = nullptr);

    static const QColor channelColours[OscChannels];

    void OpenSet() override;
    void RememberSettings() override; // instrumentsettings.cpp
    void CloseSet() override;

    void OpenADC();
    void ClearGraphic();
    void ShowCursor();
    void mouseMoved1(const QPointF &scene);
    void RenewInit();
    void ChangeBackground();
    void ShowData60(int index);

    // The display window of channel k: the newest min(n, 1000 × time_length) values.
    int windowLength(int k) const;
    // What is on screen, for the cursor and the export: the live windows or the triggered one.
    std::array<const SampleRing *, OscChannels> buffers() const;
    std::array<int, OscChannels> windows() const;


    int my_channel = 0;      // the channels of the capture on screen
    int channel_counter = 0;
    int start_channel = 0;   // the channels of the start awaiting its reply
    std::array<SampleRing, OscChannels> my_list; // channels 0 … 3
    int time_length = 20;

    Plot *plot = nullptr;
    std::array<Plot::Curve, OscChannels> curves;
    std::array<Plot::Marker, OscChannels> markers;
    std::array<Plot::Envelope, OscChannels> envelopes; // what the curves are drawn from
    std::array<QCheckBox *, OscChannels> channel_boxes{};
    QPushButton *button2 = nullptr; // "清空图像"
    QPushButton *button3 = nullptr; // "显示光标" / "隐藏光标"
    QPushButton *button4 = nullptr; // "初始状态"
    QPushButton *button5 = nullptr; // "背景颜色"
    QComboBox *time_box = nullptr;
    OscTools *tools = nullptr; // readouts and trigger

protected:
    void Toggle() override { OpenADC(); }
    void Decode(const QList<Report> &reports) override;

private:
    friend class OscTools;
    void init_ui();
    void addEvents();
    // Brings each curve of the mask up to its window: the values appended since the last pass
    // go into the channel's envelope, and the curve gets the envelope of its window (at most
    // two points a pixel column, whatever the display duration).
    void DrawCurves(const std::array<int, OscChannels> &appended);
    // False after a clear: the envelope is then rebuilt from the buffer.
    std::array<bool, OscChannels> envelope_synced{};
    bool curves_pending = false; // changes not drawn while the page was hidden
};
