#pragma once
// The adapter's SPI interface as the command language sees it: the settings by their choice
// indexes, the choice tables and the open and close lines.

#include "engines/buses/choice.h"

#include <QByteArray>

// The choice indexes of the settings, each into its table below.
struct SpiSettings {
    int control = 0;
    int mode = 0;
    int phase = 0;
    int polarity = 0;
    int select = 0;
    int order = 0;
    int clock = 0;
};

extern const terminal::Choice spiControls[1];
extern const terminal::Choice spiModes[2];
extern const terminal::Choice spiPhases[2];
extern const terminal::Choice spiPolarities[2];
extern const terminal::Choice spiSelects[2];
extern const terminal::Choice spiOrders[2];
// The clock choices; the divider sent is 2 shifted left by the index.
extern const char *const spiClocks[8];

QByteArray SpiOpenLine(const SpiSettings &settings);
QByteArray SpiCloseLine();
