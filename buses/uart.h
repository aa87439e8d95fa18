#pragma once
// The UART page: line settings and mode, open and close on the adapter, a send area sent once
// or on a timer, and a receive area shown as text or hex.

#include "buses/terminalpage.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The choices of the open command, by the texts and indexes of the page's controls.
struct UartSettings {
    int mode = 0; // index into uartModes
    QString baud = QStringLiteral("115200");
    QString length = QStringLiteral("8");
    QString stop = QStringLiteral("1");
    int parity = 0; // "无", "奇校验", "偶校验"
    bool rts = false;
    bool cts = false;
    QString address = QStringLiteral("0"); // one hex digit, multiprocessor mode only
    bool txinv = false;
    bool rxinv = false;
};

struct UartMode {
    const char *label;
    const char *keyword; // the flow-control keyword takes the RTS/CTS digit after it
    bool flow_control;
    bool address; // multiprocessor: the slave address is sent
};
extern const UartMode uartModes[4];

QByteArray UartOpenLine(const UartSettings &settings);
QByteArray UartCloseLine();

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
