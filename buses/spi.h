#pragma once
// The SPI page: the adapter's SPI interface as master or slave, and the doors to the flash and
// the bootloader programmers while the bus is open as master.

#include "buses/masterslavepage.h"
#include "buses/terminal.h"

#include <QByteArray>
#include <QList>

class QComboBox;
class I2C_BOOT;
class SPI_FLASH;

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
