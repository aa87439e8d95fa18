#pragma once
// The bootloader programmer window for a target on the I2C or the SPI bus; the page that makes
// it gives it the module flag of its bus (`step_i2cboot` or `step_spiboot`) and names it
// ("I2C_BOOT" or "SPI_BOOT"), which chooses the products folder and the settings keys. It keeps
// the page's open command to reopen the bus in a power-down reset. The sequences run in a
// BootEngine over an I2cBootTransport; the window checks, starts and shows them.

#include "programmers/bootloader/bootengine.h"
#include "programmers/bootloader/mytarnmap.h"
#include "programmers/busdialog.h"

class I2cBootTransport;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class I2C_BOOT : public BusDialog
{
    Q_OBJECT
public:
    I2C_BOOT(QWidget *page, const QByteArray &startcommand, std::atomic<int> RcvData::*flag);

    QByteArray startcommand;
    QList<MyTarnmap> TarnmapInfos;
    BootEngine *engine = nullptr;
    I2cBootTransport *transport = nullptr;
    QString my_file_path; // the target file of "读芯片"

    QGroupBox *chip_group = nullptr;
    QGroupBox *hex_group = nullptr;
    QGroupBox *single_group = nullptr;
    QPushButton *chip_button = nullptr;
    QComboBox *chip_box = nullptr;
    QLineEdit *random_edit = nullptr;
    QLineEdit *pass_edit = nullptr;
    QPushButton *hex_button = nullptr;
    QLineEdit *path_edit = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *erase_button = nullptr;
    QPushButton *burn_button = nullptr;
    QPushButton *readchip_button = nullptr;
    QLineEdit *data_address_edit = nullptr;
    QPushButton *readdata_button = nullptr;
    QLineEdit *go_address_edit = nullptr;
    QPushButton *go_button = nullptr;
    QPushButton *goapp_button = nullptr;
    QPushButton *certification_button = nullptr;
    QPushButton *blank_button = nullptr;
    QPushButton *verify_button = nullptr;
    QLineEdit *data_edit = nullptr;
    QPushButton *writedata_button = nullptr;
    QPushButton *goboot_button = nullptr;
    QPushButton *auto_button = nullptr;
    QSpinBox *cycles_spin = nullptr;
    QSpinBox *done_spin = nullptr;
    QPushButton *stop_button = nullptr;
    QLabel *status_label = nullptr;
    QProgressBar *progress_bar = nullptr;

    // "I2C" or "SPI", from the window title.
    QString bus() const;
    // The chosen chip, or nullptr while the combo box shows no name.
    const MyTarnmap *chip() const;

public slots:
    void DealData(const Report &report) override;
    void ChooseChip();
    void ChangeChip(int index);
    void ChooseHex();
    void StartBoot();
    void Certification();
    void Erase();
    void CheckEmpty();
    void Burn();
    void Verify();
    void ReadChip();
    void ReadData();
    void WriteData();
    void GoCommand();
    void GoCommand1();
    void GoCommand2();
    void AutoBurn();
    void Stop();

protected:
    void showEvent(QShowEvent *event) override;
    // Closing ends the running operation as "停止" does.
    void done(int result) override;

private:
    void init_ui();
    void addEvents();
    void box(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    // The checks before an operation, in order; each shows its box when it fails.
    bool deviceOpen();
    bool chipChosen();
    bool imageLoaded();
    bool packetSizeValid();
    // A field of up to eight hex digits (empty counts as 0); nothing when it holds anything else.
    std::optional<quint32> field(const QLineEdit *edit);
    void setGroupsEnabled(bool enabled);
    void setCertificationControls();
    void setStatus(const QString &text);
    void showBegun(BootOperation operation);
    void showSucceeded(BootOperation operation);
    void showFailed(BootOperation operation);
    void showAborted(const QString &error);
    void SaveReadChip();

    bool first_show = true;
};
