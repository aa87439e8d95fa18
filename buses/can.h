#pragma once
// The CAN page: sets the controller's test mode and bit timing, opens and closes it, sends the
// frames typed by the user, lists every frame the adapter reports, and hands the frame header
// to the CAN bootloader programmer.

#include "pages/modulepage.h"
#include "buses/canprotocol.h"

#include <QList>
#include <QPointer>
#include <QVector>

class CAN_BOOT;
class CANBAUD;
class CanFrameModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTextEdit;
class QTimer;

class CAN : public ModulePage
{
    Q_OBJECT
public:
    explicit CAN(QWidget *parent = nullptr);

    void start_init() override;
    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;

    // Clock and preset table of the adapter model: device type 1 runs its CAN controller on
    // 42000 kHz, type 2 on 72000 kHz. Then the timing fields follow the rate choice.
    void SetDeviceType(int device_type);

    // Clock of the adapter's CAN controller in kHz, 0 until the model is known.
    int APB1CLK = 0;
    // The presets of the current model; none until the model is known.
    const canprotocol::PresetTable *baudlistsum = nullptr;
    int is_open = 0;
    QByteArray send_data;
    QByteArray CAN_Prefix;
    QVector<Report> can_frames;
    int is_add_over = 1;

    QComboBox *mode_combo = nullptr;
    QComboBox *baud_combo = nullptr;
    QPushButton *open_button = nullptr;
    QSpinBox *bs1_spin = nullptr;
    QSpinBox *bs2_spin = nullptr;
    QSpinBox *sjw_spin = nullptr;
    QSpinBox *brp_spin = nullptr;
    QPushButton *baud_button = nullptr;
    QComboBox *type_combo = nullptr;
    QComboBox *format_combo = nullptr;
    QLineEdit *id_edit = nullptr;
    QPushButton *send_button = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *boot_button = nullptr;
    QTextEdit *send_text = nullptr;
    QTableView *table = nullptr;
    CanFrameModel *can_model = nullptr;
    QTimer *add_timer = nullptr;

    // The bootloader dialog of the current open, and the calculator while it is shown.
    QPointer<CAN_BOOT> can_boot;
    QPointer<CANBAUD> can_baud;

public slots:
    void DealData(const Report &report) override;
    void OpenCAN();
    void IndexChanged(int index);
    void OpenBAUD();
    void DealBaud(const QList<int> &values);
    void SendData();
    void AddItems();
    void ClearData();
    void OpenCanBoot();
    void DealCANBOOT(const QString &text);

private:
    void init_ui();
    void addEvents();
    void notice(QMessageBox::Icon icon, const QString &text);
    bool customRate() const;
    QByteArray currentHeader() const;
    void SendRecords();
};
