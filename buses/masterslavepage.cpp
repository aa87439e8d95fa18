/*
 * Builds the shared master/slave page from a `BusKind`: a grid of operation buttons, one button
 * per programmer window, and their connections. Opening runs PrepareOpen, which resets the
 * counters and keeps the open line in `testcommand`. OpenSet then records the open in `claim`,
 * rebuilds the programmer windows and enables the master buttons or the sync button according to
 * the mode; CloseSet undoes all of this. ShowProgrammer hands the claim to a window's module, and
 * DealProgrammer takes it back when that window signals its own title. The page and its windows
 * share `rcvClass` and `claim`.
 */
#include "buses/masterslavepage.h"

#include "pages/rememberedsettings.h"
#include "session/settings.h"

#include "buses/terminal.h"
#include "link/protocol.h"
#include "programmers/busdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// `kind` is a const reference member, so the `BusKind` passed in must outlive the page; `spiKind`
// in spi.cpp is a namespace-scope constant.
MasterSlavePage::MasterSlavePage(const BusKind &kind, QWidget *parent)
    : TerminalPage(kind.terminal, parent), claim(kind.terminal.module.flag), kind(kind)
{
    setWindowTitle(QString::fromUtf8(kind.title));
    const int width = ControlWidth();
    makeOpenButton(this);

    auto *operation_group = terminal::BlueGroup(QStringLiteral("操作"), this);
    auto *operations = new QGridLayout(operation_group);
    read_count_spin = new QSpinBox(operation_group);
    read_count_spin->setRange(1, 1024);
    write_button = new QPushButton(QStringLiteral("写数据"), operation_group);
    read_button = new QPushButton(QStringLiteral("读数据"), operation_group);
    write_read_button = new QPushButton(QStringLiteral("写读数据"), operation_group);
    if (kind.scan)
        scan_button = new QPushButton(QStringLiteral("扫描从机"), operation_group);
    sync_button = new QPushButton(QStringLiteral("同步数据"), operation_group);
    clear_button = new QPushButton(QStringLiteral("清除显示"), operation_group);
    operations->addWidget(new QLabel(QStringLiteral("读字节数:"), operation_group), 0, 0);
    operations->addWidget(read_count_spin, 0, 1);
    QList<QPushButton *> operation_buttons{write_button, read_button, write_read_button};
    if (scan_button)
        operation_buttons << scan_button;
    operation_buttons << sync_button << clear_button;
    // The buttons fill two columns from row 1 (row 0 holds the read count). With scan there are
    // six: write (1,0), read (1,1), write-read (2,0), scan (2,1), sync (3,0), clear (3,1). Without
    // scan, clear moves to (3,0).
    for (int i = 0; i < operation_buttons.size(); ++i)
        operations->addWidget(operation_buttons[i], 1 + i / 2, i % 2);

    auto *dialog_group = new QGroupBox(this);
    auto *dialogs = new QHBoxLayout(dialog_group);
    for (int i = 0; i < int(kind.programmers.size()); ++i) {
        auto *button = new QPushButton(QString::fromUtf8(kind.programmers[size_t(i)].title), dialog_group);
        dialogs->addWidget(button);
        // `i` is captured by value and is the window's place in `kind.programmers`, which is also
        // its index in `programmers`.
        connect(button, &QPushButton::clicked, this, [this, i] { ShowProgrammer(i); });
        programmer_buttons << button;
    }

    for (QWidget *w : std::initializer_list<QWidget *>{timed_box, hex_show_box, hex_send_box, new_line_box, stamp_box,
                                                       open_button, read_count_spin})
        w->setFixedWidth(width);
    for (QPushButton *b : operation_buttons + programmer_buttons)
        b->setFixedWidth(width);

    right_column->addWidget(operation_group);
    right_column->addStretch(1);
    right_column->addWidget(dialog_group);

    connect(write_button, &QPushButton::clicked, this, &MasterSlavePage::WriteData);
    connect(read_button, &QPushButton::clicked, this, &MasterSlavePage::ReadData);
    connect(write_read_button, &QPushButton::clicked, this, &MasterSlavePage::WRData);
    if (scan_button)
        connect(scan_button, &QPushButton::clicked, this, &MasterSlavePage::Scan);
    connect(sync_button, &QPushButton::clicked, this, &MasterSlavePage::Synchronous);
    connect(clear_button, &QPushButton::clicked, this, &MasterSlavePage::ClearData);
}

bool MasterSlavePage::isMaster() const
{
    // Index 0 of the subclass's mode box is master. The box must exist before this is called.
    return mode_box->currentIndex() == 0;
}

BusDialog *MasterSlavePage::programmer(int index) const
{
    // QList::value yields nullptr for an index out of range, and a QPointer reads as null once its
    // window is destroyed. Callers get null before the first open.
    return programmers.value(index);
}

QList<QPushButton *> MasterSlavePage::masterButtons() const
{
    // Only the buttons that need an open master bus: sync and clear are left out, and the
    // programmer buttons are included.
    QList<QPushButton *> buttons{write_button, read_button, write_read_button};
    if (scan_button)
        buttons << scan_button;
    return buttons + programmer_buttons;
}

