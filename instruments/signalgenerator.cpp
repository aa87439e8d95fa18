/*
 * Drives the adapter's two signal outputs from two panels and keeps at most one generator command
 * awaiting its reply. A press goes out at once when the module flag is clear and otherwise queues
 * in waiting. SendClick sets the flag, channel_count and is_open, and DealData settles the reply
 * with OpenSet or CloseSet before sending the next queued press. A running DC output is followed
 * by its panel's timer, and each panel's slider and amplitude box mirror each other in hundredths
 * of a volt.
 */
#include "instruments/signalgenerator.h"

#include "session/runfolder.h"
#include "support/screenunit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

// The link module this file talks to.
constexpr ModuleHandle step_generator{"generator"};

namespace generator {

// With the 'f' format and shortest precision the text has no exponent and only the digits the
// value needs, so a whole number comes out without a point and gets ".0".
QString StartAmplitude(double volts)
{
    QString text = QString::number(volts, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Serves both as the DC update's amplitude and as the remembered value, so two amplitudes equal to
// two decimals count as one.
QString UpdateAmplitude(double volts)
{
    return QString::number(volts, 'f', 2);
}

namespace {
// Channels here start at 0, so panel 1 sends SIGNAL0: StartCommand(0, Sine, 1000, 90, 3.3) gives
// "?M SIGNAL0 SINE FREQ1000 PHSE90 AMPL3.3 \r\n".
QByteArray Channel(int channel)
{
    return "?M SIGNAL" + QByteArray::number(channel) + ' ';
}

// Indexed by Mode, so its order must stay Sine, Square, DC: StopCommand(1, Square) gives "?M
// SIGNAL1 SQUARE CLOSE \r\n".
const char *const modeWords[] = {"SINE", "SQUARE", "DC"};
} // namespace

QByteArray StartCommand(int channel, Mode mode, int frequency, int value, double volts)
{
    const QByteArray amplitude = StartAmplitude(volts).toLatin1();
    switch (mode) {
    case Sine:
        return Channel(channel) + "SINE FREQ" + QByteArray::number(frequency) + " PHSE" + QByteArray::number(value) +
               " AMPL" + amplitude + " \r\n";
    case Square:
        return Channel(channel) + "SQUARE FREQ" + QByteArray::number(frequency) + " DUTY" + QByteArray::number(value) +
               " AMPL" + amplitude + " \r\n";
    // A DC start carries only the amplitude; frequency and value are not sent.
    case DC:
        break;
    }
    return Channel(channel) + "DC AMPL" + amplitude + " \r\n";
}

QByteArray StopCommand(int channel, Mode mode)
{
    return Channel(channel) + modeWords[mode] + " CLOSE \r\n";
}

QByteArray DcCommand(int channel, const QString &amplitude)
{
    return Channel(channel) + "DC AMPL" + amplitude.toLatin1() + " \r\n";
}

} // namespace generator

using namespace generator;

namespace {
// The button text doubles as the panel's state: SendClick and CloseRunning take stopText on a
// button to mean that output runs.
const QString startText = QStringLiteral("输出");
const QString stopText = QStringLiteral("停止");
} // namespace

// init_ui must come first, as addEvents connects the widgets and timers it creates and init_states
// resets them.
SignalGenerator::SignalGenerator(QWidget *parent) : ModulePage(parent)
{
    init_ui();
    addEvents();
    init_states();
}

void SignalGenerator::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(makePanel(panels[0], QStringLiteral("通道1")), 1);
    layout->addWidget(makePanel(panels[1], QStringLiteral("通道2")), 1);
    select_voltage1 = new QTimer(this);
    select_voltage2 = new QTimer(this);
    for (QTimer *t : {select_voltage1, select_voltage2})
        t->setInterval(UpdateInterval);
}

QGroupBox *SignalGenerator::makePanel(Panel &p, const QString &title)
{
    p.group = new QGroupBox(title, this);
    auto *column = new QVBoxLayout(p.group);
    auto *row = new QHBoxLayout;
    const int width = ControlWidth();

    p.frequency = new QSpinBox(p.group);
    p.frequency->setRange(0, 42000);
    p.frequency->setValue(1000);
    p.frequency->setSuffix(QStringLiteral(" 频率/Hz"));
    p.phase = new QSpinBox(p.group);
    p.phase->setRange(0, 360);
    p.phase->setSuffix(QStringLiteral(" 相位/°"));
    p.amplitude = new QDoubleSpinBox(p.group);
    p.amplitude->setDecimals(2);
    p.amplitude->setRange(0, 5);
    p.amplitude->setSingleStep(0.01);
    p.amplitude->setValue(3.3);
    p.amplitude->setSuffix(QStringLiteral(" 幅值/V"));
    p.mode = new QComboBox(p.group);
    // The item order is that of Mode, since the current index is cast to Mode.
    p.mode->addItems({QStringLiteral("正弦波"), QStringLiteral("方波"), QStringLiteral("直流")});
    p.button = new QPushButton(startText, p.group);
    for (QWidget *w : std::initializer_list<QWidget *>{p.frequency, p.phase, p.amplitude, p.mode, p.button}) {
        w->setMinimumWidth(std::max(width, w->sizeHint().width())); // the suffixes stay whole
        row->addWidget(w);
    }
    column->addLayout(row);

    p.picture = new QLabel(p.group);
    p.picture->setScaledContents(true);
    // Ignored size policies with scaled contents stretch the picture over the space the layout
    // gives instead of letting the image size the panel.
    p.picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    column->addWidget(p.picture, 1);

    p.slider_area = new QWidget(p.group);
    auto *slider_layout = new QVBoxLayout(p.slider_area);
    p.slider = new QSlider(Qt::Horizontal, p.slider_area);
    // The slider counts hundredths of a volt, so 0 to 500 and 330 match the amplitude box's 0 to 5
    // V and 3.3 V.
    p.slider->setRange(0, 500);
    p.slider->setValue(330);
    slider_layout->addStretch();
    slider_layout->addWidget(p.slider);
    slider_layout->addStretch();
    column->addWidget(p.slider_area, 1);
    return p.group;
}

void SignalGenerator::addEvents()
{
    connect(panels[0].button, &QPushButton::clicked, this, &SignalGenerator::LeftClicked);
    connect(panels[1].button, &QPushButton::clicked, this, &SignalGenerator::RightClicked);
    connect(panels[0].mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &SignalGenerator::LeftChanged);
    connect(panels[1].mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &SignalGenerator::RightChanged);
    connect(select_voltage1, &QTimer::timeout, this, &SignalGenerator::SelectVoltage1);
    connect(select_voltage2, &QTimer::timeout, this, &SignalGenerator::SelectVoltage2);
    connect(panels[0].slider, &QSlider::valueChanged, this, &SignalGenerator::SliderChanged1);
    connect(panels[1].slider, &QSlider::valueChanged, this, &SignalGenerator::SliderChanged2);
    connect(panels[0].amplitude, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SignalGenerator::VoltageChanged1);
    connect(panels[1].amplitude, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SignalGenerator::VoltageChanged2);
}

void SignalGenerator::start_init()
{
    for (Panel &p : panels)
        p.button->setEnabled(true);
}

void SignalGenerator::init_states()
{
    is_open = 0;
    channel_count = 0;
    waiting.clear();
    select_voltage1->stop();
    select_voltage2->stop();
    for (int number = 1; number <= 2; ++number) {
        Panel &p = panel(number);
        p.button->setEnabled(false);
        p.button->setText(startText);
        {
            // The reset is not the user's choice: the remembered mode stays for the next start.
            const QSignalBlocker block(p.mode);
            p.mode->setCurrentIndex(Sine);
        }
        // Called directly because the blocked combo box emits nothing; it restores the sine phase
        // range, the picture and the hidden slider.
        ModeChanged(number, Sine);
        for (QWidget *w : std::initializer_list<QWidget *>{p.frequency, p.phase, p.amplitude, p.mode})
            w->setEnabled(true);
    }
}

void SignalGenerator::OpenSet()
{
    // channel_count names the panel whose start reply just came; clearing it makes a second call,
    // or the reply to a DC update that never sets it, change nothing.
    if (channel_count == 0)
        return;
    const int number = channel_count;
    channel_count = 0;
    Panel &p = panel(number);
    p.button->setText(stopText);
    p.mode->setEnabled(false);
    p.frequency->setEnabled(false);
    p.phase->setEnabled(false);
    // A running DC output keeps its amplitude box editable and its timer sends each change; a sine
    // or square locks the amplitude as well.
    if (p.mode->currentIndex() == DC)
        timer(number)->start();
    else
        p.amplitude->setEnabled(false);
}

void SignalGenerator::CloseSet()
{
    // Also reached after a time-out or refusal, so a failed start returns its panel to the stopped
    // state too.
    if (channel_count == 0)
        return;
    const int number = channel_count;
    channel_count = 0;
    Panel &p = panel(number);
    p.button->setText(startText);
    timer(number)->stop();
    for (QWidget *w : std::initializer_list<QWidget *>{p.mode, p.frequency, p.phase, p.amplitude})
        w->setEnabled(true);
}

void SignalGenerator::CloseRunning()
{
    // No reply is awaited any more: every output that runs, or will once the start on its way is
    // done, is stopped now, and what still waits is dropped.
    waiting.clear();
    const bool sent = rcvClass && rcvClass->flag(step_generator).load() != 0;
    std::vector<int> stop;
    for (int number = 1; number <= 2; ++number) {
        // For the panel whose command awaits its reply the button still shows the old state, so
        // is_open tells whether that command starts it; the other panel goes by its button.
        const bool on_its_way = sent && channel_count == number;
        if (on_its_way ? is_open == 1 : panel(number).button->text() == stopText)
            stop.push_back(number);
    }
    for (int number : stop)
        Send(StopCommand(number - 1, Mode(panel(number).mode->currentIndex())));
}

void SignalGenerator::Clicked(int number)
{
    RcvData *link = rcvClass;
    // A panel's second press while its command is on its way or waits adds nothing.
    if (!link || (link->flag(step_generator).load() != 0 && channel_count == number) ||
        std::find(waiting.begin(), waiting.end(), number) != waiting.end())
        return;
    // Another panel's command or a DC update is awaited, so the press queues: left pressed while
    // right's start awaits gives waiting = [1], sent once right's "!M" is in.
    if (link->flag(step_generator).load() != 0)
        waiting.push_back(number);
    else
        SendClick(number);
}

void SignalGenerator::SendClick(int number)
{
    RcvData *link = rcvClass;
    Panel &p = panel(number);
    const Mode mode = Mode(p.mode->currentIndex());
    // Flag, channel_count and is_open are set before Send so DealData can match the reply to this
    // start or stop; the button text changes only when the reply comes.
    if (p.button->text() == stopText) {
        is_open = 0;
        link->flag(step_generator) = 1;
        channel_count = number;
        Send(StopCommand(number - 1, mode));
        return;
    }
    const QByteArray line =
        StartCommand(number - 1, mode, p.frequency->value(), p.phase->value(), p.amplitude->value());
    is_open = 1;
    link->flag(step_generator) = 1;
    channel_count = number;
    Send(line);
}

void SignalGenerator::SendWaiting()
{
    // Callers clear the flag first and SendClick sets it again, so only one queued press goes out
    // per reply.
    if (waiting.empty() || !rcvClass)
        return;
    const int number = waiting.front();
    waiting.pop_front();
    SendClick(number);
}

void SignalGenerator::DealData(const Report &report)
{
    RcvData *link = rcvClass;
    // Only while a command awaits its reply; otherwise every report, time-out included, passes by.
    if (!link || link->flag(step_generator).load() != 1)
        return;
    // The reply settles the command on its way; the next press that waited goes out before a
    // message box is shown.
    if (report.isOverTime()) {
        link->flag(step_generator) = 0;
        CloseSet();
        SendWaiting();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        link->flag(step_generator) = 0;
        CloseSet();
        SendWaiting();
        link->MessageBoxShow(error, RcvData::Information);
        return;
    }
    if (!report.startsWith("!M"))
        return;
    link->flag(step_generator) = 0;
    // After a DC update is_open is still 1, and OpenSet finds channel_count 0 and changes nothing.
    if (is_open == 1)
        OpenSet();
    else
        CloseSet();
    SendWaiting();
}

void SignalGenerator::ModeChanged(int number, int index)
{
    Panel &p = panel(number);
    const bool dc = index == DC;
    // setRange clamps the value, so a phase of 270 becomes a duty of 100 on switching to square.
    if (index == Sine) {
        p.phase->setSuffix(QStringLiteral(" 相位/°"));
        p.phase->setRange(0, 360);
        p.picture->setPixmap(QPixmap(runfolder::FilePath(QStringLiteral("Images/sin.jpg"))));
    } else if (index == Square) {
        p.phase->setSuffix(QStringLiteral(" 占空比/%"));
        p.phase->setRange(0, 100);
        p.picture->setPixmap(QPixmap(runfolder::FilePath(QStringLiteral("Images/square.jpg"))));
    }
    // DC keeps the phase box's last range and suffix; frequency and phase turn read-only rather
    // than disabled.
    p.picture->setVisible(!dc);
    p.slider_area->setVisible(dc);
    p.frequency->setReadOnly(dc);
    p.phase->setReadOnly(dc);
}

void SignalGenerator::SelectVoltage(int number)
{
    RcvData *link = rcvClass;
    // While a reply is awaited a second "!M" could not be told from it: the change waits for
    // the next tick.
    if (!link || link->flag(step_generator).load() != 0)
        return;
    // A tick sends only when the two-decimal text differs from the last one sent for this panel:
    // 3.30 then 3.31 sends "?M SIGNAL0 DC AMPL3.31 \r\n" for panel 1.
    const QString text = UpdateAmplitude(panel(number).amplitude->value());
    if (text == voltage(number))
        return;
    voltage(number) = text;
    // The flag is set but channel_count is not, so the reply reaches OpenSet or CloseSet with
    // nothing to change.
    link->flag(step_generator) = 1;
    Send(DcCommand(number - 1, text));
}

void SignalGenerator::SliderChanged(int number, int position)
{
    // The slider follows a typed amplitude; only a position of its own is written back, so
    // that the box keeps what is being typed (3 on the way to 3.3).
    QDoubleSpinBox *amplitude = panel(number).amplitude;
    // Rounding absorbs binary error: 3.3 × 100 is just under 330 and still matches position 330.
    if (std::lround(amplitude->value() * 100) != position)
        amplitude->setValue(position / 100.0);
}

void SignalGenerator::VoltageChanged(int number, double volts)
{
    panel(number).slider->setValue(int(std::lround(volts * 100)));
}
