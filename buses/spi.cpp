#include "buses/spi.h"

#include "buses/receivearea.h"
#include "buses/terminal.h"
#include "link/protocol.h"
#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/spi_flash.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int ReceiveLimit = 5000;

template <size_t N> QStringList labels(const SpiChoice (&choices)[N])
{
    QStringList list;
    for (const SpiChoice &c : choices)
        list << QString::fromUtf8(c.label);
    return list;
}
} // namespace

const SpiChoice spiControls[1] = {{"软件半双工", ""}};
const SpiChoice spiModes[2] = {{"主机", "M"}, {"从机", "S"}};
const SpiChoice spiPhases[2] = {{"第一边沿采样", "0"}, {"第二边沿采样", "1"}};
const SpiChoice spiPolarities[2] = {{"空闲低电平", "0"}, {"空闲高电平", "1"}};
const SpiChoice spiSelects[2] = {{"低电平", "L"}, {"高电平", "H"}};
const SpiChoice spiOrders[2] = {{"高位在前", "M"}, {"低位在前", "L"}};
const char *const spiClocks[8] = {
    "21M(Tavrik)/36M(TAVRIK2)",    "10.5M(Tavrik)/18M(TAVRIK2)",   "5.25M(Tavrik)/9M(TAVRIK2)",
    "2.6M(Tavrik)/4.5M(TAVRIK2)",  "1.3M(Tavrik)/2.25M(TAVRIK2)",  "656K(Tavrik)/1.125M(TAVRIK2)",
    "328K(Tavrik)/562.5K(TAVRIK2)", "164K(Tavrik)/281.25K(TAVRIK2)",
};

QByteArray SpiOpenLine(const SpiSettings &s)
{
    return QByteArray("?M SPI_NORMAL MSTR") + spiModes[s.mode].sent + " CPHA" + spiPhases[s.phase].sent + " CPOL" +
           spiPolarities[s.polarity].sent + " NSSL" + spiSelects[s.select].sent + " MLST" + spiOrders[s.order].sent +
           " BAUD" + QByteArray::number(2 << s.clock) + " \r\n";
}

QByteArray SpiCloseLine()
{
    return "?M SPI_NORMAL CLOSE \r\n";
}

SPI::SPI(QWidget *parent)
    : TerminalPage(&RcvData::step_spi, "SPI模块已打开", "SPI模块已关闭", parent)
{
    setWindowTitle(QStringLiteral("SPI"));
    init_ui();
    addEvents();
    CloseSet();
    init_states();
}

