#pragma once
// The main window: finds and opens the adapter, polls its version, connects the function
// pages, closes everything on request, on unplugging and at exit.

#include "link/hid/hidbackend.h"
#include "link/report.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class LeftTabWidget;
struct AdapterModel;
class RcvData;
class ResetDrive;
class OSC;
class LOGIC;
class SignalGenerator;
class UART;
class I2C;
class SPI;
class CAN;
class PWM;
class VIsensor;

class Tavrik : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tavrik(HidBackend *backend, QWidget *parent = nullptr);
    ~Tavrik() override;

    // Adapter identities, tried in this order.
    struct DeviceIdentity {
        int device_type;
        quint16 vendor_id;
        quint16 product_id;
    };
    static const DeviceIdentity deviceIdentities[2];

    QString Title = QStringLiteral("Tavrik V1.2.0");
    std::unique_ptr<HidDevice> device;
    QPointer<RcvData> rcvClass;
    int device_type = 0;
    QString Firmware = QStringLiteral("x.x.x.x");
    QString product_num = QStringLiteral("无");
    int sendcommand = 0;
    QString init_path;

    QTimer *send_v_timer = nullptr;
    QTimer *send_v_overtimer = nullptr;

    // Adapter firmware update: the image, its length, chunks sent, bytes counted for the
    // progress bar, whether the end mark has gone, and the check value (eight hex digits).
    QByteArray data_hex;
    int listlength = 0;
    int multiple = 0;
    int sumlength = 0;
    int sendemptylist = 0;
    QString checkValue;
    // The model named by the last "!V" reply, and the version of the file being written.
    const AdapterModel *model = nullptr;
    QString update_version;
    // Waiting for the adapter to leave the bus after "?U", then to return in its loader.
    enum class LoaderWait { None, Leaving, Returning };
    LoaderWait loader_wait = LoaderWait::None;
    QTimer *loader_wait_timer = nullptr;
    QElapsedTimer loader_wait_clock;
    static constexpr int LoaderPollInterval = 100; // ms between enumerations
    static constexpr int LoaderLeaveLimit = 5000;  // ms for the adapter to leave the bus
    static constexpr int LoaderReturnLimit = 10000; // ms for it to come back in its loader

    LeftTabWidget *tabWidget = nullptr;
    OSC *osc = nullptr;
    LOGIC *logic = nullptr;
    SignalGenerator *generator = nullptr;
    UART *uart = nullptr;
    I2C *i2c = nullptr;
    SPI *spi = nullptr;
    CAN *can = nullptr;
    PWM *pwm = nullptr;
    VIsensor *visensor = nullptr;

    QLabel *status_label = nullptr;
    QProgressBar *progress_bar = nullptr;

    // Menu entries and their tool-bar twins.
    QAction *open_action = nullptr;
    QAction *close_action = nullptr;
    QAction *driver_action = nullptr;
    QAction *voltage_action = nullptr;
    QAction *pin_action = nullptr;
    QAction *about_action = nullptr;
    QAction *manual_action = nullptr;
    QAction *note_action = nullptr;
    QAction *open_tool = nullptr;
    QAction *close_tool = nullptr;
    QAction *voltage_tool = nullptr;
    QAction *pin_tool = nullptr;
    QAction *manual_tool = nullptr;
    QAction *about_tool = nullptr;

public slots:
    void OpenDevice();
    void Send_V_Command();
    void Send_V_OverCommand();
    void DealData(const Report &report);
    // The firmware check on the text of a "!V" reply.
    void CheckFirmware(const QByteArray &text);
    void Update_Version();
    void Update_boot();
    void UpDate(const Report &report);
    void WaitForLoader();
    void action_open();
    void action_close();
    void CloseModules();
    // The presence test after a hot-plug notice.
    void DeviceChanged();
    void UpdateDrive();
    void ResetState(const QString &result);
    void SetVoltage();
    void ShowPin();
    void AboutSoftWare();
    void OpenMenual();
    void OpenNote();
    void DealSetVoltage(const QString &text);
    void CloseUI(int row);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void init_ui();
    void init_state();
    void setConnectedMenus(bool connected);
    void OpenDocument(const QString &name, const QString &missingText);
    // Drops the current device and its link without sending anything to the adapter.
    void ReleaseDevice();
    // Opens the first adapter found and makes a new link for it; false when none opens.
    bool OpenFirstAdapter(QString *error);
    // Reads the model's firmware file into data_hex; false (with the reason shown) when the
    // file cannot be written into an adapter as it is.
    bool LoadImage(const QString &fileName);
    void StartTransfer();
    void SendUpdate(const QByteArray &line, const QByteArray &data = {});
    void ShowProgress();

    HidBackend *backend;
    ResetDrive *reset_drive = nullptr;
};
