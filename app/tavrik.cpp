/*
 * Builds the main window around an AdapterSession: menus and tool bar, a status line with a
 * progress bar, and a navigation list whose function pages are made lazily from the pageRows
 * table. OpenDevice finds and opens an adapter, then StartConnection stops leftover streams and
 * starts the version poll. The FirmwareUpdate's firmwareReady signal leads to action_open, which
 * sets sendcommand to 1 and wires each page made so far to its link module. Closing stops what
 * runs on the pages in CloseOrder and releases the device, whether the user asks, the link times
 * out, the adapter is unplugged or the program exits. Status texts from pages, dialogs, the
 * session and the update all land on one status label.
 */
#include "app/tavrik.h"

#include "app/about.h"
#include "app/adapterchoice.h"
#include "app/firmwareupdate.h"
#include "app/lefttabwidget.h"
#include "app/pinsshow.h"
#include "app/resetdrive.h"
#include "app/setvoltage.h"
#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/spi.h"
#include "buses/uart.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/pwm.h"
#include "instruments/signalgenerator.h"
#include "instruments/streampage.h"
#include "instruments/visensor.h"
#include "link/rcvdata.h"
#include "pages/linknotices.h"
#include "session/firmware.h"
#include "session/runfolder.h"
#include "session/settings.h"
#include "support/prompts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Gives every page type a factory with the same signature, so the table can hold a plain function
// pointer; the window is passed to the page's constructor.
template <typename Page> ModulePage *makePage(Tavrik &window)
{
    return new Page(&window);
}

// What runs on the pages is closed in this order: the outputs of the setting modules first, then
// the streams, then the buses; within each group in the order of the link's module table.
int CloseGroup(const ModuleRow &row)
{
    // Keys: 0 for a setting module, 1 for Filtered routing, 2 for any other routing; the setting
    // flag wins over the routing.
    if (row.setting)
        return 0;
    return row.routing == Routing::Filtered ? 1 : 2;
}

// The function pages, in the order of the navigation list: each row makes its page and names the
// link module that feeds it.
struct PageRow {
    const char *text;    // row text of the navigation list
    ModuleHandle module; // the page's module: its signal reaches the page's DealData
    // Used by pageOf to find a row from a page class; the first matching row is returned.
    const QMetaObject *type;
    // Called only through MakePage, when the row's page is first needed.
    ModulePage *(*make)(Tavrik &window);
};
// Row indices here are shared with pages and with the navigation list, so reordering rows reorders
// both.
const PageRow pageRows[] = {
    {"ADC\r\n波形显示", ModuleHandle{"osc"}, &OSC::staticMetaObject, makePage<OSC>},
    {"逻辑笔", ModuleHandle{"logic"}, &LOGIC::staticMetaObject, makePage<LOGIC>},
    {"DAC\r\n信号发生器", ModuleHandle{"generator"}, &SignalGenerator::staticMetaObject, makePage<SignalGenerator>},
    {"UART", ModuleHandle{"uart"}, &UART::staticMetaObject, makePage<UART>},
    {"I2C", ModuleHandle{"i2c"}, &I2C::staticMetaObject, makePage<I2C>},
    {"SPI", ModuleHandle{"spi"}, &SPI::staticMetaObject, makePage<SPI>},
    {"CAN", ModuleHandle{"can"}, &CAN::staticMetaObject, makePage<CAN>},
    {"PWM", ModuleHandle{"pwm"}, &PWM::staticMetaObject, makePage<PWM>},
    {"功耗监视", ModuleHandle{"visensor"}, &VIsensor::staticMetaObject, makePage<VIsensor>},
};

// Matched in nativeEvent on Windows; on other platforms it is only marked unused.
constexpr int WindowsDeviceChange = 537; // WM_DEVICECHANGE

void information(const QString &text, QWidget *parent)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, parent);
}
} // namespace

