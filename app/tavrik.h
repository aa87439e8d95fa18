#pragma once
// The main window: opens the adapter through its session, connects the function pages, shows
// what the session says, closes everything on request, on unplugging and at exit.

#include "session/adaptersession.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <optional>

class QAction;
class QLabel;
class QProgressBar;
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

    // Sets the window's size and place as the last run left them; false when none is kept.
    bool RestoreGeometry();

    QString Title = QStringLiteral("Tavrik V" TAVRIK_VERSION);
    int sendcommand = 0;
    QString init_path;

    // The adapter: its device, link, version poll and presence.
    AdapterSession *session = nullptr;

    // The adapter firmware check and update.
    FirmwareUpdate *firmware_update = nullptr;

    // The function pages in the order of the navigation list; a page is made when it is first
    // shown or asked for (nullptr until then), and joins the connection that is open then.
    QVector<ModulePage *> pages;
    // The page of that class, made now when it was not yet.
    template <class Page> Page *page() { return static_cast<Page *>(pageOf(Page::staticMetaObject)); }
    ModulePage *pageOf(const QMetaObject &type);
    // The pages made so far in the order CloseModules closes what runs on them.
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
    QAction *reset_settings_action = nullptr;
    // "自动重新连接": an adapter unplugged while open is opened again when it comes back.
    QAction *reconnect_action = nullptr;
    QAction *open_tool = nullptr;
    QAction *close_tool = nullptr;
    QAction *voltage_tool = nullptr;
    QAction *pin_tool = nullptr;
    QAction *manual_tool = nullptr;
    QAction *about_tool = nullptr;

public slots:
    void OpenDevice();
    void action_open();
    void action_close();
    void CloseModules();
    // The open adapter has left the bus.
    void AdapterGone(const QString &text);
    // The adapter that left is back and open again: its version is checked anew.
    void AdapterReturned();
    void SetReconnect(bool on);
    void UpdateDrive();
    void ResetState(const QString &result);
    void SetVoltage();
    void ShowPin();
    void AboutSoftWare();
    void OpenMenual();
    void OpenNote();
    // "恢复默认设置": the remembered settings are removed; the next start uses the defaults.
    void ResetSettings();
    void DealSetVoltage(const QString &text);
    void CloseUI(int row);

public:
    // "打开设备" is refused while a firmware update runs.
    void ShowUpdateRunning();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void init_ui();
    // Set by "恢复默认设置": the window's geometry is not kept at this close.
    bool settings_reset = false;
    void init_state();
    // Makes the page of that row of the navigation list and wires it to the window and to the
    // adapter when one is connected.
    ModulePage *MakePage(int row);
    // Hands the page of that row the current link and its module's signal.
    void ConnectPage(int row);
    void setConnectedMenus(bool connected);
    // With several adapters on the bus, the user's choice among them; nothing when cancelled.
    std::optional<FoundAdapter> ChooseAdapter(const QList<FoundAdapter> &found);
    // The opened adapter's first words: streams it may still run are stopped, its version asked.
    void StartConnection();
    void OpenDocument(const QString &name, const QString &missingText);

    // The driver installer's folder in the run folder.
    QString DriverFolder() const;

    QPointer<ResetDrive> reset_drive; // while the driver installer runs
    bool reconnecting = false;        // from the adapter's return until it is connected
};
