#include "buses/i2c.h"

#include "buses/receivearea.h"
#include "buses/terminal.h"
#include "link/protocol.h"
#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/i2c_eeprom.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int ReceiveLimit = 5000;

template <size_t N> QStringList labels(const I2cChoice (&choices)[N])
{
    QStringList list;
    for (const I2cChoice &c : choices)
        list << QString::fromUtf8(c.label);
    return list;
}
} // namespace

const I2cChoice i2cModes[2] = {{"主机", "M"}, {"从机", "S"}};
const I2cChoice i2cAddressModes[1] = {{"7bit", "7"}};
const I2cChoice i2cClocks[3] = {{"100KHz", "100"}, {"400KHz", "400"}, {"1000KHz", "1000"}};

QByteArray I2cOpenLine(const I2cSettings &s)
{
    QByteArray line = QByteArray("?M IIC_NORMAL MST") + i2cModes[s.mode].sent + " ADD" +
                      i2cAddressModes[s.address_mode].sent + " CLK" + i2cClocks[s.clock].sent + " SAD" +
                      s.address.trimmed().toLatin1();
    if (s.mode == 1) {
        line += s.delay ? " DEL1" : " DEL0";
        line += s.nack ? " NAK1 " : " NAK0 ";
        line += "NAN" + QByteArray::number(s.nack_count);
    }
    line += s.pull_up ? " PU1" : " PU0";
    return line + " \r\n";
}

QByteArray I2cCloseLine()
{
    return "?M IIC_NORMAL CLOSE \r\n";
}

I2C::I2C(QWidget *parent)
    : TerminalPage(&RcvData::step_i2c, "I2C模块已打开", "I2C模块已关闭", parent)
{
    setWindowTitle(QStringLiteral("I2C"));
    init_ui();
    addEvents();
    CloseSet();
    init_states();
}

