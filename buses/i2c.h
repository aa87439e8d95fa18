#pragma once
// The I2C page: the adapter's I2C interface as master or slave, with the bus scan, and the
// doors to the EEPROM and the bootloader programmers while the bus is open as master.

#include "buses/masterslavepage.h"
#include "buses/terminal.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class I2C_BOOT;
class I2C_EEPROM;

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

class I2C : public MasterSlavePage
{
    Q_OBJECT
public:
    // The programmer windows, in the order of their buttons.
    enum Window { EepromWindow, BootWindow };

    explicit I2C(QWidget *parent = nullptr);

    I2cSettings settings() const;
    ::I2C_BOOT *I2C_BOOT() const;
    ::I2C_EEPROM *I2C_EEPROM() const;

    int &i2c_send_all = send_all;

    QComboBox *address_mode_box = nullptr;
    QComboBox *clock_box = nullptr;
    QLineEdit *address_edit = nullptr;
    QCheckBox *nack_box = nullptr;
    QSpinBox *nack_spin = nullptr;
    QCheckBox *delay_box = nullptr;
    QCheckBox *pull_up_box = nullptr;

public slots:
    void OpenI2C() { OpenClose(); }
    void ShowBoot() { ShowProgrammer(BootWindow); }
    void ShowEEPROM() { ShowProgrammer(EepromWindow); }
    void DealI2CBOOT(const QString &text) { DealProgrammer(BootWindow, text); }
    void DealI2CEEPROM(const QString &text) { DealProgrammer(EepromWindow, text); }
    // The slave options follow the mode: usable in slave mode, cleared in master mode.
    void StateChange();

protected:
    QByteArray OpenLine() const override;
    void EnableSettings(bool enabled) override;

private:
    void init_ui();
    void addEvents();
};
