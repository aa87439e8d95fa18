/*
 * Runs the PWM page: three channel groups, each with polarity, centre mode, frequency and duty
 * controls, plus a sync button. Each button press goes through `Press`. When the `step_pwm` flag
 * is 1, a command is still awaiting its reply and the press is queued in `waiting`; otherwise
 * `SendPress` sets the flag and sends. `DealData` settles the reply through `Fail` or `Confirm`,
 * which clear the flag, and then sends the next waiting press. `Channel::open` marks the one
 * pending open or close, while running is read from the button text. A per-channel timer resends
 * changed frequency and duty while the channel runs.
 */
#include "instruments/pwm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

// The link module this file talks to.
constexpr ModuleHandle step_pwm{"pwm"};

// Each row gives the spin box min, max and step, then the slider min, max and page step. The
// slider always holds the spin value × 10.
const std::array<PwmUnit, 3> pwmUnits{{
    {"Hz", 1.0, 1000.0, 1.0, 10, 10000, 10},
    {"KHz", 1.0, 1000.0, 0.1, 10, 10000, 10},
    {"MHz", 1.0, 10.0, 0.1, 10, 100, 1},
}};

namespace {
const char *const levelLetters[2] = {"L", "H"}; // comboBox1level, comboBox3level, comboBox5level
constexpr int DutyMax = 10000;                  // hundredths of a percent
} // namespace

QString PwmFrequency(int p, int unit)
{
    switch (unit) {
    case 0:
        // Hz sends the slider value with one decimal: p 125 gives "12.5". KHz p 125 gives "12500"
        // and MHz p 15 gives "1500000".
        return QStringLiteral("%1.%2").arg(p / 10).arg(p % 10);
    case 1:
        return QString::number(qint64(p) * 100);
    default:
        return QString::number(qint64(p) * 100000);
    }
}

QString PwmDuty(int q)
{
    // The hundredths are zero-padded: q 1234 gives "12.34" and q 5 gives "0.05".
    return QStringLiteral("%1.%2").arg(q / 100).arg(q % 100, 2, 10, QLatin1Char('0'));
}

QByteArray PwmOpenCommand(int channel, const QString &frequency, const QString &duty, bool high, bool centre)
{
    // The multi-argument `arg` fills %2 … %5 in one pass, so a "%" inside a value is not
    // substituted again.
    return QStringLiteral("?M PWM%1 FREQ%2 DUTY%3 POLA%4 CAMS%5 \r\n")
        .arg(channel)
        .arg(frequency, duty, QLatin1String(levelLetters[high ? 1 : 0]),
             centre ? QStringLiteral("EN") : QStringLiteral("DIS"))
        .toLatin1();
}

QByteArray PwmCloseCommand(int channel)
{
    return "?M PWM" + QByteArray::number(channel) + " CLOSE \r\n";
}

PWM::PWM(QWidget *parent) : ModulePage(parent)
{
    // `init_states` needs the widgets, so it runs after `init_ui`. It leaves the buttons disabled
    // until `start_init`.
    init_ui();
    init_states();
}