void I2C::init_ui()
{
    const int width = terminal::ControlWidth();

    auto *rcv_group = terminal::BlueGroup(QStringLiteral("接收区"), this);
    rcv_area = new ReceiveArea(rcv_group);
    (new QVBoxLayout(rcv_group))->addWidget(rcv_area);
    auto *send_group = terminal::BlueGroup(QStringLiteral("发送区"), this);
    send_area = new QPlainTextEdit(QStringLiteral("00 11 22 33 44 55 66 77 88"), send_group);
    (new QVBoxLayout(send_group))->addWidget(send_area);
    auto *left = new QVBoxLayout;
    left->addWidget(rcv_group, 3);
    left->addWidget(send_group, 1);

    mode_box = terminal::ChoiceBox(labels(i2cModes), this);
    address_mode_box = terminal::ChoiceBox(labels(i2cAddressModes), this);
    clock_box = terminal::ChoiceBox(labels(i2cClocks), this);
    address_edit = new QLineEdit(QStringLiteral("55"), this);
    address_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), address_edit));
    address_edit->setMaxLength(2);
    send_count_edit = new QLineEdit(QStringLiteral("0"), this);
    send_count_edit->setReadOnly(true);
    rcv_count_edit = new QLineEdit(QStringLiteral("0"), this);
    rcv_count_edit->setReadOnly(true);
    timed_box = new QCheckBox(QStringLiteral("定时发送"), this);
    interval_edit = new QLineEdit(QStringLiteral("1000"), this);
    interval_edit->setValidator(new QIntValidator(0, 1000, interval_edit));
    nack_box = new QCheckBox(QStringLiteral("发送NACK"), this);
    nack_spin = new QSpinBox(this);
    nack_spin->setRange(1, 255);
    nack_spin->setToolTip(QStringLiteral("多少个数据后发送NACK"));
    delay_box = new QCheckBox(QStringLiteral("接收延时"), this);
    pull_up_box = new QCheckBox(QStringLiteral("内部上拉"), this);
    pull_up_box->setChecked(true);
    hex_show_box = new QCheckBox(QStringLiteral("Hex显示"), this);
    hex_show_box->setChecked(true);
    hex_send_box = new QCheckBox(QStringLiteral("Hex发送"), this);
    hex_send_box->setChecked(true);
    stamp_box = new QCheckBox(QStringLiteral("时间戳"), this);
    new_line_box = new QCheckBox(QStringLiteral("发送新行"), this);
    open_button = new QPushButton(QStringLiteral("打开"), this);

    auto *settings_group = terminal::BlueGroup(QStringLiteral("设置"), this);
    auto *grid = new QGridLayout(settings_group);
    const auto row = [grid](int r, QWidget *a, QWidget *b) {
        grid->addWidget(a, r, 0);
        if (b)
            grid->addWidget(b, r, 1);
    };
    const auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    row(0, label("主从模式:"), mode_box);
    row(1, label("地址模式:"), address_mode_box);
    row(2, label("时钟频率:"), clock_box);
    row(3, label("从机地址0x:"), address_edit);
    row(4, label("发送:"), send_count_edit);
    row(5, label("接收:"), rcv_count_edit);
    row(6, timed_box, interval_edit);
    row(7, nack_box, nack_spin);
    row(8, delay_box, pull_up_box);
    row(9, hex_show_box, hex_send_box);
    row(10, stamp_box, new_line_box);
    row(11, open_button, nullptr);

    auto *operation_group = terminal::BlueGroup(QStringLiteral("操作"), this);
    auto *operations = new QGridLayout(operation_group);
    read_count_spin = new QSpinBox(operation_group);
    read_count_spin->setRange(1, 1024);
    write_button = new QPushButton(QStringLiteral("写数据"), operation_group);
    read_button = new QPushButton(QStringLiteral("读数据"), operation_group);
    write_read_button = new QPushButton(QStringLiteral("写读数据"), operation_group);
    scan_button = new QPushButton(QStringLiteral("扫描从机"), operation_group);
    sync_button = new QPushButton(QStringLiteral("同步数据"), operation_group);
    clear_button = new QPushButton(QStringLiteral("清除显示"), operation_group);
    operations->addWidget(new QLabel(QStringLiteral("读字节数:"), operation_group), 0, 0);
    operations->addWidget(read_count_spin, 0, 1);
    operations->addWidget(write_button, 1, 0);
    operations->addWidget(read_button, 1, 1);
    operations->addWidget(write_read_button, 2, 0);
    operations->addWidget(scan_button, 2, 1);
    operations->addWidget(sync_button, 3, 0);
    operations->addWidget(clear_button, 3, 1);

    auto *dialog_group = new QGroupBox(this);
    auto *dialogs = new QHBoxLayout(dialog_group);
    eeprom_button = new QPushButton(QStringLiteral("I2C_EEPROM"), dialog_group);
    boot_button = new QPushButton(QStringLiteral("I2C_BOOT"), dialog_group);
    dialogs->addWidget(eeprom_button);
    dialogs->addWidget(boot_button);

    for (QWidget *w : std::initializer_list<QWidget *>{
             address_edit, send_count_edit, rcv_count_edit, timed_box, interval_edit, nack_box, nack_spin, delay_box,
             pull_up_box, hex_show_box, hex_send_box, stamp_box, new_line_box, open_button, read_count_spin,
             write_button, read_button, write_read_button, scan_button, sync_button, clear_button, eeprom_button,
             boot_button})
        w->setFixedWidth(width);

    auto *right = new QVBoxLayout;
    right->addWidget(settings_group);
    right->addWidget(operation_group);
    right->addStretch(1);
    right->addWidget(dialog_group);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    time_send = new QTimer(this);
    terminal = new Terminal(this, i2c_send_all, ReceiveLimit,
                            {rcv_area, send_count_edit, rcv_count_edit, hex_show_box, stamp_box});
}

