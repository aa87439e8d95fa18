/*
 * Builds the I2C EEPROM window and connects its buttons to a read job and a write job, which talk
 * to the link. A click checks the fields, starts a job and locks the buttons; the job's finished
 * signal unlocks them, shows the hint and, after a read, the bytes in hex. The window forwards
 * link reports to whichever job is running, reads first. select_step records the operation for
 * StopCommand. close_result holds a close that is put off until a stopped job says so.
 */
#include "programmers/memory/i2c_eeprom.h"

#include "link/protocol.h"
#include "support/prompts.h"
#include "support/screenunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A hex field's value; the empty field counts as 0.
int FieldValue(const QLineEdit *edit)
{
    // toInt returns 0 for text it cannot parse, so an empty field reads as 0.
    return edit->text().toInt(nullptr, 16);
}

QLineEdit *HexField(int digits, QWidget *parent)
{
    auto *edit = new QLineEdit(QStringLiteral("0"), parent);
    // The validator lets through only hex digits; setMaxLength caps the digit count, and
    // ChooseChip later resets it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), edit));
    edit->setMaxLength(digits);
    return edit;
}

// Two upper-case hex digits and a blank for each byte.
QString HexText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes)
        text += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}
} // namespace

I2C_EEPROM::I2C_EEPROM(QWidget *page, const QByteArray &open_line, ModuleHandle flag)
    : BusDialog(page, flag), open_line(open_line)
{
    init_ui();
    addEvents();
    ChooseChip(eeprom::DefaultChip);
}

void I2C_EEPROM::init_ui()
{
    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window takes the middle three quarters of the primary screen; on a 1920x1080 screen
        // that is 1440x810 at (240, 135).
        setGeometry(area.x() + area.width() / 8, area.y() + area.height() / 8, area.width() * 3 / 4,
                    area.height() * 3 / 4);
    }
    setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));

    auto *data_group = new QGroupBox(QStringLiteral("接收/发送区"), this);
    text_area = new QPlainTextEdit(data_group);
    (new QVBoxLayout(data_group))->addWidget(text_area);

    auto *operation_group = new QGroupBox(QStringLiteral("操作"), this);
    device_box = new QComboBox(operation_group);
    // With AdjustToContents the box grows to the longest chip name.
    device_box->setSizeAdjustPolicy(QComboBox::AdjustToContents); // the whole chip name at any size
    for (const eeprom::Chip &chip : eeprom::chips)
        device_box->addItem(QString::fromLatin1(chip.name));
    device_box->setCurrentIndex(eeprom::DefaultChip);
    address_edit = HexField(2, operation_group);
    length_edit = HexField(3, operation_group);
    verify_box = new QCheckBox(QStringLiteral("读校验"), operation_group);
    verify_box->setChecked(true);
    write_button = new QPushButton(QStringLiteral("写入"), operation_group);
    write_button->setToolTip(QStringLiteral("按输入框的地址、长度将Hex显示区的数据写回EEPROM"));
    read_button = new QPushButton(QStringLiteral("读出"), operation_group);
    read_button->setToolTip(QStringLiteral("按输入框的地址、长度读取数据并显示"));
    stop_button = new QPushButton(QStringLiteral("结束指令"), operation_group);
    hint_label = new QLabel(QStringLiteral("提示:"), operation_group);
    hint_label->setStyleSheet(QStringLiteral("color: red;"));
    for (QWidget *w : std::initializer_list<QWidget *>{device_box, address_edit, length_edit, write_button, read_button,
                                                       stop_button})
        w->setFixedWidth(ControlWidth());

    auto *operations = new QGridLayout(operation_group);
    operations->addWidget(new QLabel(QStringLiteral("设备选择:"), operation_group), 0, 0);
    operations->addWidget(device_box, 0, 1);
    operations->addWidget(new QLabel(QStringLiteral("地址 0x:"), operation_group), 1, 0);
    operations->addWidget(address_edit, 1, 1);
    operations->addWidget(new QLabel(QStringLiteral("长度 0x:"), operation_group), 2, 0);
    operations->addWidget(length_edit, 2, 1);
    operations->addWidget(write_button, 3, 0);
    operations->addWidget(read_button, 3, 1);
    operations->addWidget(verify_box, 4, 0);
    operations->addWidget(stop_button, 4, 1);
    operations->addWidget(hint_label, 5, 0, 1, 2);
    operations->setRowStretch(6, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(data_group, 1);
    layout->addWidget(operation_group);
}

