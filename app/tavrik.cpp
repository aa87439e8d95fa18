#include "app/tavrik.h"

#include "app/about.h"
#include "app/firmware.h"
#include "app/lefttabwidget.h"
#include "app/resetdrive.h"
#include "app/setvoltage.h"
#include "app/pinsshow.h"
#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/spi.h"
#include "buses/uart.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/pwm.h"
#include "instruments/signalgenerator.h"
#include "instruments/visensor.h"
#include "link/hexfile.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "support/prompts.h"
#include "support/settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

const Tavrik::DeviceIdentity Tavrik::deviceIdentities[2] = {
    {1, 0x0483, 0x5750},
    {2, 0x30CC, 0xAE01},
};

namespace {
constexpr int VersionPollInterval = 100;  // ms between "?V" requests
constexpr int VersionPollLimit = 3000;    // ms before the poll gives up
constexpr int WindowsDeviceChange = 537;  // WM_DEVICECHANGE

void information(const QString &text, QWidget *parent)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, parent);
}
} // namespace

Tavrik::Tavrik(HidBackend *backend, QWidget *parent) : QMainWindow(parent), backend(backend)
{
    init_path = QDir::currentPath();
    init_ui();
    init_state();
    connect(backend, &HidBackend::devicesChanged, this, &Tavrik::DeviceChanged);
    if (!QDir(init_path).exists(QStringLiteral("logging")))
        QDir(init_path).mkdir(QStringLiteral("logging"));
}

Tavrik::~Tavrik()
{
    if (reset_drive)
        reset_drive->wait();
    ReleaseDevice();
}

void Tavrik::init_ui()
{
    setWindowTitle(Title);
    setWindowIcon(QIcon(QStringLiteral("./Images/Tavrik.ico")));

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

    const QIcon openIcon(QStringLiteral("./Images/open.png"));
    const QIcon stopIcon(QStringLiteral("./Images/stop.png"));
    const QIcon settingIcon(QStringLiteral("./Images/setting.png"));
    const QIcon chipIcon(QStringLiteral("./Images/chip.png"));
    const QIcon aboutIcon(QStringLiteral("./Images/about.png"));
    const QIcon userIcon(QStringLiteral("./Images/User.png"));

    QMenu *deviceMenu = menuBar()->addMenu(QStringLiteral("设备操作"));
    open_action = deviceMenu->addAction(openIcon, QStringLiteral("打开设备"), this, &Tavrik::OpenDevice);
    close_action = deviceMenu->addAction(stopIcon, QStringLiteral("关闭设备"), this, &Tavrik::action_close);
    driver_action = deviceMenu->addAction(QIcon(QStringLiteral("./Images/Configuration Settings.ico")),
                                          QStringLiteral("重装驱动"), this, &Tavrik::UpdateDrive);
    voltage_action = deviceMenu->addAction(settingIcon, QStringLiteral("设置电压"), this, &Tavrik::SetVoltage);
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("帮助"));
    pin_action = helpMenu->addAction(chipIcon, QStringLiteral("管脚定义"), this, &Tavrik::ShowPin);
    about_action = helpMenu->addAction(aboutIcon, QStringLiteral("关于软件"), this, &Tavrik::AboutSoftWare);
    manual_action = helpMenu->addAction(userIcon, QStringLiteral("用户手册"), this, &Tavrik::OpenMenual);
    note_action = helpMenu->addAction(userIcon, QStringLiteral("更新日志"), this, &Tavrik::OpenNote);

    QToolBar *toolBar = addToolBar(QStringLiteral("工具栏"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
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

    osc = new OSC(this);
    logic = new LOGIC(this);
    generator = new SignalGenerator(this);
    uart = new UART(this);
    i2c = new I2C(this);
    spi = new SPI(this);
    can = new CAN(this);
    pwm = new PWM(this);
    visensor = new VIsensor(this);
    const std::pair<const char *, ModulePage *> rows[] = {
        {"ADC\r\n波形显示", osc}, {"逻辑笔", logic}, {"DAC\r\n信号发生器", generator},
        {"UART", uart},           {"I2C", i2c},       {"SPI", spi},
        {"CAN", can},             {"PWM", pwm},       {"功耗监视", visensor},
    };
    for (const auto &[text, page] : rows) {
        connect(page, &ModulePage::signal, this, &Tavrik::DealSetVoltage);
        tabWidget->addPage(QString::fromUtf8(text), page);
    }

    send_v_timer = new QTimer(this);
    send_v_timer->setInterval(VersionPollInterval);
    connect(send_v_timer, &QTimer::timeout, this, &Tavrik::Send_V_Command);
    send_v_overtimer = new QTimer(this);
    send_v_overtimer->setInterval(VersionPollLimit);
    connect(send_v_overtimer, &QTimer::timeout, this, &Tavrik::Send_V_OverCommand);
    loader_wait_timer = new QTimer(this);
    loader_wait_timer->setInterval(LoaderPollInterval);
    connect(loader_wait_timer, &QTimer::timeout, this, &Tavrik::WaitForLoader);
}

void Tavrik::setConnectedMenus(bool connected)
{
    open_action->setEnabled(!connected);
    open_tool->setEnabled(!connected);
    close_action->setEnabled(connected);
    close_tool->setEnabled(connected);
    driver_action->setEnabled(!connected);
    voltage_action->setEnabled(connected);
    voltage_tool->setEnabled(connected);
}

void Tavrik::init_state()
{
    sendcommand = 0;
    setConnectedMenus(false);
}

void Tavrik::ReleaseDevice()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
    if (device) {
        device->setInputHandler(nullptr);
        device->close();
        device.reset();
    }
    if (rcvClass) {
        rcvClass->setOutreport(nullptr);
        rcvClass->over_time1->stop();
        rcvClass->over_time->stop();
        rcvClass->init_states();
    }
}