void I2C::addEvents()
{
    connect(open_button, &QPushButton::clicked, this, &I2C::OpenI2C);
    connect(write_button, &QPushButton::clicked, this, &I2C::WriteData);
    connect(read_button, &QPushButton::clicked, this, &I2C::ReadData);
    connect(write_read_button, &QPushButton::clicked, this, &I2C::WRData);
    connect(scan_button, &QPushButton::clicked, this, &I2C::Scan);
    connect(sync_button, &QPushButton::clicked, this, &I2C::Synchronous);
    connect(clear_button, &QPushButton::clicked, this, &I2C::ClearData);
    connect(timed_box, &QCheckBox::clicked, this, &I2C::TimeSend);
    connect(time_send, &QTimer::timeout, this, &I2C::SendData);
    connect(mode_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &I2C::StateChange);
    connect(boot_button, &QPushButton::clicked, this, &I2C::ShowBoot);
    connect(eeprom_button, &QPushButton::clicked, this, &I2C::ShowEEPROM);
}

I2cSettings I2C::settings() const
{
    I2cSettings s;
    s.mode = mode_box->currentIndex();
    s.address_mode = address_mode_box->currentIndex();
    s.clock = clock_box->currentIndex();
    s.address = address_edit->text();
    s.delay = delay_box->isChecked();
    s.nack = nack_box->isChecked();
    s.nack_count = nack_spin->value();
    s.pull_up = pull_up_box->isChecked();
    return s;
}

bool I2C::isMaster() const
{
    return mode_box->currentIndex() == 0;
}

void I2C::init_states()
{
    for (QPushButton *b : {open_button, write_button, read_button, write_read_button, scan_button, sync_button,
                           boot_button, eeprom_button})
        b->setEnabled(false);
    clear_button->setEnabled(true);
}

void I2C::start_init()
{
    open_button->setEnabled(true);
}

void I2C::StateChange()
{
    const bool slave = !isMaster();
    if (!slave) {
        delay_box->setChecked(false);
        nack_box->setChecked(false);
    }
    delay_box->setEnabled(slave);
    nack_box->setEnabled(slave);
    nack_spin->setEnabled(slave);
}

void I2C::send(const QByteArray &line, const QByteArray &data)
{
    rcvClass->SendData(rcvClass->GetSend(line, data));
}

void I2C::OpenI2C()
{
    if (!rcvClass)
        return;
    if (open_button->text() == QStringLiteral("打开")) {
        if (!rcvClass->HasOpenModule())
            return;
        rcvClass->step_i2c = 1;
        is_open = 1;
        i2c_send_all = 1;
        terminal->send_count_now = 0;
        testcommand = I2cOpenLine(settings());
        send(testcommand);
    } else {
        is_open = 0;
        send(I2cCloseLine());
    }
}

void I2C::OpenSet()
{
    delete I2C_BOOT;
    delete I2C_EEPROM;
    I2C_BOOT = new ::I2C_BOOT(this, testcommand);
    I2C_EEPROM = new ::I2C_EEPROM(this);
    I2C_BOOT->rcvClass = rcvClass;
    I2C_EEPROM->rcvClass = rcvClass;
    connect(I2C_BOOT, &BusDialog::signal, this, &I2C::DealI2CBOOT);
    connect(I2C_EEPROM, &BusDialog::signal, this, &I2C::DealI2CEEPROM);
    if (rcvClass) {
        connect(rcvClass.data(), &RcvData::signal_i2cboot, I2C_BOOT.data(), &BusDialog::DealData);
        connect(rcvClass.data(), &RcvData::signal_i2ceeprom, I2C_EEPROM.data(), &BusDialog::DealData);
    }
    open_button->setText(QStringLiteral("关闭"));
    for (QWidget *w : {static_cast<QWidget *>(mode_box), static_cast<QWidget *>(pull_up_box),
                       static_cast<QWidget *>(address_mode_box), static_cast<QWidget *>(clock_box),
                       static_cast<QWidget *>(address_edit), static_cast<QWidget *>(delay_box),
                       static_cast<QWidget *>(nack_box), static_cast<QWidget *>(nack_spin)})
        w->setEnabled(false);
    const bool master = isMaster();
    for (QPushButton *b : {write_button, read_button, write_read_button, scan_button, boot_button, eeprom_button})
        b->setEnabled(master);
    sync_button->setEnabled(!master);
}