void SPI::init_ui()
{
    const int width = terminal::ControlWidth();

    auto *rcv_group = terminal::BlueGroup(QStringLiteral("接收区"), this);
    rcv_area = new ReceiveArea(rcv_group);
    (new QVBoxLayout(rcv_group))->addWidget(rcv_area);
    auto *send_group = terminal::BlueGroup(QStringLiteral("发送区"), this);
    send_area = new QPlainTextEdit(QStringLiteral("11 22 33 44 55 66 77 88 99 00"), send_group);
    (new QVBoxLayout(send_group))->addWidget(send_area);
    auto *left = new QVBoxLayout;
    left->addWidget(rcv_group, 3);
    left->addWidget(send_group, 1);

    control_box = terminal::ChoiceBox(labels(spiControls), this);
    mode_box = terminal::ChoiceBox(labels(spiModes), this);
    phase_box = terminal::ChoiceBox(labels(spiPhases), this);
    polarity_box = terminal::ChoiceBox(labels(spiPolarities), this);
    select_box = terminal::ChoiceBox(labels(spiSelects), this);
    order_box = terminal::ChoiceBox(labels(spiOrders), this);
    QStringList clocks;
    for (const char *c : spiClocks)
        clocks << QString::fromLatin1(c);
    clock_box = terminal::ChoiceBox(clocks, this);
    clock_box->view()->setMinimumWidth(int(width * 2.8));
    phase_box->view()->setMinimumWidth(int(width * 1.2));
    polarity_box->view()->setMinimumWidth(int(width * 1.2));
    send_count_edit = new QLineEdit(QStringLiteral("0"), this);
    send_count_edit->setReadOnly(true);
    rcv_count_edit = new QLineEdit(QStringLiteral("0"), this);
    rcv_count_edit->setReadOnly(true);
    timed_box = new QCheckBox(QStringLiteral("定时发送"), this);
    interval_edit = new QLineEdit(QStringLiteral("1000"), this);
    interval_edit->setValidator(new QIntValidator(0, 1000, interval_edit));
    hex_show_box = new QCheckBox(QStringLiteral("Hex显示"), this);
    hex_show_box->setChecked(true);
    hex_send_box = new QCheckBox(QStringLiteral("Hex发送"), this);
    hex_send_box->setChecked(true);
    new_line_box = new QCheckBox(QStringLiteral("发送新行"), this);
    stamp_box = new QCheckBox(QStringLiteral("时间戳"), this);
    open_button = new QPushButton(QStringLiteral("打开"), this);

    auto *settings_group = terminal::BlueGroup(QStringLiteral("设置"), this);
    auto *grid = new QGridLayout(settings_group);
    const auto row = [grid](int r, QWidget *a, QWidget *b) {
        grid->addWidget(a, r, 0);
        if (b)
            grid->addWidget(b, r, 1);
    };
    const auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    row(0, label("控制模式:"), control_box);
    row(1, label("主从模式:"), mode_box);
    row(2, label("时钟相位:"), phase_box);
    row(3, label("时钟极性:"), polarity_box);
    row(4, label("片选极性:"), select_box);
    row(5, label("移位方向:"), order_box);
    row(6, label("时钟频率:"), clock_box);
    row(7, label("发送:"), send_count_edit);
    row(8, label("接收"), rcv_count_edit);
    row(9, timed_box, interval_edit);
    row(10, hex_show_box, hex_send_box);
    row(11, new_line_box, stamp_box);
    row(12, open_button, nullptr);

    auto *operation_group = terminal::BlueGroup(QStringLiteral("操作"), this);
    auto *operations = new QGridLayout(operation_group);
    read_count_spin = new QSpinBox(operation_group);
    read_count_spin->setRange(1, 1024);
    write_button = new QPushButton(QStringLiteral("写数据"), operation_group);
    read_button = new QPushButton(QStringLiteral("读数据"), operation_group);
    write_read_button = new QPushButton(QStringLiteral("写读数据"), operation_group);
    sync_button = new QPushButton(QStringLiteral("同步数据"), operation_group);
    clear_button = new QPushButton(QStringLiteral("清除显示"), operation_group);
    operations->addWidget(new QLabel(QStringLiteral("读字节数:"), operation_group), 0, 0);
    operations->addWidget(read_count_spin, 0, 1);
    operations->addWidget(write_button, 1, 0);
    operations->addWidget(read_button, 1, 1);
    operations->addWidget(write_read_button, 2, 0);
    operations->addWidget(sync_button, 2, 1);
    operations->addWidget(clear_button, 3, 0);

    auto *dialog_group = new QGroupBox(this);
    auto *dialogs = new QHBoxLayout(dialog_group);
    flash_button = new QPushButton(QStringLiteral("SPI_FLASH"), dialog_group);
    boot_button = new QPushButton(QStringLiteral("SPI_BOOT"), dialog_group);
    dialogs->addWidget(flash_button);
    dialogs->addWidget(boot_button);

    for (QWidget *w : std::initializer_list<QWidget *>{
             send_count_edit, rcv_count_edit, timed_box, interval_edit, hex_show_box, hex_send_box, new_line_box,
             stamp_box, open_button, read_count_spin, write_button, read_button, write_read_button, sync_button,
             clear_button, flash_button, boot_button})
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
    terminal = new Terminal(this, spi_send_all, ReceiveLimit,
                            {rcv_area, send_count_edit, rcv_count_edit, hex_show_box, stamp_box});
}

void SPI::addEvents()
{
    connect(open_button, &QPushButton::clicked, this, &SPI::OpenSPI);
    connect(write_button, &QPushButton::clicked, this, &SPI::WriteData);
    connect(read_button, &QPushButton::clicked, this, &SPI::ReadData);
    connect(write_read_button, &QPushButton::clicked, this, &SPI::WRData);
    connect(sync_button, &QPushButton::clicked, this, &SPI::Synchronous);
    connect(clear_button, &QPushButton::clicked, this, &SPI::ClearData);
    connect(timed_box, &QCheckBox::clicked, this, &SPI::TimeSend);
    connect(time_send, &QTimer::timeout, this, &SPI::SendData);
    connect(boot_button, &QPushButton::clicked, this, &SPI::ShowBoot);
    connect(flash_button, &QPushButton::clicked, this, &SPI::ShowFlash);
}

QList<QComboBox *> SPI::settingBoxes() const
{
    return {control_box, mode_box, phase_box, polarity_box, select_box, order_box, clock_box};
}

SpiSettings SPI::settings() const
{
    SpiSettings s;
    s.control = control_box->currentIndex();
    s.mode = mode_box->currentIndex();
    s.phase = phase_box->currentIndex();
    s.polarity = polarity_box->currentIndex();
    s.select = select_box->currentIndex();
    s.order = order_box->currentIndex();
    s.clock = clock_box->currentIndex();
    return s;
}

bool SPI::isMaster() const
{
    return mode_box->currentIndex() == 0;
}

void SPI::init_states()
{
    for (QPushButton *b : {open_button, write_button, read_button, write_read_button, sync_button, boot_button,
                           flash_button})
        b->setEnabled(false);
    for (QComboBox *box : settingBoxes())
        box->setEnabled(true);
    clear_button->setEnabled(true);
}

