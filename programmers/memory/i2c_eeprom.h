#pragma once
// The I2C EEPROM programmer window, opened from the I2C page while its bus is open as master:
// "读出" fills the hex text area from the chip, "写入" writes it back (and, with "读校验", reads it
// back and compares). The chip chosen sets the addresses and lengths reached, the pages and the
// write cycle. The window drives the read and write jobs and shows them; closing it stops the
// job as "结束指令" does.

#include "programmers/busdialog.h"
#include "engines/memory/eepromjob.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class I2C_EEPROM : public BusDialog
{
    Q_OBJECT
public:
    // `open_line`: the line the page opened the bus with.
    I2C_EEPROM(QWidget *page, const QByteArray &open_line, ModuleHandle flag);

    // 0 idle, 2 reading, 3 writing (stays 3 after a write until the next operation or stop).
    int select_step = 0;

    EepromReadJob read_job;
    EepromWriteJob write_job;

    QPlainTextEdit *text_area = nullptr;
    QComboBox *device_box = nullptr;
    QLineEdit *address_edit = nullptr;
    QLineEdit *length_edit = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *read_button = nullptr;
    QPushButton *stop_button = nullptr;
    QCheckBox *verify_box = nullptr;
    QLabel *hint_label = nullptr;

public slots:
    void DealData(const Report &report) override;
    void ReadOut();
    void WriteIn();
    void StopCommand();
    void ChooseChip(int index);

protected:
    void done(int result) override;

private:
    void init_ui();
    void addEvents();
    void Begin(int step, const char *hint);
    void ReadEnded(bool ok, const QString &message);
    void WriteEnded(bool ok, const QString &message);
    void Idle(const char *hint);
    void Refuse(const QString &text);

    QByteArray open_line;
    int close_result = -1; // the window closes with this once a stopped job has put the bus back
};
