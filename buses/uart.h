#pragma once
// The UART page: line settings and mode, open and close on the adapter, a send area sent once
// or on a timer, and a receive area shown as text or hex.

#include "buses/terminalpage.h"
#include "engines/buses/uartbus.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class UART : public TerminalPage
{
    Q_OBJECT
public:
    explicit UART(QWidget *parent = nullptr);

    void start_init() override;
    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;
    void SetAdapter(int device_type, bool is_tavrik) override;
    // The adapter model, told by the firmware check: the Tavrik has no pin inversion.
    void SetModel(bool is_tavrik);
    void RememberSettings() override;

    UartSettings settings() const;

    int &uart_send_all = send_all;
    bool is_tavrik = true;

    QComboBox *baud_box = nullptr;
    QComboBox *stop_box = nullptr;
    QComboBox *length_box = nullptr;
    QComboBox *parity_box = nullptr;
    QComboBox *mode_box = nullptr;
    QCheckBox *rts_box = nullptr;
    QCheckBox *cts_box = nullptr;
    QLineEdit *address_edit = nullptr;
    QCheckBox *txinv_box = nullptr;
    QCheckBox *rxinv_box = nullptr;
    QPushButton *send_button = nullptr;
    QPushButton *clear_rcv_button = nullptr;
    QPushButton *clear_send_button = nullptr;

public slots:
    void OpenSerial() { OpenClose(); }
    void SendData() override;
    void ClearRcv();
    void ClearSend();
    void IndexChanged();
    void RTSChecked();
    void CTSChecked();
    // A transfer's reply that never came does not close the port: the adapter, left in the
    // middle of its data phase, would take the next command as data, so the port is closed
    // and opened again on the adapter with the same settings (RestartPort) and the page stays
    // open. Any other time-out, and a failure of the restart itself, closes the page.
    void DealData(const Report &report) override;

protected:
    QByteArray PrepareOpen() override;
    void TransferLost() override;

private:
    void init_ui();
    void addEvents();
    // Ends the adapter's data phase the way its commands allow: close, then open again. No
    // send starts until the open is confirmed.
    void RestartPort();

    enum class Restart { None, Closing, Opening };
    Restart restart = Restart::None;
};
