/*
 * Builds the UART page on top of TerminalPage: its settings rows, the pin inversion boxes and the
 * operation buttons, and turns the chosen settings into the open line. The mode choice decides
 * whether the flow-control boxes and the slave address can be used. When a transfer's reply is
 * lost while the port is open, the page restarts the port: it sends the close line, reopens with
 * the same settings once the close is confirmed, and then treats the transfer as over. While
 * restart is not None, SendData sends nothing and DealData consumes the confirmations.
 */
#include "buses/uart.h"

#include "buses/terminal.h"
#include "link/rcvdata.h"
#include "pages/rememberedsettings.h"
#include "session/settings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

// The link module this file talks to.
constexpr ModuleHandle step_uart{"uart"};

namespace {
const char *const bauds[] = {"768000", "256000", "230400", "128000", "115200", "76800", "57600",
                             "43000",  "38400",  "19200",  "14400",  "9600",   "4800",  "2400"};

const TerminalKind uartKind = {
    {step_uart, UartCloseLine, "打开串口", "关闭串口", "串口已打开", "串口已关闭"},
    "串口未打开!",
    "UART模块发送命令超时!",
    10000, // receive limit
    "",    // send text
    "注:一些特殊字符无法显示,如需查看,请选择Hex显示.若字符的ascii大于或等于128时,该字符以?代替",
    false, // text display and send
    10000, // longest interval
    settings::UartGroup,
};

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}
} // namespace

UART::UART(QWidget *parent) : TerminalPage(uartKind, parent)
{
    init_ui();
    addEvents();
    // CloseSet lays out the closed state first; init_states then also locks the address, flow
    // control and both buttons.
    CloseSet();
    init_states();
}

void UART::init_ui()
{
    const int width = ControlWidth();
    const auto fixed = [width](QWidget *w) {
        w->setFixedWidth(width);
        return w;
    };

    QStringList baud_list;
    for (const char *b : bauds)
        baud_list << QString::fromLatin1(b);
    baud_box = terminal::ChoiceBox(baud_list, this);
    baud_box->setCurrentText(QStringLiteral("115200"));
    stop_box = terminal::ChoiceBox(texts({"1", "2"}), this);
    length_box = terminal::ChoiceBox(texts({"8", "7", "6", "5"}), this);
    parity_box = terminal::ChoiceBox(texts({"无", "奇校验", "偶校验"}), this);
    QStringList modes;
    for (const UartMode &m : uartModes)
        modes << QString::fromUtf8(m.label);
    mode_box = terminal::ChoiceBox(modes, this);
    // The drop-down list is 1.8 times the control width so long mode labels fit, while the box
    // keeps its fixed width.
    mode_box->view()->setMinimumWidth(int(width * 1.8));
    rts_box = new QCheckBox(QStringLiteral("RTS"), this);
    cts_box = new QCheckBox(QStringLiteral("CTS"), this);
    address_edit = new QLineEdit(QStringLiteral("0"), this);
    // The validator matches the whole text, so the address is one hex digit from 0 to F.
    address_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]")), address_edit));
    fixed(address_edit);

    addSettingRow(label("波特率:"), baud_box);
    addSettingRow(label("停止位:"), stop_box);
    addSettingRow(label("数据位:"), length_box);
    addSettingRow(label("奇偶校验:"), parity_box);
    addSettingRow(label("模式选择:"), mode_box);
    addSettingRow(rts_box, cts_box);
    addSettingRow(label("从机地址:0x"), address_edit);
    addSettingRow(label("发送:"), send_count_edit);
    addSettingRow(label("接收:"), rcv_count_edit);
    addSettingRow(timed_box, interval_edit);
    addSettingRow(hex_show_box, hex_send_box);
    addSettingRow(new_line_box, stamp_box);

    auto *inversion_group = terminal::BlueGroup(QStringLiteral("引脚电平反向"), this);
    auto *inversion = new QGridLayout(inversion_group);
    inversion->addWidget(new QLabel(QStringLiteral("仅支持Orvel mini和TAVRIK2"), inversion_group), 0, 0, 1, 2);
    txinv_box = new QCheckBox(QStringLiteral("TXINV"), inversion_group);
    rxinv_box = new QCheckBox(QStringLiteral("RXINV"), inversion_group);
    inversion->addWidget(txinv_box, 1, 0);
    inversion->addWidget(rxinv_box, 1, 1);

    auto *operation_group = terminal::BlueGroup(QStringLiteral("操作"), this);
    auto *operations = new QGridLayout(operation_group);
    makeOpenButton(operation_group);
    send_button = new QPushButton(QStringLiteral("发送"), operation_group);
    clear_rcv_button = new QPushButton(QStringLiteral("清空接收"), operation_group);
    clear_send_button = new QPushButton(QStringLiteral("清空发送"), operation_group);
    operations->addWidget(fixed(open_button), 0, 0);
    operations->addWidget(fixed(send_button), 0, 1);
    operations->addWidget(fixed(clear_rcv_button), 1, 0);
    operations->addWidget(fixed(clear_send_button), 1, 1);

    right_column->addWidget(inversion_group);
    right_column->addWidget(operation_group);
    right_column->addStretch(1);
}

