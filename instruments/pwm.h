#pragma once
// The PWM page: three outputs of the adapter, each with polarity, centre-aligned mode,
// frequency (Hz, kHz or MHz) and duty cycle, opened and closed by its button and updated live
// while it runs, and a synchronisation of the running outputs.

#include "pages/modulepage.h"

#include <array>
#include <deque>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSlider;
class QTimer;

constexpr int PwmChannels = 3;

// A frequency unit: its spin box and slider ranges and how a slider position is sent.
struct PwmUnit {
    const char *name;
    double spin_min, spin_max, spin_step;
    int slider_min, slider_max, page_step;
};
extern const std::array<PwmUnit, 3> pwmUnits; // "Hz", "KHz", "MHz"

// The value after "FREQ" for slider position p in unit `unit` (index into pwmUnits).
QString PwmFrequency(int p, int unit);
// The value after "DUTY" for duty slider position q (hundredths of a percent): two decimals.
QString PwmDuty(int q);
// "?M PWM<n> FREQ… DUTY… POLA<L|H> CAMS<EN|DIS> \r\n".
QByteArray PwmOpenCommand(int channel, const QString &frequency, const QString &duty, bool high, bool centre);
// "?M PWM<n> CLOSE \r\n".
QByteArray PwmCloseCommand(int channel);

class PWM : public ModulePage
{
    Q_OBJECT
public:
    explicit PWM(QWidget *parent = nullptr);

    // Pending states of a channel.
    enum { Closing = 0, Opening = 1, Idle = 2 };

    struct Channel {
        QPushButton *button = nullptr;
        QComboBox *level = nullptr; // polarity
        QCheckBox *centre = nullptr;
        QSlider *frequ_slider = nullptr;
        QDoubleSpinBox *frequ_spin = nullptr;
        QComboBox *unit = nullptr;
        QSlider *duty_slider = nullptr;
        QDoubleSpinBox *duty_spin = nullptr;
        QTimer *select_frequ = nullptr; // live update
        int open = Idle;                // channel0_open … channel2_open
        QString prefrequ = QStringLiteral("1.0");
        QString preduty = QStringLiteral("0.00");
    };
    std::array<Channel, PwmChannels> channels;
    QPushButton *sync_button = nullptr;
    int synchronous = 2;

    // A press of a channel's button (0 to 2) or of "同步".
    static constexpr int SyncPress = PwmChannels;
    // The presses made while a command awaited its reply, in order. The adapter answers one command
    // after the other, so each goes out once the reply before it is in: every reply and every
    // refusal then belongs to the one command on its way, the only one with a pending state.
    std::deque<int> waiting;

    static constexpr int interval = 100; // ms between live updates

    void start_init() override;
    void init_states() override;
    void RememberSettings() override; // instrumentsettings.cpp
    void CloseRunning() override;

    using ModulePage::CloseSet;
    using ModulePage::OpenSet;
    void OpenChannel(int n);
    void SynchronousData();
    void select_FreQu(int n);
    void UnitChanged(int n);
    void OpenSet(int n);
    void CloseSet(int n);

    bool running(int n) const;
    // The channel's frequency and duty values as the open command sends them.
    QString frequency(int n) const;
    QString duty(int n) const;

public slots:
    void DealData(const Report &report) override;

private:
    void init_ui();
    void SetUnit(int n, int unit);
    // A reply that never came or an error keyword: the channels whose open or close was pending
    // show idle, the others keep what they show.
    void Fail();
    // The "!M" of the command on its way: its channel shows what it asked for.
    void Confirm();
    void UpdateSync();
    // Whether the press's command is on its way or waits: a second press adds nothing.
    bool Pending(int press) const;
    void Press(int press);
    void SendPress(int press);
    void SendWaiting();
};
