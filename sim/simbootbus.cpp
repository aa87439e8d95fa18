/*
 * Puts one bootloader target on the I2C and SPI buses: the slot keeps the target and follows the
 * supply, and the bus classes pass frames in and read answers out.
 */
#include "sim/simbootbus.h"

namespace {
constexpr double BrownOutVolts = 1.5;
} // namespace

SimBootSlot::SimBootSlot() : current(std::make_unique<SimBootTarget>(*SimBootChip::byName("TVK-S16"))) {}

// The fresh target goes on the slot's current clock, so an earlier setClock carries over.
void SimBootSlot::setChip(const SimBootChip &chip)
{
    current = std::make_unique<SimBootTarget>(chip);
    current->setClock(*clock);
}

void SimBootSlot::setClock(SimClock &c)
{
    clock = &c;
    current->setClock(c);
}

// Falling below 1.5 V only marks the slot off; the first setting back at or above it power-cycles
// the target once.
void SimBootSlot::supplied(double volts)
{
    if (volts < BrownOutVolts) {
        off = true;
    } else if (off) {
        off = false;
        current->powerCycle();
    }
}

bool SimI2cBoot::write(int a, const QByteArray &bytes)
{
    if (!answers(a))
        return false;
    target().take(bytes);
    return true;
}

bool SimI2cBoot::read(int a, int count, QByteArray *bytes)
{
    if (!answers(a))
        return false;
    *bytes = target().read(count);
    return true;
}

QByteArray SimSpiBoot::transaction(const QByteArray &in, int read_count)
{
    if (silent())
        return QByteArray(read_count, char(SimBootTarget::NotReady));
    if (!in.isEmpty())
        target().take(in);
    return target().read(read_count);
}
