#pragma once
// The CAN page: sets the controller's test mode and bit timing, opens and closes it, sends the
// frames typed by the user, lists every frame the adapter reports, and hands the frame header
// to the CAN bootloader programmer.

#include "buses/buspage.h"
#include "engines/busclaim.h"
#include "engines/buses/canprotocol.h"

#include <QList>
#include <QPointer>
#include <QVector>

#include <optional>

class CAN_BOOT;
class CANBAUD;
class CanFrameFilter;
class CanFrameModel;
class RememberedSettings;
class Transfer;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTextEdit;
class QTimer;

class CAN : public BusPage
{
    Q_OBJECT
public:
    explicit CAN(QWidget *parent = nullptr);

    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;
    void SetAdapter(int device_type, bool is_tavrik) override;
    void RememberSettings() override;

    // Clock and preset table of the adapter model: device type 1 runs its CAN controller on
    // 42000 kHz, type 2 on 72000 kHz. Then the timing fields follow the rate choice.
    void SetDeviceType(int device_type);

    // Clock of the adapter's CAN controller in kHz, 0 until the model is known.
    int APB1CLK = 0;
    // The presets of the current model; none until the model is known.
    const canprotocol::PresetTable *baudlistsum = nullptr;
    QByteArray send_data;
    QByteArray CAN_Prefix;
    // A data report of the frame records and when it reached the page (microseconds since 1970).
    struct ReceivedFrame {
        Report report;
        qint64 time_us = 0;
    };
    QVector<ReceivedFrame> can_frames;
    int is_add_over = 1;

    QComboBox *mode_combo = nullptr;
    QComboBox *baud_combo = nullptr;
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
    CanFrameFilter *can_filter = nullptr; // what the table shows of can_model while a filter is set
    QLineEdit *id_filter_edit = nullptr;
    QPushButton *csv_button = nullptr;
    QPushButton *log_button = nullptr;
    QTimer *add_timer = nullptr;

    // The bootloader dialog of the current open, and the calculator while it is shown.
    QPointer<CAN_BOOT> can_boot;
    QPointer<CANBAUD> can_baud;
    // The open controller and the bootloader dialog holding it.
    BusClaim claim;

public slots:
    void OpenCAN() { OpenClose(); }
    void IndexChanged(int index);
    void OpenBAUD();
    void DealBaud(const QList<int> &values);
    void SendData();
    void AddItems();
    void ClearData();
    // The identifier filter's text changed: a list of identifiers and ranges filters the table;
    // a text that is neither is shown red and leaves the filter as it was.
    void FilterChanged(const QString &text);
    // The frames shown, to a CSV file or to a log of the Linux CAN tools' format.
    void ExportCsv();
    void ExportLog();
    void OpenCanBoot();
    void DealCANBOOT(const QString &text);

protected:
    QByteArray PrepareOpen() override;
    // "!W" starts the frame records; data reports are queued for the table, which takes
    // them in one batch shortly after the first; "!D" is not waited for.
    void Reply(const Report &report) override;
    // Notices are shown over the page.
    void notice(QMessageBox::Icon icon, const QString &text) override;

private:
    void init_ui();
    void addEvents();
    bool customRate() const;
    // The header of the current settings; nothing, after a notice, for an identifier out of
    // the frame type's range.
    std::optional<QByteArray> currentHeader();
    // Asks for a file and writes the shown frames to it, each as `line` makes it.
    void Export(const QString &caption, const QString &filter, const QByteArray &head,
                QByteArray (*line)(int number, const quint8 *record, qint64 time_us));

    // The page's settings in the settings file, once RememberSettings has run.
    RememberedSettings *remembered = nullptr;
    // The line of the last open.
    QByteArray open_line;
    // The frame records of a send, all on its "!W".
    Transfer *transfer = nullptr;
};