void PWM::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto *layout = new QVBoxLayout(this);
    for (int n = 0; n < PwmChannels; ++n) {
        Channel &c = channels[size_t(n)];
        auto *group = new QGroupBox(QStringLiteral("通道%1").arg(n), this);
        auto *grid = new QGridLayout(group);

        auto *first = new QHBoxLayout;
        c.button = new QPushButton(QStringLiteral("打开"), group);
        c.level = new QComboBox(group);
        c.level->addItems({QStringLiteral("低电平"), QStringLiteral("高电平")});
        c.centre = new QCheckBox(QStringLiteral("中心对齐模式"), group);
        first->addWidget(c.button);
        first->addWidget(new QLabel(QStringLiteral("波形极性:"), group));
        first->addWidget(c.level);
        first->addWidget(c.centre);
        first->addStretch(1);
        grid->addLayout(first, 0, 0, 1, 4);

        c.frequ_slider = new QSlider(Qt::Horizontal, group);
        c.frequ_spin = new QDoubleSpinBox(group);
        c.frequ_spin->setDecimals(1);
        c.unit = new QComboBox(group);
        for (const PwmUnit &unit : pwmUnits)
            c.unit->addItem(QString::fromLatin1(unit.name));
        grid->addWidget(new QLabel(QStringLiteral("频率:"), group), 1, 0);
        grid->addWidget(c.frequ_slider, 1, 1);
        grid->addWidget(c.frequ_spin, 1, 2);
        grid->addWidget(c.unit, 1, 3);

        c.duty_slider = new QSlider(Qt::Horizontal, group);
        c.duty_slider->setRange(0, DutyMax);
        c.duty_spin = new QDoubleSpinBox(group);
        c.duty_spin->setDecimals(2);
        c.duty_spin->setRange(0.0, 100.0);
        c.duty_spin->setSingleStep(0.01);
        grid->addWidget(new QLabel(QStringLiteral("占空比:"), group), 2, 0);
        grid->addWidget(c.duty_slider, 2, 1);
        grid->addWidget(c.duty_spin, 2, 2);
        grid->addWidget(new QLabel(QStringLiteral("%"), group), 2, 3);
        grid->setColumnStretch(1, 1);
        layout->addWidget(group);

        // The timer is started by `OpenSet` and stopped by `CloseSet`, so live updates run only
        // while the channel shows as open.
        c.select_frequ = new QTimer(this);
        c.select_frequ->setInterval(interval);
        connect(c.select_frequ, &QTimer::timeout, this, [this, n] { select_FreQu(n); });
        connect(c.button, &QPushButton::clicked, this, [this, n] { OpenChannel(n); });
        // Changing the unit resets the frequency to 1.0 in the new unit's ranges.
        connect(c.unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, n] { UnitChanged(n); });
        // A spin box follows its slider, but a slider that already stands where the box says is
        // not written back: the box keeps what is being typed (0.2 on the way to 0.29).
        connect(c.frequ_slider, &QSlider::valueChanged, this, [&c](int p) {
            if (std::lround(c.frequ_spin->value() * 10) != p)
                c.frequ_spin->setValue(p / 10.0);
        });
        connect(c.duty_slider, &QSlider::valueChanged, this, [&c](int q) {
            if (std::lround(c.duty_spin->value() * 100) != q)
                c.duty_spin->setValue(q / 100.0);
        });
        // When the spin box writes the slider, the slider's own handler finds the values equal and
        // does not write back.
        connect(c.frequ_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [&c](double v) { c.frequ_slider->setValue(int(std::lround(v * 10))); });
        connect(c.duty_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [&c](double v) { c.duty_slider->setValue(int(std::lround(v * 100))); });
    }

    auto *sync_group = new QGroupBox(QStringLiteral("同步操作"), this);
    auto *sync_layout = new QHBoxLayout(sync_group);
    sync_button = new QPushButton(QStringLiteral("同步"), sync_group);
    sync_layout->addWidget(sync_button);
    sync_layout->addStretch(1);
    layout->addWidget(sync_group);
    layout->addStretch(1);
    connect(sync_button, &QPushButton::clicked, this, &PWM::SynchronousData);
}

void PWM::start_init()
{
    for (Channel &c : channels)
        c.button->setEnabled(true);
}

void PWM::init_states()
{
    for (int n = 0; n < PwmChannels; ++n) {
        Channel &c = channels[size_t(n)];
        c.select_frequ->stop();
        c.button->setEnabled(false);
        c.button->setText(QStringLiteral("打开"));
        c.level->setEnabled(true);
        c.centre->setEnabled(true);
        c.open = Idle;
        {
            // The signal is blocked so `UnitChanged` does not fire; `SetUnit` is called directly
            // below.
            const QSignalBlocker block(c.unit);
            c.unit->setCurrentIndex(0);
        }
        SetUnit(n, 0);
        // The reset is not the user's choice: the remembered duty stays for the next start.
        const QSignalBlocker block_slider(c.duty_slider);
        const QSignalBlocker block_spin(c.duty_spin);
        c.duty_slider->setValue(0);
        c.duty_spin->setValue(0.0);
    }
    // A `synchronous` value of 2 means no sync command is pending; 1 means one awaits its reply.
    synchronous = 2;
    waiting.clear();
    sync_button->setEnabled(false);
}

