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

protected:
    QByteArray PrepareOpen() override;

private:
    void init_ui();
    void addEvents();
};