void SPI::start_init()
{
    open_button->setEnabled(true);
}

void SPI::send(const QByteArray &line, const QByteArray &data)
{
    rcvClass->SendData(rcvClass->GetSend(line, data));
}

void SPI::OpenSPI()
{
    if (!rcvClass)
        return;
    if (open_button->text() == QStringLiteral("打开")) {
        if (!rcvClass->HasOpenModule())
            return;
        rcvClass->step_spi = 1;
        is_open = 1;
        spi_send_all = 1;
        testcommand = SpiOpenLine(settings());
        send(testcommand);
    } else {
        is_open = 0;
        send(SpiCloseLine());
    }
}

void SPI::OpenSet()
{
    delete SPI_BOOT;
    delete SPI_FLASH;
    SPI_BOOT = new ::I2C_BOOT(this, testcommand);
    SPI_FLASH = new ::SPI_FLASH(this);
    SPI_BOOT->rcvClass = rcvClass;
    SPI_FLASH->rcvClass = rcvClass;
    connect(SPI_BOOT, &BusDialog::signal, this, &SPI::DealSPIBOOT);
    connect(SPI_FLASH, &BusDialog::signal, this, &SPI::DealSPIFLASH);
    if (rcvClass) {
        connect(rcvClass.data(), &RcvData::signal_spiboot, SPI_BOOT.data(), &BusDialog::DealData);
        connect(rcvClass.data(), &RcvData::signal_spiflash, SPI_FLASH.data(), &BusDialog::DealData);
    }
    for (QComboBox *box : settingBoxes())
        box->setEnabled(false);
    const bool master = isMaster();
    for (QPushButton *b : {write_button, read_button, write_read_button, boot_button, flash_button})
        b->setEnabled(master);
    sync_button->setEnabled(!master);
    open_button->setText(QStringLiteral("关闭"));
}

void SPI::CloseSet()
{
    timed_box->setChecked(false);
    time_send->stop();
    terminal->Abandon();
    for (QComboBox *box : settingBoxes())
        box->setEnabled(true);
    for (QPushButton *b : {write_button, read_button, write_read_button, boot_button, flash_button, sync_button})
        b->setEnabled(false);
    open_button->setText(QStringLiteral("打开"));
}

void SPI::StartTransfer(bool write_read)
{
    if (!terminal->BeginSend(send_area->toPlainText(), hex_send_box->isChecked(), new_line_box->isChecked()))
        return;
    const QByteArray count = protocol::HexCount(terminal->send_data.size());
    if (write_read)
        send("?WR 0 0 " + count + " " + protocol::HexCount(read_count_spin->value()) + " \r\n");
    else
        send("?W 0 " + count + " \r\n");
}

void SPI::WriteData()
{
    StartTransfer(false);
}

void SPI::Synchronous()
{
    StartTransfer(false);
}

void SPI::WRData()
{
    SendData();
}

void SPI::SendData()
{
    StartTransfer(true);
}

// A read while a transfer runs would take over the expected reply and leave the transfer's
// reply watch to fire: it waits until the transfer is over.
void SPI::ReadData()
{
    if (!rcvClass || spi_send_all == 0)
        return;
    send("?R 0 " + protocol::HexCount(read_count_spin->value()) + " \r\n");
}

void SPI::TimeSend()
{
    terminal->TimeSend(open_button->text() == QStringLiteral("关闭"), QStringLiteral("SPI模块未打开"), timed_box,
                       interval_edit, time_send);
}

void SPI::ClearData()
{
    terminal->ClearCounts();
    terminal->send_count_now = 0;
    spi_send_all = 1;
}

void SPI::HandOver()
{
    timed_box->setChecked(false);
    time_send->stop();
    terminal->Abandon();
}

void SPI::ShowBoot()
{
    if (!rcvClass || !SPI_BOOT)
        return;
    HandOver();
    SPI_BOOT->setWindowTitle(QStringLiteral("SPI_BOOT"));
    rcvClass->step_spi = 0;
    rcvClass->step_spiflash = 0;
    rcvClass->step_spiboot = 1;
    SPI_BOOT->show();
}

void SPI::ShowFlash()
{
    if (!rcvClass || !SPI_FLASH)
        return;
    HandOver();
    SPI_FLASH->setWindowTitle(QStringLiteral("SPI_FLASH"));
    rcvClass->step_spi = 0;
    rcvClass->step_spiboot = 0;
    rcvClass->step_spiflash = 1;
    SPI_FLASH->show();
}

void SPI::DealSPIBOOT(const QString &text)
{
    if (rcvClass && text == QStringLiteral("SPI_BOOT"))
        rcvClass->step_spi = 1;
}

void SPI::DealSPIFLASH(const QString &text)
{
    if (rcvClass && text == QStringLiteral("SPI_FLASH"))
        rcvClass->step_spi = 1;
}
