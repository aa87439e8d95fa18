#pragma once
// The SPI page: the adapter's SPI interface as master or slave; write, read, write-read (also on
// a timer) and slave data, a receive area, and the doors to the flash and the bootloader
// programmers while the bus is open as master.

#include "buses/terminalpage.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class ReceiveArea;
class QPushButton;
class QSpinBox;
class QTimer;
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

struct SpiChoice {
    const char *label;
    const char *sent;
};
extern const SpiChoice spiControls[1];
extern const SpiChoice spiModes[2];
extern const SpiChoice spiPhases[2];
extern const SpiChoice spiPolarities[2];
extern const SpiChoice spiSelects[2];
extern const SpiChoice spiOrders[2];
// The clock choices; the divider sent is 2 shifted left by the index.
extern const char *const spiClocks[8];

QByteArray SpiOpenLine(const SpiSettings &settings);
QByteArray SpiCloseLine();

class SPI : public TerminalPage
{
    Q_OBJECT
public:
    explicit SPI(QWidget *parent = nullptr);

    void start_init() override;
    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;

    SpiSettings settings() const;
    bool isMaster() const;

    int spi_send_all = 1;
    QByteArray testcommand;
    QTimer *time_send = nullptr;
    QPointer<::I2C_BOOT> SPI_BOOT;
    QPointer<::SPI_FLASH> SPI_FLASH;

    ReceiveArea *rcv_area = nullptr;
    QPlainTextEdit *send_area = nullptr;
    QComboBox *control_box = nullptr;
    QComboBox *mode_box = nullptr;
    QComboBox *phase_box = nullptr;
    QComboBox *polarity_box = nullptr;
    QComboBox *select_box = nullptr;
    QComboBox *order_box = nullptr;
    QComboBox *clock_box = nullptr;
    QLineEdit *send_count_edit = nullptr;
    QLineEdit *rcv_count_edit = nullptr;
    QCheckBox *timed_box = nullptr;
    QLineEdit *interval_edit = nullptr;
    QCheckBox *hex_show_box = nullptr;
    QCheckBox *hex_send_box = nullptr;
    QCheckBox *new_line_box = nullptr;
    QCheckBox *stamp_box = nullptr;
    QPushButton *open_button = nullptr;
    QSpinBox *read_count_spin = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *read_button = nullptr;
    QPushButton *write_read_button = nullptr;
    QPushButton *sync_button = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *flash_button = nullptr;
    QPushButton *boot_button = nullptr;

public slots:
    void OpenSPI();
    void WriteData();
    void Synchronous();
    void ReadData();
    void WRData();
    void SendData();
    void TimeSend();
    void ClearData();
    void ShowBoot();
    void ShowFlash();
    void DealSPIBOOT(const QString &text);
    void DealSPIFLASH(const QString &text);

private:
    void init_ui();
    void addEvents();
    void send(const QByteArray &line, const QByteArray &data = {});
    // Sends the send area's bytes: "?W 0 n", or "?WR 0 0 n r" with the read count.
    void StartTransfer(bool write_read);
    // Hands the bus to a programmer window: the page's own timed send and transfer end.
    void HandOver();
    QList<QComboBox *> settingBoxes() const;
};
