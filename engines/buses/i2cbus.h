#pragma once
// The adapter's I2C interface as the command language sees it: the settings, the choice tables
// and the open and close lines.

#include "engines/buses/choice.h"

#include <QByteArray>
#include <QString>

struct I2cSettings {
    int mode = 0; // "主机", "从机"
    int address_mode = 0;
    int clock = 0; // "100KHz", "400KHz", "1000KHz"
    QString address = QStringLiteral("55");
    bool delay = false;
    bool nack = false;
    int nack_count = 1;
    bool pull_up = true;
};

extern const terminal::Choice i2cModes[2];
extern const terminal::Choice i2cAddressModes[1];
extern const terminal::Choice i2cClocks[3];

QByteArray I2cOpenLine(const I2cSettings &settings);
QByteArray I2cCloseLine();
