#pragma once
// What the I2C and SPI pages share: the bus as master or slave; write, read, write-read (also on
// a timer), slave data and clear; and, while the bus is open as master, the programmer windows
// of that bus. A page is described by a `BusKind` and adds its settings rows and its open line.

#include "buses/terminalpage.h"
#include "engines/busclaim.h"

#include <QList>
#include <QPointer>

#include <vector>

class BusDialog;
class MasterSlavePage;
class QComboBox;
class QSpinBox;

// A programmer window of the bus. A new one is made at each open of the bus; its button shows
// it and hands it the bus, and when it closes the page takes the bus back.
struct ProgrammerWindow {
    const char *title;                       // the window's title and its button's text
    ModuleHandle module; // its flag is set while the window has the bus; its signal brings the replies
    const char *handover_line;               // sent once the window has the bus, or nullptr
    // A new window over the page's bus, given its module.
    BusDialog *(*make)(MasterSlavePage &page, ModuleHandle module);
};

// The factory of a window whose constructor takes the page and the module.
template <class Window> BusDialog *MakeProgrammer(MasterSlavePage &page, ModuleHandle module)
{
    return new Window(&page, module);
}

struct BusKind {
    const char *title; // the page's window title
    TerminalKind terminal;
    bool scan;                                 // a "扫描从机" button
    std::vector<ProgrammerWindow> programmers; // in the order of their buttons
};

class MasterSlavePage : public TerminalPage
{
    Q_OBJECT
public:
    void init_states() override;
    // The mode and the read count; the page adds its settings.
    void RememberSettings() override;
    void OpenSet() override;
    void CloseSet() override;

    bool isMaster() const;
    // The programmer window of the current open, in the order of the kind's windows.
    BusDialog *programmer(int index) const;

    // The last open line; the bootloader window reopens the bus with it.
    QByteArray testcommand;
    // The open bus and the programmer window holding it.
    BusClaim claim;

    // "主从模式:", made by the page among its settings.
    QComboBox *mode_box = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *read_button = nullptr;
    QPushButton *write_read_button = nullptr;
    QPushButton *scan_button = nullptr; // only with scan
    QPushButton *sync_button = nullptr;
    QPushButton *clear_button = nullptr;
    QSpinBox *read_count_spin = nullptr;
    QList<QPushButton *> programmer_buttons;

public slots:
    void WriteData();
    void Synchronous();
    void ReadData();
    void WRData();
    // Write-read, also run by the timed send.
    void SendData() override;
    void Scan();
    void ClearData();
    // Hands the bus to a programmer window and shows it.
    void ShowProgrammer(int index);
    // A programmer window closed, naming itself: the page takes the bus back.
    void DealProgrammer(int index, const QString &text);

protected:
    // Makes the shared controls; the page makes its settings, adds the rows (from the shared
    // controls: `send_count_edit` … `open_button`) and then calls CloseSet and init_states.
    MasterSlavePage(const BusKind &kind, QWidget *parent);

    QByteArray PrepareOpen() final;
    // The open line from the current settings.
    virtual QByteArray OpenLine() const = 0;
    // Enables the settings as the closed page shows them, or disables them all.
    virtual void EnableSettings(bool enabled) = 0;

private:
    // Sends the send area's bytes: "?W 0 n", or "?WR 0 0 n r" with the read count.
    void StartTransfer(bool write_read);
    // The buttons usable while the bus is open as master.
    QList<QPushButton *> masterButtons() const;
    void MakeProgrammers();

    const BusKind &kind;
    QList<QPointer<BusDialog>> programmers;
};