// The session's signals are connected first so nothing it emits is missed. PresenceNote is read
// only after init_ui because DealSetVoltage writes to status_label, which init_ui creates.
Tavrik::Tavrik(HidBackend *backend, QWidget *parent) : QMainWindow(parent), session(new AdapterSession(backend, this))
{
    init_path = runfolder::Path();
    // The link notices are shown for each newly opened link.
    connect(session, &AdapterSession::linkOpened, this, [](RcvData *link) { ShowLinkNotices(*link); });
    connect(session, &AdapterSession::linkTimedOut, this, &Tavrik::action_close);
    connect(session, &AdapterSession::versionFailed, this, [this](const QString &text) {
        Prompts::instance().message(QMessageBox::Critical, QStringLiteral("提示"), text, this);
    });
    connect(session, &AdapterSession::adapterGone, this, &Tavrik::AdapterGone);
    connect(session, &AdapterSession::adapterReturned, this, &Tavrik::AdapterReturned);
    connect(session, &AdapterSession::returnRefused, this, &Tavrik::DealSetVoltage);
    init_ui();
    init_state();
    const QString note = session->PresenceNote();
    if (!note.isEmpty())
        DealSetVoltage(note);
    runfolder::LoggingFolder(); // the power monitor's logs go there
}

Tavrik::~Tavrik()
{
    // The installer thread is cancelled and joined before the session releases the device, so the
    // thread does not outlive the window.
    if (reset_drive) {
        reset_drive->Cancel();
        reset_drive->wait();
    }
    session->ReleaseDevice();
}