bool Tavrik::OpenFirstAdapter(QString *error)
{
    QList<HidDeviceInfo> found;
    device_type = 0;
    for (const DeviceIdentity &id : deviceIdentities) {
        found = backend->enumerate(id.vendor_id, id.product_id);
        if (!found.isEmpty()) {
            device_type = id.device_type;
            break;
        }
    }
    if (found.isEmpty())
        return false;
    // Opening again while a device is still held (polling, or a loader that was not
    // updated) starts over with a fresh handle.
    ReleaseDevice();
    if (rcvClass)
        rcvClass->deleteLater();
    device = backend->open(found.first(), error);
    if (!device)
        return false;
    rcvClass = new RcvData(device.get(), this);
    connect(rcvClass, &RcvData::signal_main, this, &Tavrik::DealData);
    connect(rcvClass, &RcvData::signal_update, this, &Tavrik::UpDate);
    RcvData *link = rcvClass;
    device->setInputHandler([link](const QByteArray &report) { link->SampleHandler(report); });
    return true;
}

void Tavrik::OpenDevice()
{
    loader_wait = LoaderWait::None;
    loader_wait_timer->stop();
    QString error;
    if (!OpenFirstAdapter(&error)) {
        if (error.isEmpty())
            information(QStringLiteral("未找到设备!"), this);
        else
            Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), error, this);
        return;
    }
    send_v_timer->start();
    send_v_overtimer->start();
}

void Tavrik::Send_V_Command()
{
    if (!rcvClass)
        return;
    rcvClass->step_main = 1;
    rcvClass->SendData(rcvClass->GetSend(QByteArrayLiteral("?V \r\n")));
}

void Tavrik::Send_V_OverCommand()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
    if (rcvClass)
        rcvClass->over_time->stop();
    Prompts::instance().message(QMessageBox::Critical, QStringLiteral("提示"),
                                QStringLiteral("版本信息获取失败."), this);
}

void Tavrik::DealData(const Report &report)
{
    if (report.isOverTime()) {
        action_close();
        return;
    }
    if (!rcvClass || rcvClass->step_main != 1 || !report.startsWith("!V"))
        return;
    rcvClass->step_main = 0;
    send_v_timer->stop();
    send_v_overtimer->stop();
    CheckFirmware(report.textBytes());
}

