#pragma once
// The SPI page: the adapter's SPI interface as master or slave, and the doors to the flash and
// the bootloader programmers while the bus is open as master.

#include "buses/masterslavepage.h"
#include "buses/terminal.h"
#include "engines/buses/spibus.h"

#include <QByteArray>
#include <QList>

class QComboBox;
class I2C_BOOT;
class SPI_FLASH;

class SPI : public MasterSlavePage
{
    Q_OBJECT
public:
    // The programmer windows, in the order of their buttons.
    enum Window { FlashWindow, BootWindow };

    explicit SPI(QWidget *parent = nullptr);

    void init_states() override;

    SpiSettings settings() const;
    // The bootloader window, the I2C one running on this bus.
    ::I2C_BOOT *SPI_BOOT() const;
    ::SPI_FLASH *SPI_FLASH() const;
    void RememberSettings() override;

    int &spi_send_all = send_all;

    QComboBox *control_box = nullptr;
    QComboBox *phase_box = nullptr;
    QComboBox *polarity_box = nullptr;
    QComboBox *select_box = nullptr;
    QComboBox *order_box = nullptr;
    QComboBox *clock_box = nullptr;

public slots:
    void OpenSPI() { OpenClose(); }
    void ShowBoot() { ShowProgrammer(BootWindow); }
    void ShowFlash() { ShowProgrammer(FlashWindow); }
    void DealSPIBOOT(const QString &text) { DealProgrammer(BootWindow, text); }
    void DealSPIFLASH(const QString &text) { DealProgrammer(FlashWindow, text); }

protected:
    QByteArray OpenLine() const override;
    void EnableSettings(bool enabled) override;

private:
    void init_ui();
    QList<QComboBox *> settingBoxes() const;
};
