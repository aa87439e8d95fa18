#pragma once
// The CAN bootloader programmer window. The CAN page makes it at each open of the controller,
// hands it the frame header to use and its replies while it is shown, and takes them back when
// it closes. The sequences run in a BootEngine over a CanBootTransport; the window checks,
// starts and shows them. Closing it ends the running operation as "停止" does.

#include "programmers/bootloader/bootengine.h"
#include "programmers/bootloader/mytarnmap.h"
#include "programmers/busdialog.h"

class CanBootTransport;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class CAN_BOOT : public BusDialog
{
    Q_OBJECT
public:
    CAN_BOOT(QWidget *page, std::atomic<int> RcvData::*flag);

    // The 7-byte frame header every CAN frame of the programmer carries.
    QByteArray CAN_Prefix;
    QList<MyTarnmap> TarnmapInfos;
    BootEngine *engine = nullptr;
    CanBootTransport *transport = nullptr;
    QString my_file_path; // the target file of "读芯片"

    // The pause between the stages of auto mode.
    static constexpr int interval_time = 50;

    QGroupBox *chip_group = nullptr;
    QGroupBox *hex_group = nullptr;
    QGroupBox *single_group = nullptr;
    QPushButton *chip_button = nullptr;
    QComboBox *chip_box = nullptr;
    QPushButton *hex_button = nullptr;
    QLineEdit *path_edit = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *blank_button = nullptr;
    QPushButton *verify_button = nullptr;
    QLineEdit *data_address_edit = nullptr;
    QPushButton *readdata_button = nullptr;
    QLineEdit *go_address_edit = nullptr;
    QPushButton *go_button = nullptr;
    QPushButton *goapp_button = nullptr;
    QPushButton *erase_button = nullptr;
    QPushButton *burn_button = nullptr;
    QPushButton *readchip_button = nullptr;
    QLineEdit *data_edit = nullptr;
    QPushButton *writedata_button = nullptr;
    QPushButton *goboot_button = nullptr;
    QPushButton *auto_button = nullptr;
    QSpinBox *cycles_spin = nullptr;
    QSpinBox *done_spin = nullptr;
    QPushButton *stop_button = nullptr;
    QLabel *status_label = nullptr;
    QProgressBar *progress_bar = nullptr;

    // The chosen chip, or nullptr while the combo box shows no name.
    const MyTarnmap *chip() const;

public slots:
    void DealData(const Report &report) override;
    void ChooseChip();
    void ChangeChip(int index);
    void ChooseHex();
    void StartBoot();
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
    void done(int result) override;

private:
    void init_ui();
    void addEvents();
    void box(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    // The checks before an operation, in order; each shows its box when it fails.
    bool deviceOpen();
    bool chipChosen();
    bool imageLoaded();
    // Hands the transport the link and the frame header the page gave this window.
    void prepare();
    void run(bool (BootEngine::*operation)());
    void go(quint32 address);
    // A field of up to eight hex digits; the empty field counts as 0.
    static quint32 field(const QLineEdit *edit);
    void setGroupsEnabled(bool enabled);
    void setStatus(const QString &text);
    void showBegun(BootOperation operation);
    void showProgress(int percent);
    void showSucceeded(BootOperation operation);
    void showFailed(BootOperation operation);
    void showAborted(const QString &error);
    void SaveReadChip();
};