void UART::addEvents()
{
    connect(send_button, &QPushButton::clicked, this, &UART::SendData);
    connect(clear_rcv_button, &QPushButton::clicked, this, &UART::ClearRcv);
    connect(clear_send_button, &QPushButton::clicked, this, &UART::ClearSend);
    connect(mode_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &UART::IndexChanged);
    connect(rts_box, &QCheckBox::clicked, this, &UART::RTSChecked);
    connect(cts_box, &QCheckBox::clicked, this, &UART::CTSChecked);
}

UartSettings UART::settings() const
{
    UartSettings s;
    // Mode and parity are passed as indices into their lists; baud, data bits and stop bits as the
    // box texts. The address may be empty here, and PrepareOpen fills it.
    s.mode = mode_box->currentIndex();
    s.baud = baud_box->currentText();
    s.length = length_box->currentText();
    s.stop = stop_box->currentText();
    s.parity = parity_box->currentIndex();
    s.rts = rts_box->isChecked();
    s.cts = cts_box->isChecked();
    s.address = address_edit->text().trimmed();
    s.txinv = txinv_box->isChecked();
    s.rxinv = rxinv_box->isChecked();
    return s;
}

void UART::init_states()
{
    address_edit->setEnabled(false);
    rts_box->setEnabled(false);
    cts_box->setEnabled(false);
    open_button->setEnabled(false);
    send_button->setEnabled(false);
}

void UART::start_init()
{
    TerminalPage::start_init();
    IndexChanged();
}

void UART::SetAdapter(int, bool tavrik)
{
    // Only the model flag is used; the first argument is ignored.
    SetModel(tavrik);
}

void UART::SetModel(bool tavrik)
{
    is_tavrik = tavrik;
    // Inversion is cleared on every model change and offered only when the model is not tavrik and
    // the port is not running.
    txinv_box->setChecked(false);
    rxinv_box->setChecked(false);
    txinv_box->setEnabled(!is_tavrik && !running());
    rxinv_box->setEnabled(!is_tavrik && !running());
}

void UART::IndexChanged()
{
    // qMax turns the -1 index of an empty box into the first mode.
    const UartMode &mode = uartModes[qMax(0, mode_box->currentIndex())];
    if (mode.flow_control) {
        // Flow-control modes force RTS on and lock it, leaving CTS free; other modes clear and
        // lock both.
        rts_box->setChecked(true);
        rts_box->setEnabled(false);
        cts_box->setEnabled(true);
    } else {
        rts_box->setChecked(false);
        cts_box->setChecked(false);
        rts_box->setEnabled(false);
        cts_box->setEnabled(false);
    }
    address_edit->setEnabled(mode.address);
}

void UART::RTSChecked()
{
    // Checking RTS unlocks CTS and unchecking locks it; CTSChecked does the same the other way
    // round.
    cts_box->setEnabled(rts_box->isChecked());
}

void UART::CTSChecked()
{
    rts_box->setEnabled(cts_box->isChecked());
}

