#pragma once
// The I2C page: the adapter's I2C interface as master or slave; write, read, write-read (also
// on a timer), bus scan and slave data, a receive area, and the doors to the EEPROM and the
// bootloader programmers while the bus is open as master.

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
class I2C_EEPROM;

struct I2cSettings {
    int mode = 0;       // "主机", "从机"
    int address_mode = 0;
    int clock = 0;      // "100KHz", "400KHz", "1000KHz"
    QString address = QStringLiteral("55");
    bool delay = false;
    bool nack = false;
    int nack_count = 1;
    bool pull_up = true;
};

struct I2cChoice {
    const char *label;
    const char *sent;
};
extern const I2cChoice i2cModes[2];
extern const I2cChoice i2cAddressModes[1];
extern const I2cChoice i2cClocks[3];

QByteArray I2cOpenLine(const I2cSettings &settings);
QByteArray I2cCloseLine();

class I2C : public TerminalPage
{
    Q_OBJECT
public:
    explicit I2C(QWidget *parent = nullptr);

    void start_init() override;
    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;

    I2cSettings settings() const;
    bool isMaster() const;

    int i2c_send_all = 1;
    QByteArray testcommand;
    QTimer *time_send = nullptr;
    QPointer<::I2C_BOOT> I2C_BOOT;
    QPointer<::I2C_EEPROM> I2C_EEPROM;

    ReceiveArea *rcv_area = nullptr;
    QPlainTextEdit *send_area = nullptr;
    QComboBox *mode_box = nullptr;
    QComboBox *address_mode_box = nullptr;
    QComboBox *clock_box = nullptr;
    QLineEdit *address_edit = nullptr;
    QLineEdit *send_count_edit = nullptr;
    QLineEdit *rcv_count_edit = nullptr;
    QCheckBox *timed_box = nullptr;
    QLineEdit *interval_edit = nullptr;
    QCheckBox *nack_box = nullptr;
    QSpinBox *nack_spin = nullptr;
    QCheckBox *delay_box = nullptr;
    QCheckBox *pull_up_box = nullptr;
    QCheckBox *hex_show_box = nullptr;
    QCheckBox *hex_send_box = nullptr;
    QCheckBox *stamp_box = nullptr;
    QCheckBox *new_line_box = nullptr;
    QPushButton *open_button = nullptr;
    QSpinBox *read_count_spin = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *read_button = nullptr;
    QPushButton *write_read_button = nullptr;
    QPushButton *scan_button = nullptr;
    QPushButton *sync_button = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *eeprom_button = nullptr;
    QPushButton *boot_button = nullptr;

public slots:
    void OpenI2C();
    void WriteData();
    void Synchronous();
    void ReadData();
    void WRData();
    void SendData();
    void Scan();
    void TimeSend();
    void ClearData();
    void StateChange();
    void ShowBoot();
    void ShowEEPROM();
    void DealI2CBOOT(const QString &text);
    void DealI2CEEPROM(const QString &text);

private:
    void init_ui();
    void addEvents();
    void send(const QByteArray &line, const QByteArray &data = {});
    // Sends the send area's bytes: "?W 0 n", or "?WR 0 0 n r" with the read count.
    void StartTransfer(bool write_read);
    // Hands the bus to a programmer window: the page's own timed send and transfer end.
    void HandOver();
};
