#pragma once
// The SPI flash programmer window, opened from the SPI page while its bus is open as master:
// identification, read, write and erase of a serial NOR flash, and the file image (burn with an
// index, write at an address). The jobs run in SpiFlashEngine; the window takes the user's input
// and shows what the engine reports.

#include "programmers/busdialog.h"
#include "engines/memory/flashimage.h"
#include "engines/memory/spiflashengine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class SPI_FLASH : public BusDialog
{
    Q_OBJECT
public:
    SPI_FLASH(QWidget *page, ModuleHandle flag);

    SpiFlashEngine engine;
    spiflash::FlashImage files; // the chosen files

    QPlainTextEdit *data_edit = nullptr;
    QPlainTextEdit *file_list = nullptr;
    QPushButton *choose_button = nullptr;
    QComboBox *index_box = nullptr;
    QComboBox *device_box = nullptr;
    QLineEdit *address_edit = nullptr;
    QLineEdit *length_edit = nullptr;
    QLineEdit *id_edit = nullptr;
    QLabel *size_label = nullptr;
    QPushButton *read_id_button = nullptr;
    QPushButton *read_button = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *erase_all_button = nullptr;
    QPushButton *erase_block_button = nullptr;
    QPushButton *erase_sector_button = nullptr;
    QPushButton *burn_button = nullptr;
    QPushButton *write_address_button = nullptr;
    QCheckBox *verify_box = nullptr;
    QPushButton *stop_button = nullptr;
    QLabel *hint_label = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *rate_label = nullptr;

public slots:
    void DealData(const Report &report) override;
    void ReadID();
    void ReadOut();
    void WriteIn();
    void EraseAll();
    void EraseBlock();
    void EraseSector();
    void StopCommand();
    void ChooseFiles();
    void ChooseIndex();
    void BurnAll();
    void WriteAddress();

protected:
    void done(int result) override;

private:
    void init_ui();
    void addEvents();
    // Shows why a job did not start, or disables the buttons while it runs; true when it runs.
    bool Started(const QString &refusal);
    void Refuse(const QString &text);
    void Finished();
    void EnableButtons(bool enabled);
    void ShowProgress(int value, int maximum);
    void ShowRate();
    qint64 Field(const QLineEdit *edit) const;

    QTimer *rate_timer = nullptr;
    int index_space = 1024; // the "索引空间" choice for the next file choice
    int close_result = -1;  // the window closes with this once the job has written back what it kept
};
