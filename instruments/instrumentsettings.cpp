// What the instrument pages remember between runs, on the mechanism of the bus pages: the
// stream pages' channel boxes and display durations, the DAC panels' and the PWM channels'
// output settings. A choice that changes the ranges of other controls (a DAC mode, a PWM unit)
// is restored before them. The pages' own resets when the adapter is closed are not stored.

#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/pwm.h"
#include "instruments/signalgenerator.h"
#include "instruments/visensor.h"
#include "pages/rememberedsettings.h"
#include "session/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace keys = settings::remembered;

void OSC::RememberSettings()
{
    auto *remembered = new RememberedSettings(QString::fromLatin1(settings::AdcGroup), this);
    for (int k = 0; k < OscChannels; ++k)
        remembered->add(keys::ChannelKeys[k], channel_boxes[size_t(k)]);
    remembered->add(keys::Duration, time_box);
}

void LOGIC::RememberSettings()
{
    auto *remembered = new RememberedSettings(QString::fromLatin1(settings::LogicGroup), this);
    for (int j = 0; j < LogicChannels; ++j)
        remembered->add(keys::ChannelKeys[j], channel_boxes[size_t(j)]);
}

void VIsensor::RememberSettings()
{
    auto *remembered = new RememberedSettings(QString::fromLatin1(settings::PowerGroup), this);
    remembered->add(keys::Duration, time_box);
}

void SignalGenerator::RememberSettings()
{
    for (int number = 1; number <= int(panels.size()); ++number) {
        Panel &p = panels[size_t(number - 1)];
        auto *remembered =
            new RememberedSettings(QStringLiteral("%1/%2").arg(QLatin1String(settings::DacGroup)).arg(number), this);
        remembered->add(keys::Mode, p.mode);
        remembered->add(keys::Frequency, p.frequency);
        remembered->add(keys::Phase, p.phase);
        remembered->add(keys::Amplitude, p.amplitude);
    }
}

void PWM::RememberSettings()
{
    for (int n = 0; n < PwmChannels; ++n) {
        Channel &c = channels[size_t(n)];
        auto *remembered =
            new RememberedSettings(QStringLiteral("%1/%2").arg(QLatin1String(settings::PwmGroup)).arg(n), this);
        remembered->add(keys::Unit, c.unit);
        remembered->add(keys::Frequency, c.frequ_spin);
        // A new unit puts the frequency back to 1.0 without a signal of the box.
        connect(c.unit, QOverload<int>::of(&QComboBox::currentIndexChanged), remembered,
                [remembered, &c] { remembered->store(keys::Frequency, QString::number(c.frequ_spin->value())); });
        remembered->add(keys::Duty, c.duty_spin);
        remembered->add(keys::Level, c.level);
        remembered->add(keys::Centre, c.centre);
    }
}