void Tavrik::CheckFirmware(const QByteArray &text)
{
    const VersionReply reply = ParseVersionReply(text);
    if (!reply.has_boot)
        return;
    product_num = reply.psn;
    if (reply.has_app)
        Firmware = reply.app;
    model = ModelByBoot(reply.boot);
    const auto agrees = [this](const QString &question) {
        return Prompts::instance().question(QStringLiteral("提示"), question, QMessageBox::Yes | QMessageBox::No, this)
               == QMessageBox::Yes;
    };
    // Only the loader runs: nothing to connect until a firmware has been written.
    if (!reply.has_app && !agrees(QStringLiteral("当前处于BOOT区，请更新！")))
        return;
    const QString folder = QDir::current().filePath(QStringLiteral("HexFile"));
    if (!QFileInfo::exists(folder)) {
        information(QStringLiteral("当前程序运行路径未发现HexFile文件夹!"), this);
        return;
    }
    if (!model)
        return;
    uart->SetModel(model->is_tavrik);
    const QString key = QLatin1String(model->key);
    const QString file = HexFileOfModel(GetFileName(folder), key);
    if (!reply.has_app) {
        if (file.isEmpty())
            information(QStringLiteral("安装路径下的HexFile文件夹下未找到%1的Hex文件!").arg(key), this);
        else if (LoadImage(file))
            Update_boot();
        return;
    }
    if (file.isEmpty() || HexFileVersion(file, key) == Firmware)
        action_open();
    else if (agrees(QStringLiteral("当前版本与Hex文件版本不一样，是否更新?")) && LoadImage(file))
        Update_Version();
    else
        action_open(); // declined, or the file is unfit: the running firmware stays in use
}

bool Tavrik::LoadImage(const QString &fileName)
{
    const QString path = QDir::current().filePath(QStringLiteral("HexFile/") + fileName);
    const HexImage image = GetHexData(path, QByteArray(model->start).toUInt(nullptr, 16));
    QString refusal;
    if (!image.error.isEmpty())
        refusal = QStringLiteral("无法读取Hex文件%1: %2").arg(fileName, image.error);
    else if (!image.bad_lines.isEmpty())
        refusal = QStringLiteral("Hex文件%1第%2行记录校验错误,不能用于更新!").arg(fileName).arg(image.bad_lines.first());
    else if (image.data.isEmpty())
        refusal = QStringLiteral("Hex文件%1中没有程序数据,不能用于更新!").arg(fileName);
    if (!refusal.isEmpty()) {
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), refusal, this);
        return false;
    }
    data_hex = image.data;
    update_version = HexFileVersion(fileName, QLatin1String(model->key));
    checkValue = QStringLiteral("%1").arg(GetCheckValue(data_hex), 8, 16, QLatin1Char('0'));
    return true;
}

void Tavrik::Update_Version()
{
    DealSetVoltage(QStringLiteral("准备更新..."));
    progress_bar->setValue(0);
    const QString guard = settings::open().value(settings::GuardWord, settings::DefaultGuardWord).toString();
    rcvClass->SendData(rcvClass->GetSend("?U " + guard.toLatin1() + " \r\n"));
    // The adapter restarts in its loader: this handle is gone, a new one comes with it.
    ReleaseDevice();
    loader_wait = LoaderWait::Leaving;
    loader_wait_clock.start();
    loader_wait_timer->start();
}

void Tavrik::WaitForLoader()
{
    bool present = false;
    for (const DeviceIdentity &id : deviceIdentities)
        present = present || !backend->enumerate(id.vendor_id, id.product_id).isEmpty();

    if (loader_wait == LoaderWait::Leaving) {
        if (!present) {
            loader_wait = LoaderWait::Returning;
            loader_wait_clock.start();
        } else if (loader_wait_clock.elapsed() > LoaderLeaveLimit) {
            loader_wait = LoaderWait::None;
            loader_wait_timer->stop();
            action_close();
            information(QStringLiteral("适配器未进入升级模式,更新已取消,请重新打开设备!"), this);
        }
        return;
    }
    if (loader_wait != LoaderWait::Returning)
        return;
    if (!present) {
        if (loader_wait_clock.elapsed() > LoaderReturnLimit) {
            loader_wait = LoaderWait::None;
            loader_wait_timer->stop();
            action_close();
            information(QStringLiteral("等待适配器重新连接超时,请重新插拔适配器后再打开设备!"), this);
        }
        return;
    }
    loader_wait = LoaderWait::None;
    loader_wait_timer->stop();
    QString error;
    if (!OpenFirstAdapter(&error)) {
        action_close();
        information(error.isEmpty() ? QStringLiteral("未找到设备!") : error, this);
        return;
    }
    StartTransfer();
}