void PWM::SetUnit(int n, int unit)
{
    Channel &c = channels[size_t(n)];
    const PwmUnit &u = pwmUnits[size_t(unit)];
    // With both signals blocked, the pair is set consistently by hand: slider 10 matches spin 1.0.
    const QSignalBlocker block_slider(c.frequ_slider);
    const QSignalBlocker block_spin(c.frequ_spin);
    c.frequ_spin->setRange(u.spin_min, u.spin_max);
    c.frequ_spin->setSingleStep(u.spin_step);
    c.frequ_slider->setRange(u.slider_min, u.slider_max);
    c.frequ_slider->setPageStep(u.page_step);
    c.frequ_slider->setValue(10);
    c.frequ_spin->setValue(1.0);
}

void PWM::UnitChanged(int n)
{
    SetUnit(n, channels[size_t(n)].unit->currentIndex());
}

bool PWM::running(int n) const
{
    // The running state lives in the button text, which only `OpenSet` and `CloseSet` change after
    // a confirmed reply.
    return channels[size_t(n)].button->text() == QStringLiteral("关闭");
}

QString PWM::frequency(int n) const
{
    const Channel &c = channels[size_t(n)];
    return PwmFrequency(c.frequ_slider->value(), c.unit->currentIndex());
}

QString PWM::duty(int n) const
{
    return PwmDuty(channels[size_t(n)].duty_slider->value());
}

bool PWM::Pending(int press) const
{
    // A sync press counts as sent while `synchronous` is 1; a channel press counts as sent while
    // its channel has a pending state.
    const bool sent = press == SyncPress ? synchronous == 1 : channels[size_t(press)].open != Idle;
    return sent || std::find(waiting.begin(), waiting.end(), press) != waiting.end();
}

void PWM::Press(int press)
{
    RcvData *link = rcvClass;
    if (!link || Pending(press))
        return;
    // A flag of 1 means a reply is still awaited, so the press waits its turn in order.
    if (link->flag(step_pwm).load() == 1)
        waiting.push_back(press);
    else
        SendPress(press);
}

void PWM::SendPress(int press)
{
    // The flag is set before sending so that `DealData` accepts the reply that follows.
    rcvClass->flag(step_pwm) = 1;
    if (press == SyncPress) {
        synchronous = 1;
        Send("?M PWM0 DYN \r\n");
        return;
    }
    Channel &c = channels[size_t(press)];
    // The press toggles the channel: a running channel gets a close, any other gets an open with
    // its current settings.
    if (!running(press)) {
        c.open = Opening;
        Send(PwmOpenCommand(press, frequency(press), duty(press), c.level->currentIndex() == 1,
                            c.centre->isChecked()));
    } else {
        c.open = Closing;
        Send(PwmCloseCommand(press));
    }
}

void PWM::SendWaiting()
{
    // Without a link the queue is kept as it is.
    if (waiting.empty() || !rcvClass)
        return;
    const int press = waiting.front();
    waiting.pop_front();
    SendPress(press);
}

void PWM::OpenChannel(int n)
{
    Press(n);
}

void PWM::CloseRunning()
{
    // No reply is awaited any more: every channel that runs, or will once the open on its way is
    // done, is closed now, and what still waits is dropped.
    waiting.clear();
    // The channels are collected before any close is sent. A channel that is running and not
    // already closing, or one whose open is pending, is closed. No flag or pending state is set
    // for these sends.
    std::vector<int> close;
    for (int n = 0; n < PwmChannels; ++n) {
        const int open = channels[size_t(n)].open;
        if ((running(n) && open != Closing) || open == Opening)
            close.push_back(n);
    }
    for (int n : close)
        Send(PwmCloseCommand(n));
}

