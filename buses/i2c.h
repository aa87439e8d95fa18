#pragma once
// The I2C page: the adapter's I2C interface as master or slave, with the bus scan, and the
// doors to the EEPROM and the bootloader programmers while the bus is open as master.

#include "buses/masterslavepage.h"
#include "buses/terminal.h"
#include "engines/buses/i2cbus.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class I2C_BOOT;
class I2C_EEPROM;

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
    void RememberSettings() override;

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
