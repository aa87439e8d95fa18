#pragma once
// The DAC信号发生器 page: the adapter's two DAC outputs, SIGNAL0 (left panel "通道1") and SIGNAL1
// (right panel "通道2"), each a sine, a square wave or a DC level. A running DC level follows its
// amplitude box: a 100 ms timer per panel sends each new value.

#include "pages/modulepage.h"

#include <array>
#include <deque>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace generator {
enum Mode { Sine, Square, DC };

// The amplitude of a start command: the shortest decimal of the value, with at least one decimal
// (3.3 → "3.3", 5 → "5.0", 0.25 → "0.25").
QString StartAmplitude(double volts);
// The amplitude of a DC update: exactly two decimals (3.3 → "3.30").
QString UpdateAmplitude(double volts);
// "?M SIGNAL<channel> …" for starting an output; `value` is the phase (sine) or duty (square).
QByteArray StartCommand(int channel, Mode mode, int frequency, int value, double volts);
QByteArray StopCommand(int channel, Mode mode);
QByteArray DcCommand(int channel, const QString &amplitude);
} // namespace generator

class SignalGenerator : public ModulePage
{
    Q_OBJECT
public:
    explicit SignalGenerator(QWidget *parent = nullptr);

    // The controls of one channel panel.
    struct Panel {
        QGroupBox *group = nullptr;
        QSpinBox *frequency = nullptr;
        QSpinBox *phase = nullptr; // phase (sine) or duty cycle (square)
        QDoubleSpinBox *amplitude = nullptr;
        QComboBox *mode = nullptr;
        QPushButton *button = nullptr;
        QLabel *picture = nullptr;
        QWidget *slider_area = nullptr;
        QSlider *slider = nullptr;
    };
    std::array<Panel, 2> panels; // left, right

    int is_open = 0;
    int channel_count = 0; // 1 = left, 2 = right, 0 = none
    // The panels whose button was pressed while a command awaited its reply, in order. The adapter
    // answers one command after the other, so each goes out once the reply before it is in: every
    // reply and every refusal then belongs to the one command on its way.
    std::deque<int> waiting;
    QString voltage1, voltage2;
    QTimer *select_voltage1 = nullptr;
    QTimer *select_voltage2 = nullptr;

    static constexpr int UpdateInterval = 100; // ms between DC updates

    void start_init() override;
    void init_states() override;
    void RememberSettings() override; // instrumentsettings.cpp
    void OpenSet() override;
    void CloseSet() override;
    void CloseRunning() override;

    void LeftClicked() { Clicked(1); }
    void RightClicked() { Clicked(2); }
    void LeftChanged(int index) { ModeChanged(1, index); }
    void RightChanged(int index) { ModeChanged(2, index); }
    void SelectVoltage1() { SelectVoltage(1); }
    void SelectVoltage2() { SelectVoltage(2); }
    void SliderChanged1(int position) { SliderChanged(1, position); }
    void SliderChanged2(int position) { SliderChanged(2, position); }
    void VoltageChanged1(double volts) { VoltageChanged(1, volts); }
    void VoltageChanged2(double volts) { VoltageChanged(2, volts); }

public slots:
    void DealData(const Report &report) override;

private:
    void init_ui();
    QGroupBox *makePanel(Panel &panel, const QString &title);
    void addEvents();

    Panel &panel(int number) { return panels[size_t(number - 1)]; }
    QTimer *timer(int number) { return number == 1 ? select_voltage1 : select_voltage2; }
    QString &voltage(int number) { return number == 1 ? voltage1 : voltage2; }

    void Clicked(int number);
    void SendClick(int number);
    void SendWaiting();
    void ModeChanged(int number, int index);
    void SelectVoltage(int number);
    void SliderChanged(int number, int position);
    void VoltageChanged(int number, double volts);
};