QByteArray UART::PrepareOpen()
{
    // A new open makes the page ready. An empty address in an address mode becomes "0", so the
    // open line always carries one.
    uart_send_all = 1;
    if (uartModes[mode_box->currentIndex()].address && address_edit->text().trimmed().isEmpty())
        address_edit->setText(QStringLiteral("0"));
    return UartOpenLine(settings());
}

void UART::OpenSet()
{
    // Every setting is locked while the port is open, the address and both flow-control boxes
    // included.
    for (QWidget *w :
         {static_cast<QWidget *>(baud_box), static_cast<QWidget *>(stop_box), static_cast<QWidget *>(length_box),
          static_cast<QWidget *>(parity_box), static_cast<QWidget *>(mode_box), static_cast<QWidget *>(rts_box),
          static_cast<QWidget *>(cts_box), static_cast<QWidget *>(txinv_box), static_cast<QWidget *>(rxinv_box),
          static_cast<QWidget *>(address_edit)})
        w->setEnabled(false);
    send_button->setEnabled(true);
    showRunning(true);
}

void UART::CloseSet()
{
    // Closing ends any restart and timed send first. Only the main settings are unlocked here;
    // IndexChanged then sets RTS, CTS and the address from the mode, and the inversion boxes
    // follow the model.
    restart = Restart::None;
    StopSending();
    for (QWidget *w :
         {static_cast<QWidget *>(baud_box), static_cast<QWidget *>(stop_box), static_cast<QWidget *>(length_box),
          static_cast<QWidget *>(parity_box), static_cast<QWidget *>(mode_box)})
        w->setEnabled(true);
    send_button->setEnabled(false);
    IndexChanged();
    showRunning(false);
    txinv_box->setEnabled(!is_tavrik);
    rxinv_box->setEnabled(!is_tavrik);
}

void UART::DealData(const Report &report)
{
    // Reports go to BusPage while the page is not open and running.
    if (!rcvClass || is_open != 1 || !running()) {
        BusPage::DealData(report);
        return;
    }
    // An over-time report while a transfer awaits its reply restarts the port rather than going to
    // BusPage.
    if (report.isOverTime() && restart == Restart::None && terminal->awaiting()) {
        RestartPort();
        return;
    }
    // During a restart, a "!M" without a ReplyError moves Closing to Opening by sending the open
    // line. A second one ends the restart: the page is ready and TransferOver lets the timed send
    // go on. Any other report, a failed "!M" included, goes to BusPage.
    if (restart != Restart::None && moduleFlag() == 1 && report.startsWith("!M") && ReplyError(report).isEmpty()) {
        if (restart == Restart::Closing) {
            restart = Restart::Opening;
            send(UartOpenLine(settings()));
            return;
        }
        restart = Restart::None;
        uart_send_all = 1;
        TransferOver();
        return;
    }
    BusPage::DealData(report);
}

void UART::TransferLost()
{
    // A lost reply on an open, running port restarts it; otherwise the base page's handling
    // applies.
    if (is_open == 1 && running())
        RestartPort();
    else
        TerminalPage::TransferLost();
}

void UART::RestartPort()
{
    // Abandon drops the transfer. uart_send_all is then set to 0 and restart to Closing, and
    // SendData sends nothing until the reopen is confirmed.
    terminal->Abandon();
    uart_send_all = 0;
    restart = Restart::Closing;
    send(UartCloseLine());
}

void UART::SendData()
{
    // No send during a restart, so the close and open exchange is not mixed with a write request.
    if (restart != Restart::None)
        return;
    StartSend();
}

void UART::ClearRcv()
{
    // ClearCounts also empties the receive area.
    terminal->ClearCounts();
}

void UART::ClearSend()
{
    send_area->clear();
}

void UART::RememberSettings()
{
    namespace keys = settings::remembered;
    // The base call creates remembered, so it has to come before these keys.
    TerminalPage::RememberSettings();
    remembered->add(keys::Baud, baud_box);
    remembered->add(keys::StopBits, stop_box);
    remembered->add(keys::DataBits, length_box);
    remembered->add(keys::Parity, parity_box);
    remembered->add(keys::Mode, mode_box);
    remembered->add(keys::Address, address_edit);
}
