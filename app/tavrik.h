#pragma once
// The main window: finds and opens the adapter, polls its version, connects the function
// pages, closes everything on request, on unplugging and at exit.

#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class FirmwareUpdate;
class LeftTabWidget;
class ModulePage;
class ResetDrive;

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

    QString Title = QStringLiteral("Tavrik V" TAVRIK_VERSION);
    std::unique_ptr<HidDevice> device;
    QPointer<RcvData> rcvClass;
    int device_type = 0;
    QString Firmware = QStringLiteral("x.x.x.x");
    QString product_num = QStringLiteral("无");
    int sendcommand = 0;
    QString init_path;

    QTimer *send_v_timer = nullptr;
    QTimer *send_v_overtimer = nullptr;
    // Without hot-plug notices: checks every second, while a device is open, that it is still there.
    QTimer *presence_timer = nullptr;

    // The adapter firmware check and update.
    FirmwareUpdate *firmware_update = nullptr;

    QVector<ModulePage *> pages; // in the order of the navigation list
    // The page of that class.
    template <class Page> Page *page() const
    {
        for (ModulePage *p : pages) {
            if (auto *found = qobject_cast<Page *>(p))
                return found;
        }
        return nullptr;
    }
    // The pages in the order CloseModules closes what runs on them.
    QVector<ModulePage *> CloseOrder() const;

    LeftTabWidget *tabWidget = nullptr;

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

public:
    // Drops the current device and its link without sending anything to the adapter.
    void ReleaseDevice();
    // Opens the first adapter found and makes a new link for it; false when none opens.
    bool OpenFirstAdapter(QString *error);
    // Whether an adapter of either identity is on the bus.
    bool AdapterPresent() const;
    // "打开设备" is refused while a firmware update runs.
    void ShowUpdateRunning();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void init_ui();
    void init_state();
    void setConnectedMenus(bool connected);
    void OpenDocument(const QString &name, const QString &missingText);

    // The driver installer's folder in the run folder.
    QString DriverFolder() const;

    HidBackend *backend;
    QPointer<ResetDrive> reset_drive; // while the driver installer runs
};