void PWM::SynchronousData()
{
    Press(SyncPress);
}

void PWM::select_FreQu(int n)
{
    RcvData *link = rcvClass;
    // While a reply is awaited a confirmation could not be told from this update's, so the
    // change waits for the next tick.
    if (!link || link->flag(step_pwm).load() == 1)
        return;
    Channel &c = channels[size_t(n)];
    const QString f = frequency(n);
    const QString d = duty(n);
    // Unchanged settings send nothing. Note that the remembered values are updated before the
    // running check.
    if (f == c.prefrequ && d == c.preduty)
        return;
    c.prefrequ = f;
    c.preduty = d;
    if (!running(n))
        return;
    // The reply to this update finds no pending channel in `Confirm` and, unless a sync is
    // pending, only clears the flag.
    link->flag(step_pwm) = 1;
    Send(PwmOpenCommand(n, f, d, c.level->currentIndex() == 1, c.centre->isChecked()));
}

void PWM::UpdateSync()
{
    int count = 0;
    for (int n = 0; n < PwmChannels; ++n)
        count += running(n) ? 1 : 0;
    // Synchronising only makes sense with at least two running outputs.
    sync_button->setEnabled(count >= 2);
}

void PWM::OpenSet(int n)
{
    Channel &c = channels[size_t(n)];
    c.level->setEnabled(false);
    c.centre->setEnabled(false);
    c.button->setText(QStringLiteral("关闭"));
    UpdateSync();
    c.select_frequ->start(interval);
}

void PWM::CloseSet(int n)
{
    Channel &c = channels[size_t(n)];
    c.level->setEnabled(true);
    c.centre->setEnabled(true);
    c.button->setText(QStringLiteral("打开"));
    UpdateSync();
    c.select_frequ->stop();
}

void PWM::Fail()
{
    // A pending open gets `CloseSet` too, so its button goes back to "打开" as if it never opened.
    rcvClass->flag(step_pwm) = 0;
    for (int n = 0; n < PwmChannels; ++n) {
        if (channels[size_t(n)].open != Idle)
            CloseSet(n);
        channels[size_t(n)].open = Idle;
    }
    synchronous = 2;
}

void PWM::Confirm()
{
    rcvClass->flag(step_pwm) = 0;
    // At most one channel is pending, because a press goes out only once the previous reply is in.
    // The first one found takes the confirmation and the method returns.
    for (int n = 0; n < PwmChannels; ++n) {
        Channel &c = channels[size_t(n)];
        if (c.open == Opening) {
            c.open = Idle;
            emit signal(QStringLiteral("PWM模块通道%1已打开").arg(n));
            OpenSet(n);
            return;
        }
        if (c.open == Closing) {
            c.open = Idle;
            emit signal(QStringLiteral("PWM模块通道%1已关闭").arg(n));
            CloseSet(n);
            return;
        }
    }
    if (synchronous == 1) {
        synchronous = 2;
        emit signal(QStringLiteral("PWM模块同步操作已完成"));
    }
}

void PWM::DealData(const Report &report)
{
    RcvData *link = rcvClass;
    // Reports that arrive while no command is awaited are ignored.
    if (!link || link->flag(step_pwm).load() != 1)
        return;
    // The reply settles the command on its way; the next press that waited goes out before a
    // message box is shown.
    if (report.isOverTime()) {
        Fail();
        SendWaiting();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        Fail();
        SendWaiting();
        link->MessageBoxShow(error, RcvData::Information);
        return;
    }
    // Other reports leave the flag set and keep waiting for the "!M".
    if (!report.startsWith("!M"))
        return;
    Confirm();
    SendWaiting();
}