void I2C_EEPROM::addEvents()
{
    connect(read_button, &QPushButton::clicked, this, &I2C_EEPROM::ReadOut);
    connect(write_button, &QPushButton::clicked, this, &I2C_EEPROM::WriteIn);
    connect(stop_button, &QPushButton::clicked, this, &I2C_EEPROM::StopCommand);
    // Choosing a chip passes that chip and the opening line to both jobs, so a job started later
    // uses that chip.
    connect(device_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &I2C_EEPROM::ChooseChip);
    connect(&read_job, &EepromJob::finished, this, &I2C_EEPROM::ReadEnded);
    connect(&write_job, &EepromJob::finished, this, &I2C_EEPROM::WriteEnded);
    for (EepromJob *job : {static_cast<EepromJob *>(&read_job), static_cast<EepromJob *>(&write_job)}) {
        // Once a job reports that it has stopped, a close that was put off is carried out with its
        // saved result.
        connect(job, &EepromJob::stopped, this, [this] {
            if (close_result >= 0)
                done(close_result);
        });
    }
}

void I2C_EEPROM::Refuse(const QString &text)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, this);
}

void I2C_EEPROM::Begin(int step, const char *hint)
{
    select_step = step;
    hint_label->setText(QString::fromUtf8(hint));
    read_button->setEnabled(false);
    write_button->setEnabled(false);
    device_box->setEnabled(false);
}

void I2C_EEPROM::Idle(const char *hint)
{
    read_button->setEnabled(true);
    write_button->setEnabled(true);
    device_box->setEnabled(true);
    hint_label->setText(QString::fromUtf8(hint));
}

// The fields reach as far as the chip; the jobs address and write it as it wants.
void I2C_EEPROM::ChooseChip(int index)
{
    // The index is clamped into the list, so an out-of-range index from the combo box still picks
    // a chip.
    const eeprom::Chip &chip = eeprom::chips[qBound(0, index, int(eeprom::chips.size()) - 1)];
    address_edit->setMaxLength(eeprom::AddressDigits(chip));
    length_edit->setMaxLength(eeprom::LengthDigits(chip));
    read_job.setChip(chip, open_line);
    write_job.setChip(chip, open_line);
}

// A job that ended while it started (its first request could not be sent) has shown its end
// already: the window stays idle.
void I2C_EEPROM::ReadOut()
{
    const QString refusal = read_job.start(rcvClass, FieldValue(address_edit), FieldValue(length_edit));
    if (!refusal.isEmpty()) {
        Refuse(refusal);
        return;
    }
    // start can return no refusal and yet leave the job not running when its first send failed;
    // finished has then already reset the window.
    if (!read_job.running())
        return;
    text_area->clear();
    Begin(2, "提示:读取数据中");
}

void I2C_EEPROM::WriteIn()
{
    const QString text = text_area->toPlainText();
    // The text is checked before the job starts, so bad hex never reaches the job.
    if (!IsRightHex(text)) {
        Refuse(QStringLiteral("数据格式有误!"));
        return;
    }
    // The verify choice is set before start, so the job started sees it.
    write_job.verify = verify_box->isChecked();
    const QString refusal =
        write_job.start(rcvClass, FieldValue(address_edit), FieldValue(length_edit), HexStr2Str(text).toLatin1());
    if (!refusal.isEmpty()) {
        Refuse(refusal);
        return;
    }
    // The buttons lock only when the job is still running after start.
    if (write_job.running())
        Begin(3, "提示:正在写入数据中");
}

void I2C_EEPROM::StopCommand()
{
    // With nothing started from this window, stopping does nothing and leaves the hint as it is.
    if (select_step == 0)
        return;
    read_job.stop();
    write_job.stop();
    select_step = 0;
    Idle("提示:");
}

void I2C_EEPROM::ReadEnded(bool ok, const QString &message)
{
    select_step = 0;
    if (ok) {
        text_area->setPlainText(HexText(read_job.data()));
        text_area->moveCursor(QTextCursor::End);
    }
    Idle(ok ? "提示:读数据完成" : "提示:读数据失败");
    if (!message.isEmpty())
        Refuse(message);
}

void I2C_EEPROM::WriteEnded(bool ok, const QString &message)
{
    // After a successful write, select_step stays 3 until the next operation or a stop.
    if (!ok)
        select_step = 0;
    Idle(ok                           ? "提示:写入数据完成"
         : write_job.mismatch_at >= 0 ? "提示:写入校验失败"
                                      : "提示:写入数据失败");
    if (!message.isEmpty())
        Refuse(message);
}

void I2C_EEPROM::DealData(const Report &report)
{
    // A report goes to the read job first, and otherwise to the write job; with neither running it
    // is dropped.
    if (read_job.running())
        read_job.DealData(report);
    else if (write_job.running())
        write_job.DealData(report);
}

// Closing stops the job as "结束指令" does; a job that puts the bus back on the page's address
// first is waited for (its reply must not reach the page).
void I2C_EEPROM::done(int result)
{
    // StopCommand stops both jobs; when one still reports running afterwards, the close waits for
    // it and keeps the result.
    StopCommand();
    if (read_job.running() || write_job.running()) {
        close_result = result;
        return;
    }
    // Clearing close_result keeps a later stop signal from closing the window again.
    close_result = -1;
    BusDialog::done(result);
}