void Tavrik::Update_boot()
{
    DealSetVoltage(QStringLiteral("准备更新..."));
    progress_bar->setValue(0);
    StartTransfer();
}

void Tavrik::StartTransfer()
{
    rcvClass->step_update = 1;
    multiple = 0;
    sumlength = 0;
    listlength = data_hex.size();
    sendemptylist = 0;
    SendUpdate(UpdateStartLine(model->start, listlength));
}

void Tavrik::SendUpdate(const QByteArray &line, const QByteArray &data)
{
    rcvClass->SendData(rcvClass->GetSend(line, data));
}

void Tavrik::ShowProgress()
{
    if (listlength > 0)
        progress_bar->setValue(int(qint64(sumlength) * 100 / listlength));
}

void Tavrik::UpDate(const Report &report)
{
    if (report.isOverTime() || !rcvClass)
        return;
    const QString error = CheckCommand(report.textBytes());
    if (!error.isEmpty()) {
        rcvClass->over_time->stop();
        action_close();
        information(error, this);
        return;
    }
    if (rcvClass->step_update != 1)
        return;
    if (report.startsWith("!W")) {
        const int first = qMin(protocol::ChunkSize, listlength);
        SendUpdate(protocol::ChunkLine(first), data_hex.left(first));
        multiple = 1;
        sumlength = first;
        DealSetVoltage(QStringLiteral("开始更新..."));
        return;
    }
    if (!report.startsWith("!D"))
        return;
    if (report.startsWith("!D 00 FF OK")) {
        rcvClass->step_update = 0;
        Firmware = update_version;
        ShowProgress();
        action_open();
        DealSetVoltage(QStringLiteral("更新成功!"));
        information(QStringLiteral("更新成功!"), this);
        return;
    }
    const int left = listlength - protocol::ChunkSize * multiple;
    if (left >= protocol::ChunkSize) {
        SendUpdate(protocol::ChunkLine(protocol::ChunkSize), data_hex.mid(protocol::ChunkSize * multiple, protocol::ChunkSize));
        ++multiple;
        sumlength += protocol::ChunkSize;
    } else if (left <= 0 && !sendemptylist) {
        SendUpdate("?D 0 0 \r\n");
        sendemptylist = 1;
    } else if (left <= 0) {
        SendUpdate("?D 00 FF \r\n", CheckValueBytes(checkValue.toUInt(nullptr, 16)));
    } else {
        SendUpdate(protocol::ChunkLine(left), data_hex.right(left));
        sumlength += left;
        ++multiple;
    }
    ShowProgress();
}

void Tavrik::action_open()
{
    sendcommand = 1;
    const std::pair<ModulePage *, void (RcvData::*)(const Report &)> routes[] = {
        {uart, &RcvData::signal_uart}, {visensor, &RcvData::signal_visensor},
        {i2c, &RcvData::signal_i2c},   {spi, &RcvData::signal_spi},
        {pwm, &RcvData::signal_pwm},   {osc, &RcvData::signal_osc},
        {logic, &RcvData::signal_logic}, {can, &RcvData::signal_can},
        {generator, &RcvData::signal_generator},
    };
    for (const auto &[page, signal] : routes) {
        page->rcvClass = rcvClass;
        connect(rcvClass.data(), signal, page, &ModulePage::DealData, Qt::UniqueConnection);
    }
    setConnectedMenus(true);
    for (ModulePage *page : {static_cast<ModulePage *>(uart), static_cast<ModulePage *>(i2c),
                             static_cast<ModulePage *>(visensor), static_cast<ModulePage *>(spi),
                             static_cast<ModulePage *>(pwm), static_cast<ModulePage *>(osc),
                             static_cast<ModulePage *>(can), static_cast<ModulePage *>(generator),
                             static_cast<ModulePage *>(logic)})
        page->start_init();
    can->SetDeviceType(device_type);
}