void Tavrik::init_ui()
{
    setWindowTitle(Title);
    setWindowIcon(QIcon(runfolder::FilePath(QStringLiteral("Images/Tavrik.ico"))));

    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px; }"));
    auto *hint = new QLabel(QStringLiteral("提示:"), this);
    hint->setStyleSheet(QStringLiteral("color: red;"));
    status_label = new QLabel(this);
    auto *progress_label = new QLabel(QStringLiteral("进度"), this);
    progress_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    statusBar()->addPermanentWidget(hint);
    statusBar()->addPermanentWidget(status_label, 4);
    statusBar()->addPermanentWidget(progress_label, 1);
    statusBar()->addPermanentWidget(progress_bar, 5);

    const QIcon openIcon(runfolder::FilePath(QStringLiteral("Images/open.png")));
    const QIcon stopIcon(runfolder::FilePath(QStringLiteral("Images/stop.png")));
    const QIcon settingIcon(runfolder::FilePath(QStringLiteral("Images/setting.png")));
    const QIcon chipIcon(runfolder::FilePath(QStringLiteral("Images/chip.png")));
    const QIcon aboutIcon(runfolder::FilePath(QStringLiteral("Images/about.png")));
    const QIcon userIcon(runfolder::FilePath(QStringLiteral("Images/User.png")));

    QMenu *deviceMenu = menuBar()->addMenu(QStringLiteral("设备操作"));
    open_action = deviceMenu->addAction(openIcon, QStringLiteral("打开设备"), this, &Tavrik::OpenDevice);
    close_action = deviceMenu->addAction(stopIcon, QStringLiteral("关闭设备"), this, &Tavrik::action_close);
    driver_action =
        deviceMenu->addAction(QIcon(runfolder::FilePath(QStringLiteral("Images/Configuration Settings.ico"))),
                              QStringLiteral("重装驱动"), this, &Tavrik::UpdateDrive);
    voltage_action = deviceMenu->addAction(settingIcon, QStringLiteral("设置电压"), this, &Tavrik::SetVoltage);
    deviceMenu->addSeparator();
    reconnect_action = deviceMenu->addAction(QStringLiteral("自动重新连接"));
    reconnect_action->setCheckable(true);
    // When no setting is stored, auto-reconnect defaults to on.
    reconnect_action->setChecked(settings::open().value(settings::Reconnect, true).toBool());
    connect(reconnect_action, &QAction::toggled, this, &Tavrik::SetReconnect);
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("帮助"));
    pin_action = helpMenu->addAction(chipIcon, QStringLiteral("管脚定义"), this, &Tavrik::ShowPin);
    about_action = helpMenu->addAction(aboutIcon, QStringLiteral("关于软件"), this, &Tavrik::AboutSoftWare);
    manual_action = helpMenu->addAction(userIcon, QStringLiteral("用户手册"), this, &Tavrik::OpenMenual);
    note_action = helpMenu->addAction(userIcon, QStringLiteral("更新日志"), this, &Tavrik::OpenNote);
    reset_settings_action = helpMenu->addAction(QStringLiteral("恢复默认设置"), this, &Tavrik::ResetSettings);

    QToolBar *toolBar = addToolBar(QStringLiteral("工具栏"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Tool-bar actions get a short text and the full name as tooltip; each is wired below to the
    // same slot as its menu twin.
    auto tool = [toolBar](const QIcon &icon, const QString &text, const QString &tip) {
        QAction *action = toolBar->addAction(icon, text);
        action->setToolTip(tip);
        return action;
    };
    open_tool = tool(openIcon, QStringLiteral("打开"), QStringLiteral("打开设备"));
    close_tool = tool(stopIcon, QStringLiteral("关闭"), QStringLiteral("关闭设备"));
    voltage_tool = tool(settingIcon, QStringLiteral("设置"), QStringLiteral("设置电压"));
    pin_tool = tool(chipIcon, QStringLiteral("管脚"), QStringLiteral("管脚定义"));
    manual_tool = tool(userIcon, QStringLiteral("手册"), QStringLiteral("用户手册"));
    about_tool = tool(aboutIcon, QStringLiteral("软件"), QStringLiteral("软件相关"));
    connect(open_tool, &QAction::triggered, this, &Tavrik::OpenDevice);
    connect(close_tool, &QAction::triggered, this, &Tavrik::action_close);
    connect(voltage_tool, &QAction::triggered, this, &Tavrik::SetVoltage);
    connect(pin_tool, &QAction::triggered, this, &Tavrik::ShowPin);
    connect(manual_tool, &QAction::triggered, this, &Tavrik::OpenMenual);
    connect(about_tool, &QAction::triggered, this, &Tavrik::AboutSoftWare);

    tabWidget = new LeftTabWidget(this);
    setCentralWidget(tabWidget);
    connect(tabWidget, &LeftTabWidget::currentRowChanged, this, &Tavrik::CloseUI);

    // Every slot starts as null; each row's factory captures its index, so the page it makes lands
    // in the matching slot of pages.
    pages.fill(nullptr, int(std::size(pageRows)));
    for (int row = 0; row < pages.size(); ++row)
        tabWidget->addPage(QString::fromUtf8(pageRows[row].text), [this, row] { return MakePage(row); });

    // firmwareReady leads to action_open, so pages are connected only once the firmware check or
    // update has finished.
    firmware_update = new FirmwareUpdate(*session, this);
    connect(firmware_update, &FirmwareUpdate::stageChanged, this, &Tavrik::ShowUpdateRunning);
    connect(firmware_update, &FirmwareUpdate::status, this, &Tavrik::DealSetVoltage);
    connect(firmware_update, &FirmwareUpdate::progress, progress_bar, &QProgressBar::setValue);
    connect(firmware_update, &FirmwareUpdate::firmwareReady, this, &Tavrik::action_open);
    connect(firmware_update, &FirmwareUpdate::closeRequested, this, &Tavrik::action_close);
}

ModulePage *Tavrik::MakePage(int row)
{
    ModulePage *page = pageRows[row].make(*this);
    pages[row] = page;
    connect(page, &ModulePage::signal, this, &Tavrik::DealSetVoltage);
    page->RememberSettings();
    // When the adapter is already open (sendcommand 1), a late page gets the same wiring, start-up
    // and adapter type that action_open gave the others; otherwise action_open does this later.
    if (sendcommand == 1) {
        ConnectPage(row);
        page->start_init();
        if (const AdapterModel *model = session->model)
            page->SetAdapter(session->device_type, model->is_tavrik);
    }
    return page;
}

// Returns null only when no row of pageRows has that class; otherwise the tab widget supplies the
// row's page.
ModulePage *Tavrik::pageOf(const QMetaObject &type)
{
    for (int row = 0; row < pages.size(); ++row) {
        if (pageRows[row].type == &type)
            return static_cast<ModulePage *>(tabWidget->page(row));
    }
    return nullptr;
}

void Tavrik::ConnectPage(int row)
{
    RcvData *rcvClass = session->rcvClass;
    pages[row]->rcvClass = rcvClass;
    // UniqueConnection keeps a repeated call for the same link from delivering each report twice;
    // action_open calls this for every made page on each open.
    connect(&rcvClass->module(pageRows[size_t(row)].module), &LinkModule::received, pages[row], &ModulePage::DealData,
            Qt::UniqueConnection);
}

void Tavrik::setConnectedMenus(bool connected)
{
    // While an update or the driver installer runs, the device is not opened; while the
    // installer runs, no second one is offered.
    const bool updating = firmware_update && firmware_update->running();
    const bool installing = !reset_drive.isNull();
    open_action->setEnabled(!connected && !updating && !installing);
    open_tool->setEnabled(!connected && !updating && !installing);
    close_action->setEnabled(connected);
    close_tool->setEnabled(connected);
    // Driver reinstall is offered only with no device open and no installer running.
    driver_action->setEnabled(!connected && !installing);
    voltage_action->setEnabled(connected);
    voltage_tool->setEnabled(connected);
}

void Tavrik::ShowUpdateRunning()
{
    // Called on each update stage change; it touches only the open entries. Example: sendcommand
    // 0, no update running and no installer give can_open true.
    const bool can_open = sendcommand == 0 && !firmware_update->running() && !reset_drive;
    open_action->setEnabled(can_open);
    open_tool->setEnabled(can_open);
}

void Tavrik::init_state()
{
    // The disconnected state: sendcommand 0 and the menus set as for no device.
    sendcommand = 0;
    setConnectedMenus(false);
}

void Tavrik::OpenDevice()
{
    // A pending update and any wait for an unplugged adapter are dropped, and reconnecting is
    // cleared, so neither goes on alongside the manual open and no reconnect message follows.
    firmware_update->Cancel();
    session->StopAwaitingReturn();
    reconnecting = false;
    const QList<FoundAdapter> found = session->FindAdapters();
    if (found.isEmpty()) {
        session->device_type = 0;
        information(QStringLiteral("未找到设备!"), this);
        return;
    }
    // A single adapter is opened without asking. With several, ChooseAdapter returns nothing when
    // the choice is cancelled, and OpenDevice then ends quietly.
    const std::optional<FoundAdapter> chosen = found.size() == 1 ? found.first() : ChooseAdapter(found);
    if (!chosen)
        return;
    QString error;
    if (!session->OpenAdapter(*chosen, &error)) {
        // An empty error means the open failed without a reason, which is shown as the not-found
        // message.
        if (error.isEmpty())
            information(QStringLiteral("未找到设备!"), this);
        else
            Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), error, this);
        return;
    }
    StartConnection();
}