void MasterSlavePage::init_states()
{
    open_button->setEnabled(false);
    for (QPushButton *b : masterButtons())
        b->setEnabled(false);
    sync_button->setEnabled(false);
    clear_button->setEnabled(true);
}

QByteArray MasterSlavePage::PrepareOpen()
{
    // ReadData and Scan refuse to run while `send_all` is 0, so an open starts with it set to 1.
    send_all = 1;
    terminal->send_count_now = 0;
    testcommand = OpenLine();
    return testcommand;
}

void MasterSlavePage::OpenSet()
{
    // The claim records the open line before the windows are made; the SPI boot window is built
    // from `page.testcommand`.
    claim.opened(testcommand);
    MakeProgrammers();
    showRunning(true);
    EnableSettings(false);
    // In master mode the master buttons are enabled and sync is disabled; in slave mode it is the
    // other way round.
    const bool master = isMaster();
    for (QPushButton *b : masterButtons())
        b->setEnabled(master);
    sync_button->setEnabled(!master);
}

void MasterSlavePage::CloseSet()
{
    claim.closed();
    // StopSending stops any timed or running transfer. The programmer windows stay alive but their
    // buttons are disabled until the next open rebuilds them.
    StopSending();
    showRunning(false);
    for (QPushButton *b : masterButtons())
        b->setEnabled(false);
    sync_button->setEnabled(false);
    EnableSettings(true);
}

void MasterSlavePage::MakeProgrammers()
{
    // Deleting through a null QPointer, for a window already destroyed, deletes nullptr and does
    // nothing.
    for (const QPointer<BusDialog> &window : programmers)
        delete window;
    programmers.clear();
    for (int i = 0; i < int(kind.programmers.size()); ++i) {
        const ProgrammerWindow &p = kind.programmers[size_t(i)];
        BusDialog *window = p.make(*this, p.module);
        window->setWindowTitle(QString::fromUtf8(p.title));
        window->rcvClass = rcvClass;
        connect(window, &BusDialog::signal, this, [this, i](const QString &text) { DealProgrammer(i, text); });
        // Replies on the window's module reach it only when a receiver exists; its `signal` always
        // leads to DealProgrammer with this index.
        if (rcvClass)
            connect(&rcvClass->module(p.module), &LinkModule::received, window, &BusDialog::DealData);
        programmers << window;
    }
}

void MasterSlavePage::StartTransfer(bool write_read)
{
    StartSend(write_read ? std::optional<int>(read_count_spin->value()) : std::nullopt);
}

void MasterSlavePage::WriteData()
{
    // Both WriteData and Synchronous send without a read count; sync is the one enabled in slave
    // mode.
    StartTransfer(false);
}

void MasterSlavePage::Synchronous()
{
    StartTransfer(false);
}

void MasterSlavePage::WRData()
{
    // The button and the timed send share the SendData path.
    SendData();
}

void MasterSlavePage::SendData()
{
    StartTransfer(true);
}

// A read or a scan while a transfer runs would take over the expected reply and leave the
// transfer's reply watch to fire: both wait until the transfer is over.
void MasterSlavePage::ReadData()
{
    if (!rcvClass || send_all == 0)
        return;
    send(protocol::ReadLine(read_count_spin->value()));
}

void MasterSlavePage::Scan()
{
    if (!rcvClass || send_all == 0)
        return;
    // The send count is reset before the scan line goes out.
    terminal->send_count_now = 0;
    send("?D 00 40 \r\n");
}

void MasterSlavePage::ClearData()
{
    terminal->ClearCounts();
    terminal->send_count_now = 0;
    // Setting `send_all` back to 1 lets ReadData and Scan run again.
    send_all = 1;
}

void MasterSlavePage::ShowProgrammer(int index)
{
    BusDialog *window = programmer(index);
    // Nothing happens without a receiver or without a window, for example before the first open.
    if (!rcvClass || !window)
        return;
    // The page's own sending stops before the claim passes to the window's module.
    StopSending();
    claim.handOver(*rcvClass, kind.programmers[size_t(index)].module);
    // After the hand-over: the reply belongs to the window, not to the page.
    if (const char *line = kind.programmers[size_t(index)].handover_line)
        send(line);
    window->show();
}

void MasterSlavePage::DealProgrammer(int index, const QString &text)
{
    // Only a text equal to the window's title releases the claim; any other text from the window
    // is ignored.
    if (rcvClass && text == QString::fromUtf8(kind.programmers[size_t(index)].title))
        claim.release(*rcvClass, kind.programmers[size_t(index)].module);
}

void MasterSlavePage::RememberSettings()
{
    // The base settings are remembered first, then the mode and the read count; subclasses add
    // their own boxes after this.
    TerminalPage::RememberSettings();
    remembered->add(settings::remembered::Mode, mode_box);
    remembered->add(settings::remembered::ReadCount, read_count_spin);
}