void Tavrik::action_close()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
    if (sendcommand == 1)
        CloseModules();
    ReleaseDevice();
    init_state();
    uart->CloseSet();
    uart->init_states();
    visensor->CloseSet();
    visensor->init_states();
    i2c->CloseSet();
    i2c->init_states();
    spi->CloseSet();
    spi->init_states();
    pwm->init_states();
    osc->init_states();
    can->CloseSet();
    can->init_states();
    generator->init_states();
    logic->init_states();
}

void Tavrik::CloseModules()
{
    if (rcvClass)
        rcvClass->over_time1->stop();
    const auto reads = [](QPushButton *button, const char *text) { return button->text() == QString::fromUtf8(text); };
    if (reads(pwm->channel0_button, "关闭"))
        pwm->OpenChannel0();
    if (reads(pwm->channel1_button, "关闭"))
        pwm->OpenChannel1();
    if (reads(pwm->channel2_button, "关闭"))
        pwm->OpenChannel2();
    if (reads(generator->left_button, "停止"))
        generator->LeftClicked();
    if (reads(generator->right_button, "停止"))
        generator->RightClicked();
    if (reads(visensor->right_button1, "停止"))
        visensor->OpenVIsensor();
    if (reads(osc->button1, "停止"))
        osc->OpenADC();
    if (reads(logic->button1, "停止"))
        logic->OpenLOGIC();
    if (reads(uart->open_button, "关闭串口"))
        uart->OpenSerial();
    if (reads(i2c->open_button, "关闭"))
        i2c->OpenI2C();
    if (reads(spi->open_button, "关闭"))
        spi->OpenSPI();
    if (reads(can->open_button, "关闭"))
        can->OpenCAN();
}

void Tavrik::DeviceChanged()
{
    if (!device)
        return;
    // The open device is still there when its path is listed under either identity; a second
    // adapter of the same identity does not keep an unplugged one counted as present.
    const QString path = device->info().path;
    for (const DeviceIdentity &id : deviceIdentities) {
        for (const HidDeviceInfo &info : backend->enumerate(id.vendor_id, id.product_id)) {
            if (info.path == path)
                return;
        }
    }
    sendcommand = 0;
    action_close();
    Prompts::instance().message(QMessageBox::Critical, QStringLiteral("提示"),
                                QStringLiteral("设备已断开连接"), this);
}

bool Tavrik::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG" && static_cast<MSG *>(message)->message == WindowsDeviceChange)
        DeviceChanged();
#else
    Q_UNUSED(WindowsDeviceChange)
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

void Tavrik::closeEvent(QCloseEvent *event)
{
    const auto answer = Prompts::instance().question(QStringLiteral("Tavrik"), QStringLiteral("是否关闭Tavrik?"),
                                                     QMessageBox::Yes | QMessageBox::No, this);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    if (device)
        CloseModules();
    event->accept();
}

void Tavrik::UpdateDrive()
{
    open_action->setEnabled(false);
    open_tool->setEnabled(false);
    driver_action->setEnabled(false);
    reset_drive = new ResetDrive(QDir(init_path).filePath(QStringLiteral("driver/DriverInstall")), this);
    connect(reset_drive, &ResetDrive::done, this, &Tavrik::ResetState);
    connect(reset_drive, &QThread::finished, reset_drive, &QObject::deleteLater);
    reset_drive->start();
}

void Tavrik::ResetState(const QString &)
{
    reset_drive = nullptr;
    open_action->setEnabled(true);
    open_tool->setEnabled(true);
    driver_action->setEnabled(true);
}

void Tavrik::SetVoltage()
{
    ::SetVoltage dialog(rcvClass, this);
    connect(&dialog, &::SetVoltage::signal, this, &Tavrik::DealSetVoltage);
    dialog.exec();
}

void Tavrik::ShowPin()
{
    PinsShow dialog(this);
    dialog.exec();
}

void Tavrik::AboutSoftWare()
{
    About dialog(this);
    dialog.label2->setText(Title);
    dialog.label4->setText(Firmware);
    dialog.label6->setText(product_num);
    dialog.exec();
}

void Tavrik::OpenDocument(const QString &name, const QString &missingText)
{
    const QFileInfo file(QDir::current(), name);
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
    status_label->setText(text);
}

void Tavrik::CloseUI(int row)
{
    if (row != 8 && visensor)
        visensor->powershow->close();
}