std::optional<FoundAdapter> Tavrik::ChooseAdapter(const QList<FoundAdapter> &found)
{
    // The stored key is passed to the dialog; the new key is saved only after the choice is
    // accepted.
    AdapterChoice dialog(found, settings::open().value(settings::ChosenAdapter).toString(), this);
    if (Prompts::instance().exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    const FoundAdapter chosen = dialog.chosen();
    settings::open().setValue(settings::ChosenAdapter, AdapterSession::AdapterKey(chosen));
    return chosen;
}

void Tavrik::StartConnection()
{
    // A stream the adapter still runs from before (a crash, another program) must not feed the
    // page opened next; the replies go to nobody.
    RcvData *link = session->rcvClass;
    // Each line of StreamCloseLines is framed by GetSend before it is sent.
    for (const char *line : StreamCloseLines)
        link->SendData(link->GetSend(QByteArray(line)));
    session->StartVersionPoll();
}

void Tavrik::action_open()
{
    sendcommand = 1;
    // Pages are connected before start_init, so any reply to what start_init sends already has a
    // receiver.
    for (int row = 0; row < pages.size(); ++row) {
        if (pages[row])
            ConnectPage(row);
    }
    setConnectedMenus(true);
    for (ModulePage *page : pages) {
        if (page)
            page->start_init();
    }
    // With no model known, SetAdapter is skipped for every page.
    if (const AdapterModel *model = session->model) {
        for (ModulePage *page : pages) {
            if (page)
                page->SetAdapter(session->device_type, model->is_tavrik);
        }
    }
    // Only a reopen started by AdapterReturned sets reconnecting, so only then is the firmware
    // version announced, and only once.
    if (reconnecting) {
        reconnecting = false;
        DealSetVoltage(QStringLiteral("设备已重新连接,固件版本%1").arg(session->Firmware));
    }
}

void Tavrik::action_close()
{
    reconnecting = false;
    firmware_update->Cancel();
    session->StopVersionPoll();
    // CloseModules needs the link, so it runs before ReleaseDevice; with sendcommand 0 nothing was
    // started on the pages.
    if (sendcommand == 1)
        CloseModules();
    session->ReleaseDevice();
    init_state();
    for (ModulePage *page : pages) {
        if (page) {
            page->CloseSet();
            page->init_states();
        }
    }
    // Nothing runs any more: no page's or the supply's last word stays on the status line.
    status_label->clear();
}

void Tavrik::CloseModules()
{
    // The link's reply watch is stopped before the close commands go out; rcvClass may be null
    // when no link exists.
    if (session->rcvClass)
        session->rcvClass->StopReplyWatch();
    for (ModulePage *page : CloseOrder())
        page->CloseRunning();
}

QVector<ModulePage *> Tavrik::CloseOrder() const
{
    QVector<int> rows;
    for (int row = 0; row < pages.size(); ++row) {
        if (pages[row])
            rows << row;
    }
    // Example: if the PWM row's module is a setting module and the osc row's is not, PWM sorts
    // first although its row comes later; stable_sort keeps navigation order for equal keys.
    auto key = [](int row) {
        const int module = pageRows[size_t(row)].module.row();
        return std::pair(CloseGroup(moduleRows[module]), module);
    };
    std::stable_sort(rows.begin(), rows.end(), [&key](int a, int b) { return key(a) < key(b); });
    QVector<ModulePage *> order;
    for (int row : rows)
        order << pages[row];
    return order;
}

void Tavrik::AdapterGone(const QString &text)
{
    // sendcommand is cleared before action_close so CloseModules is skipped, because the adapter
    // is gone and cannot take the close commands.
    sendcommand = 0;
    action_close();
    Prompts::instance().message(QMessageBox::Critical, QStringLiteral("提示"), text, this);
    // AwaitReturn is armed only when auto-reconnect is checked; AdapterReturned follows if the
    // adapter comes back.
    if (reconnect_action->isChecked()) {
        session->AwaitReturn();
        DealSetVoltage(QStringLiteral("设备已断开连接,重新插入后将自动打开"));
    }
}

void Tavrik::AdapterReturned()
{
    reconnecting = true;
    DealSetVoltage(QStringLiteral("设备已重新插入,正在重新检查版本..."));
    StartConnection();
}

void Tavrik::SetReconnect(bool on)
{
    settings::open().setValue(settings::Reconnect, on);
    // Turning auto-reconnect off while waiting also drops the wait and clears the status line,
    // which still announced the automatic reopen.
    if (!on && session->awaitingReturn()) {
        session->StopAwaitingReturn();
        status_label->clear();
    }
}

bool Tavrik::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
#ifdef Q_OS_WIN
    // Any Windows device-change message is forwarded to the session; the event still goes on to
    // QMainWindow afterwards.
    if (eventType == "windows_generic_MSG" && static_cast<MSG *>(message)->message == WindowsDeviceChange)
        session->DeviceChanged();
#else
    Q_UNUSED(WindowsDeviceChange)
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

void Tavrik::closeEvent(QCloseEvent *event)
{
    const QString question = firmware_update->running()
                                 ? QStringLiteral("正在更新适配器固件!现在关闭将中断更新,适配器会停留在BOOT区,"
                                                  "下次打开设备时可以重新更新。是否关闭Tavrik?")
                                 : QStringLiteral("是否关闭Tavrik?");
    const auto answer =
        Prompts::instance().question(QStringLiteral("Tavrik"), question, QMessageBox::Yes | QMessageBox::No, this);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The update may have ended while the question was up; if not, it stops here and the
    // adapter is left to its loader.
    if (firmware_update->running()) {
        firmware_update->Cancel();
        // With an update running, CloseModules is skipped and the device is released directly.
        session->ReleaseDevice();
    } else if (session->device) {
        // With an adapter open, only the running functions are closed here; the destructor
        // releases the device.
        CloseModules();
    }
    // An installer still waiting for the administrator's password is ended with the program.
    if (reset_drive)
        reset_drive->Cancel();
    // After ResetSettings the geometry is not written back, so the cleared settings stay cleared.
    if (!settings_reset)
        settings::open().setValue(QLatin1String(settings::WindowGroup) + QLatin1Char('/') +
                                      QLatin1String(settings::remembered::Geometry),
                                  saveGeometry());
    event->accept();
}

bool Tavrik::RestoreGeometry()
{
    const QByteArray geometry = settings::open()
                                    .value(QLatin1String(settings::WindowGroup) + QLatin1Char('/') +
                                           QLatin1String(settings::remembered::Geometry))
                                    .toByteArray();
    // An empty stored value returns false without touching the window.
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

void Tavrik::ResetSettings()
{
    settings::ClearRemembered();
    settings_reset = true;
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("已恢复默认设置,下次启动时生效。"), this);
}

QString Tavrik::DriverFolder() const
{
    return QDir(init_path).filePath(QStringLiteral("driver/DriverInstall"));
}

void Tavrik::UpdateDrive()
{
    reset_drive = new ResetDrive(DriverFolder(), this);
    connect(reset_drive, &ResetDrive::done, this, &Tavrik::ResetState);
    // The thread object deletes itself after finishing; reset_drive is a QPointer, so it then
    // reads as null.
    connect(reset_drive, &QThread::finished, reset_drive, &QObject::deleteLater);
    // The menus are refreshed after reset_drive is set, so the open and driver entries are
    // disabled while the installer runs.
    setConnectedMenus(sendcommand == 1);
    reset_drive->start();
}

void Tavrik::ResetState(const QString &result)
{
    // reset_drive is cleared before the menus refresh, so the entries come back even before the
    // thread object is deleted.
    reset_drive = nullptr;
    setConnectedMenus(sendcommand == 1);
    Prompts::instance().message(result == ResetDrive::Success ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("提示"), ResetDrive::ResultMessage(result, DriverFolder()), this);
}

void Tavrik::SetVoltage()
{
    ::SetVoltage dialog(session->rcvClass, this);
    connect(&dialog, &::SetVoltage::signal, this, &Tavrik::DealSetVoltage);
    Prompts::instance().exec(dialog);
}

void Tavrik::ShowPin()
{
    PinsShow dialog(this);
    Prompts::instance().exec(dialog);
}

void Tavrik::AboutSoftWare()
{
    About dialog(this);
    dialog.label2->setText(Title);
    dialog.label4->setText(session->Firmware);
    dialog.label6->setText(session->product_num);
    Prompts::instance().exec(dialog);
}

void Tavrik::OpenDocument(const QString &name, const QString &missingText)
{
    // Document paths resolve against init_path, taken at startup; a missing file and a failed open
    // get different messages.
    const QFileInfo file(QDir(init_path), name);
    if (!file.exists()) {
        information(missingText, this);
        return;
    }
    if (!Prompts::instance().openDocument(file.absoluteFilePath()))
        information(QStringLiteral("打开文件失败!"), this);
}

void Tavrik::OpenMenual()
{
    OpenDocument(QStringLiteral("Tavrik_UserManual.pdf"), QStringLiteral("Tavrik用户手册不存在!"));
}

void Tavrik::OpenNote()
{
    OpenDocument(QStringLiteral("ReleaseNote.txt"), QStringLiteral("更新日志不存在!"));
}

void Tavrik::DealSetVoltage(const QString &text)
{
    // The common sink for status texts from pages, dialogs, the session and the firmware update.
    status_label->setText(text);
}

void Tavrik::CloseUI(int row)
{
    // Runs on every navigation row change; each made page other than the selected row gets
    // CloseUI, and pages not yet made are skipped.
    for (int other = 0; other < pages.size(); ++other) {
        if (other != row && pages[other])
            pages[other]->CloseUI();
    }
}
