#pragma once
// What the bootloader programmer windows share: the chip list and the chip change, the choice and
// load of the HEX image, the refusals of the engine's checks before an operation, the buttons'
// operations on the BootEngine and the display of what the engine reports. Each window builds its
// own controls, makes its transport and engine, and tells through `Look` and its hooks how it
// differs.

#include "engines/bootloader/bootengine.h"
#include "engines/bootloader/mytarnmap.h"
#include "programmers/busdialog.h"

#include <QMessageBox>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class BootDialog : public BusDialog
{
    Q_OBJECT
public:
    // The ways the windows differ that are only data.
    struct Look {
        bool timed_boxes;             // the window's boxes close by themselves
        bool start_needs_image;       // "启动" wants the HEX image loaded as well
        bool checks_packet_size;      // writing, reading back and auto mode check the packet size first
        bool crc_verify;              // "校验" runs on the target's CRC and has no share to show
        bool failure_unlocks;         // a failed operation gives the groups back
        bool stop_shows_zero;         // after "停止" an emptied bar shows 0%
        const char *start_failure;    // the status when "启动" fails, when not the shared one
        const char *save_failed;      // the status when the read image cannot be saved
        const char *cannot_write;     // the box then, %1 the file
        RcvData::Severity error_severity; // the box of an operation the engine ends with an error
    };

    QList<MyTarnmap> TarnmapInfos;
    BootEngine *engine = nullptr;
    QString my_file_path; // the target file of "读芯片"

    QGroupBox *chip_group = nullptr;
    QGroupBox *hex_group = nullptr;
    QGroupBox *single_group = nullptr;
    QPushButton *chip_button = nullptr;
    QComboBox *chip_box = nullptr;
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
    // Under the status: the data of the loaded image's file that lie outside the chip and were
    // left out, until another image is loaded or the chip changes; hidden when there are none.
    QLabel *dropped_label = nullptr;
    QProgressBar *progress_bar = nullptr;

    // The chosen chip, or nullptr while the combo box shows no name.
    const MyTarnmap *chip() const;

public slots:
    virtual void ChooseChip() = 0;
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
    BootDialog(QWidget *page, ModuleHandle flag, const Look &look);

    // Connects the buttons and the engine; the window calls it once its controls and engine exist.
    void addEvents();
    // Closing ends the running operation as "停止" does.
    void done(int result) override;

    // Whether the adapter's bus of the window is open.
    virtual bool linkOpen() const = 0;
    // The bus name in the settings keys.
    virtual QString settingsBus() const = 0;
    // The window's part of a chip change, after the image is dropped and the go buttons are set.
    virtual void chipChanged(const MyTarnmap &chip) = 0;
    // Called right before each operation starts.
    virtual void prepare() {}
    // Called before auto mode starts, ahead of prepare().
    virtual void prepareAuto() {}
    // A field of up to eight hex digits (empty counts as 0); nothing, after a box, when it holds
    // anything else.
    virtual std::optional<quint32> field(const QLineEdit *edit);
    virtual void setGroupsEnabled(bool enabled);

    void box(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    // Fills the chip list from the chip files in `folder`.
    void listChips(const QString &folder);
    // What the window knows for the checks before an operation.
    BootSetup setup() const;
    // The operation may start; else the refusal is shown in a box.
    bool allowed(const std::optional<BootRefusal> &refusal);
    void setStatus(const QString &text);
    // Shows what the loaded image left out of its file, or hides the line for an empty text.
    void showDropped(const QString &warning);

private:
    bool ready(bool needs_image, bool needs_packet_size);
    void run(bool (BootEngine::*operation)(), bool needs_packet_size);
    void go(quint32 address);
    void showBegun(BootOperation operation);
    void showProgress(int percent);
    void showSucceeded(BootOperation operation);
    void showFailed(BootOperation operation);
    void showAborted(const QString &error);
    void SaveReadChip();

    const Look look;
};