void I2C::CloseSet()
{
    timed_box->setChecked(false);
    time_send->stop();
    open_button->setText(QStringLiteral("打开"));
    terminal->Abandon();
    for (QWidget *w : {static_cast<QWidget *>(mode_box), static_cast<QWidget *>(pull_up_box),
                       static_cast<QWidget *>(address_mode_box), static_cast<QWidget *>(clock_box),
                       static_cast<QWidget *>(address_edit)})
        w->setEnabled(true);
    for (QPushButton *b : {write_button, read_button, write_read_button, scan_button, sync_button, boot_button,
                           eeprom_button})
        b->setEnabled(false);
    StateChange();
}

void I2C::StartTransfer(bool write_read)
{
    if (!terminal->BeginSend(send_area->toPlainText(), hex_send_box->isChecked(), new_line_box->isChecked()))
        return;
    const QByteArray count = protocol::HexCount(terminal->send_data.size());
    if (write_read)
        send("?WR 0 0 " + count + " " + protocol::HexCount(read_count_spin->value()) + " \r\n");
    else
        send("?W 0 " + count + " \r\n");
}

void I2C::WriteData()
{
    StartTransfer(false);
}

void I2C::Synchronous()
{
    StartTransfer(false);
}

void I2C::WRData()
{
    SendData();
}

void I2C::SendData()
{
    StartTransfer(true);
}

// A read or a scan while a transfer runs would take over the expected reply and leave the
// transfer's reply watch to fire: both wait until the transfer is over.
void I2C::ReadData()
{
    if (!rcvClass || i2c_send_all == 0)
        return;
    send("?R 0 " + protocol::HexCount(read_count_spin->value()) + " \r\n");
}

void I2C::Scan()
{
    if (!rcvClass || i2c_send_all == 0)
        return;
    terminal->send_count_now = 0;
    send("?D 00 40 \r\n");
}

void I2C::TimeSend()
{
    terminal->TimeSend(open_button->text() == QStringLiteral("关闭"), QStringLiteral("I2C模块未打开"), timed_box,
                       interval_edit, time_send);
}

void I2C::ClearData()
{
    terminal->ClearCounts();
    terminal->send_count_now = 0;
    i2c_send_all = 1;
}

void I2C::HandOver()
{
    timed_box->setChecked(false);
    time_send->stop();
    terminal->Abandon();
}

void I2C::ShowBoot()
{
    if (!rcvClass || !I2C_BOOT)
        return;
    HandOver();
    I2C_BOOT->setWindowTitle(QStringLiteral("I2C_BOOT"));
    rcvClass->step_i2c = 0;
    rcvClass->step_i2ceeprom = 0;
    rcvClass->step_i2cboot = 1;
    // After the flags: the reply belongs to the window, not to the page.
    send("?M SIGNAL0 DC AMPLVDD \r\n");
    I2C_BOOT->show();
}

void I2C::ShowEEPROM()
{
    if (!rcvClass || !I2C_EEPROM)
        return;
    HandOver();
    I2C_EEPROM->setWindowTitle(QStringLiteral("I2C_EEPROM"));
    rcvClass->step_i2c = 0;
    rcvClass->step_i2cboot = 0;
    rcvClass->step_i2ceeprom = 1;
    I2C_EEPROM->show();
}

void I2C::DealI2CBOOT(const QString &text)
{
    if (rcvClass && text == QStringLiteral("I2C_BOOT"))
        rcvClass->step_i2c = 1;
}

void I2C::DealI2CEEPROM(const QString &text)
{
    if (rcvClass && text == QStringLiteral("I2C_EEPROM"))
        rcvClass->step_i2c = 1;
}
