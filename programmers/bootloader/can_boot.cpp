#include "programmers/bootloader/can_boot.h"

#include "programmers/bootloader/canboottransport.h"
#include "programmers/bootloader/targetimage.h"
#include "support/prompts.h"
#include "support/runfolder.h"
#include "support/settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString Bus = QStringLiteral("CAN");

// The CAN window's start failure has no exclamation mark; every other text is the shared one.
QString failureText(BootOperation operation)
{
    if (operation == BootOperation::Start)
        return QStringLiteral("提示:启动失败");
    return QString::fromUtf8(BootTexts(operation).failure);
}

} // namespace

CAN_BOOT::CAN_BOOT(QWidget *page, std::atomic<int> RcvData::*flag) : BusDialog(page, flag)
{
    setWindowTitle(QStringLiteral("CAN_BOOT"));
    transport = new CanBootTransport(this);
    BootEngine::Options options;
    options.bus = BootBus::CAN;
    options.start_repeats = 0;
    options.interval_time = interval_time;
    options.crc_verify = true;
    engine = new BootEngine(transport, options, this);
    init_ui();
    addEvents();
}

void CAN_BOOT::init_ui()
{
    setStyleSheet(QStringLiteral("QGroupBox{color:blue;}"));
    auto *layout = new QVBoxLayout(this);

    chip_group = new QGroupBox(QStringLiteral("芯片选择"), this);
    auto *chipRow = new QHBoxLayout(chip_group);
    chip_button = new QPushButton(QStringLiteral("芯片"), chip_group);
    chip_box = new QComboBox(chip_group);
    chip_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chipRow->addWidget(chip_button);
    chipRow->addWidget(chip_box, 1);

    hex_group = new QGroupBox(QStringLiteral("Hex文件选择"), this);
    auto *hexRow = new QHBoxLayout(hex_group);
    hex_button = new QPushButton(QStringLiteral("Hex文件"), hex_group);
    path_edit = new QLineEdit(hex_group);
    path_edit->setReadOnly(true);
    hexRow->addWidget(hex_button);
    hexRow->addWidget(path_edit, 1);

    single_group = new QGroupBox(QStringLiteral("单次操作"), this);
    auto *grid = new QGridLayout(single_group);
    const auto button = [this](const char *text) { return new QPushButton(QString::fromUtf8(text), single_group); };
    const auto hexField = [this] {
        auto *edit = new QLineEdit(QStringLiteral("00000000"), single_group);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), edit));
        return edit;
    };
    start_button = button("启动");
    blank_button = button("查空");
    verify_button = button("校验");
    data_address_edit = hexField();
    readdata_button = button("读数据");
    go_address_edit = hexField();
    go_button = button("运行到");
    goapp_button = button("引导程序到APP");
    erase_button = button("擦除");
    burn_button = button("烧录");
    readchip_button = button("读芯片");
    data_edit = hexField();
    writedata_button = button("写数据");
    goboot_button = button("引导程序到Bootloader");
    int column = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{
             start_button, blank_button, verify_button, new QLabel(QStringLiteral("地址0x:"), single_group),
             data_address_edit, readdata_button, new QLabel(QStringLiteral("地址0x:"), single_group), go_address_edit,
             go_button, goapp_button})
        grid->addWidget(w, 0, column++);
    grid->addWidget(erase_button, 1, 0);
    grid->addWidget(burn_button, 1, 1);
    grid->addWidget(readchip_button, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("数据0x:"), single_group), 1, 3);
    grid->addWidget(data_edit, 1, 4);
    grid->addWidget(writedata_button, 1, 5);
    grid->addWidget(goboot_button, 1, 9);
    goapp_button->setEnabled(false);
    goboot_button->setEnabled(false);

    auto *autoGroup = new QGroupBox(QStringLiteral("自动烧录"), this);
    auto *autoRow = new QHBoxLayout(autoGroup);
    auto_button = new QPushButton(QStringLiteral("自动烧录"), autoGroup);
    cycles_spin = new QSpinBox(autoGroup);
    cycles_spin->setRange(1, 1000);
    cycles_spin->setPrefix(QStringLiteral("烧录"));
    cycles_spin->setSuffix(QStringLiteral("次"));
    done_spin = new QSpinBox(autoGroup);
    done_spin->setRange(0, 1000);
    done_spin->setPrefix(QStringLiteral("已烧录"));
    done_spin->setSuffix(QStringLiteral("次"));
    done_spin->setEnabled(false);
    stop_button = new QPushButton(QStringLiteral("停止"), autoGroup);
    for (QWidget *w : std::initializer_list<QWidget *>{auto_button, cycles_spin, done_spin, stop_button})
        autoRow->addWidget(w);

    auto *infoGroup = new QGroupBox(QStringLiteral("信息提示"), this);
    auto *infoColumn = new QVBoxLayout(infoGroup);
    status_label = new QLabel(QStringLiteral("提示:"), infoGroup);
    status_label->setStyleSheet(QStringLiteral("color:red;"));
    progress_bar = new QProgressBar(infoGroup);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setAlignment(Qt::AlignCenter);
    infoColumn->addWidget(status_label);
    infoColumn->addWidget(progress_bar);

    for (QWidget *group : std::initializer_list<QWidget *>{chip_group, hex_group, single_group, autoGroup, infoGroup})
        layout->addWidget(group);
}

void CAN_BOOT::addEvents()
{
    connect(chip_button, &QPushButton::clicked, this, &CAN_BOOT::ChooseChip);
    connect(chip_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CAN_BOOT::ChangeChip);
    connect(hex_button, &QPushButton::clicked, this, &CAN_BOOT::ChooseHex);
    connect(start_button, &QPushButton::clicked, this, &CAN_BOOT::StartBoot);
    connect(erase_button, &QPushButton::clicked, this, &CAN_BOOT::Erase);
    connect(blank_button, &QPushButton::clicked, this, &CAN_BOOT::CheckEmpty);
    connect(burn_button, &QPushButton::clicked, this, &CAN_BOOT::Burn);
    connect(verify_button, &QPushButton::clicked, this, &CAN_BOOT::Verify);
    connect(readchip_button, &QPushButton::clicked, this, &CAN_BOOT::ReadChip);
    connect(readdata_button, &QPushButton::clicked, this, &CAN_BOOT::ReadData);
    connect(writedata_button, &QPushButton::clicked, this, &CAN_BOOT::WriteData);
    connect(go_button, &QPushButton::clicked, this, &CAN_BOOT::GoCommand);
    connect(goapp_button, &QPushButton::clicked, this, &CAN_BOOT::GoCommand1);
    connect(goboot_button, &QPushButton::clicked, this, &CAN_BOOT::GoCommand2);
    connect(auto_button, &QPushButton::clicked, this, &CAN_BOOT::AutoBurn);
    connect(stop_button, &QPushButton::clicked, this, &CAN_BOOT::Stop);

    connect(engine, &BootEngine::begun, this, &CAN_BOOT::showBegun);
    connect(engine, &BootEngine::progressed, this, &CAN_BOOT::showProgress);
    connect(engine, &BootEngine::succeeded, this, &CAN_BOOT::showSucceeded);
    connect(engine, &BootEngine::failed, this, &CAN_BOOT::showFailed);
    connect(engine, &BootEngine::aborted, this, &CAN_BOOT::showAborted);
    connect(engine, &BootEngine::valueRead, this, [this](quint32 value) {
        data_edit->setText(QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
    });
    connect(engine, &BootEngine::cycleDone, this, [this](int cycles, bool finished) {
        done_spin->setValue(cycles);
        if (finished)
            setGroupsEnabled(true);
    });
}

const MyTarnmap *CAN_BOOT::chip() const
{
    const int index = chip_box->currentIndex();
    if (index < 0 || index >= TarnmapInfos.size() || chip_box->currentText().isEmpty())
        return nullptr;
    return &TarnmapInfos[index];
}

void CAN_BOOT::DealData(const Report &report)
{
    transport->DealData(report);
}

void CAN_BOOT::box(const QString &text, QMessageBox::Icon icon)
{
    Prompts::instance().message(icon, QStringLiteral("提示"), text, this);
}

bool CAN_BOOT::deviceOpen()
{
    if (rcvClass && (rcvClass.data()->*flag).load())
        return true;
    box(QStringLiteral("设备未打开!"));
    return false;
}

bool CAN_BOOT::chipChosen()
{
    if (chip())
        return true;
    box(QStringLiteral("请先选择芯片!"));
    return false;
}

bool CAN_BOOT::imageLoaded()
{
    if (!path_edit->text().isEmpty() && engine->image())
        return true;
    box(QStringLiteral("请先选择Hex文件!"));
    return false;
}

void CAN_BOOT::ChooseChip()
{
    const QString folder = runfolder::FilePath(QStringLiteral("products/CAN"));
    if (!QFileInfo(folder).isDir()) {
        const QString text = QStringLiteral("%1文件夹不存在").arg(QDir::toNativeSeparators(folder));
        if (rcvClass)
            rcvClass->MessageBoxShow(text, QMessageBox::Information);
        else
            box(text);
        return;
    }
    TarnmapInfos = GetTarnmapInfo(folder);
    const QSignalBlocker blocker(chip_box);
    chip_box->clear();
    for (const MyTarnmap &chip : TarnmapInfos)
        chip_box->addItem(chip.Name);
    chip_box->setCurrentIndex(TarnmapInfos.isEmpty() ? -1 : 0);
    ChangeChip(chip_box->currentIndex());
}

void CAN_BOOT::ChangeChip(int index)
{
    if (index < 0 || index >= TarnmapInfos.size())
        return;
    const MyTarnmap &chip = TarnmapInfos[index];
    path_edit->clear();
    engine->setImage(std::nullopt);
    engine->setChip(chip.PacketSize, false);
    goapp_button->setEnabled(chip.SupportApp.value_or(false));
    goboot_button->setEnabled(chip.SupportBootloader.value_or(false));
    const QString refusal = CheckPacketSize(chip.PacketSize);
    if (!refusal.isEmpty() && !chip.Name.isEmpty())
        box(refusal, QMessageBox::Warning);
}

void CAN_BOOT::ChooseHex()
{
    const MyTarnmap *chosen = chip();
    if (!chosen) {
        box(QStringLiteral("请先选择芯片!"));
        return;
    }
    QSettings ini = settings::open();
    const QString key = settings::BootKey(Bus, settings::BootPath);
    const QString path = Prompts::instance().openFileName(this, QStringLiteral("选择Hex文件"),
                                                          ini.value(key).toString(), QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    path_edit->setText(path);
    ini.setValue(key, path);
    ini.sync();
    QString error;
    std::optional<TargetImage> image = TargetImage::Load(path, ChipGeometry::FromTarnmap(*chosen), error);
    engine->setImage(image);
    if (!image) {
        path_edit->clear();
        box(error, QMessageBox::Warning);
        return;
    }
    if (!image->warning.isEmpty())
        box(image->warning, QMessageBox::Warning);
}

void CAN_BOOT::prepare()
{
    transport->rcvClass = rcvClass;
    transport->CAN_Prefix = CAN_Prefix;
}

void CAN_BOOT::run(bool (BootEngine::*operation)())
{
    if (deviceOpen() && chipChosen() && imageLoaded()) {
        prepare();
        (engine->*operation)();
    }
}

void CAN_BOOT::StartBoot()
{
    if (deviceOpen() && chipChosen()) {
        prepare();
        engine->StartBoot();
    }
}

void CAN_BOOT::Erase()
{
    run(&BootEngine::Erase);
}

void CAN_BOOT::CheckEmpty()
{
    run(&BootEngine::CheckEmpty);
}

void CAN_BOOT::Burn()
{
    run(&BootEngine::Burn);
}

void CAN_BOOT::Verify()
{
    run(&BootEngine::Verify);
}

void CAN_BOOT::ReadChip()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded())
        return;
    QSettings ini = settings::open();
    const QString key = settings::BootKey(Bus, settings::BootHexPath);
    const QString path = Prompts::instance().saveFileName(this, QStringLiteral("保存Hex文件"),
                                                          ini.value(key).toString(), QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    ini.setValue(key, path);
    ini.sync();
    my_file_path = path;
    prepare();
    engine->ReadChip();
}

quint32 CAN_BOOT::field(const QLineEdit *edit)
{
    return edit->text().toUInt(nullptr, 16);
}

void CAN_BOOT::ReadData()
{
    if (deviceOpen() && chipChosen() && imageLoaded()) {
        prepare();
        engine->ReadData(field(data_address_edit));
    }
}

void CAN_BOOT::WriteData()
{
    if (deviceOpen() && chipChosen() && imageLoaded()) {
        prepare();
        engine->WriteData(field(data_address_edit), field(data_edit));
    }
}

void CAN_BOOT::go(quint32 address)
{
    if (deviceOpen() && chipChosen() && imageLoaded()) {
        prepare();
        engine->Go(address);
    }
}

void CAN_BOOT::GoCommand()
{
    go(field(go_address_edit));
}

void CAN_BOOT::GoCommand1()
{
    go(GoAppAddress);
}

void CAN_BOOT::GoCommand2()
{
    go(GoBootloaderAddress);
}

void CAN_BOOT::AutoBurn()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded())
        return;
    done_spin->setValue(0);
    setGroupsEnabled(false);
    prepare();
    engine->AutoBurn(cycles_spin->value());
}

void CAN_BOOT::Stop()
{
    engine->Stop();
    setStatus(QStringLiteral("提示:已停止操作"));
    setGroupsEnabled(true);
    progress_bar->setRange(0, 100);
}

void CAN_BOOT::done(int result)
{
    // Closing ends a running operation or auto mode as "停止" does.
    if (engine->operation() != BootOperation::None || engine->autoMode())
        Stop();
    BusDialog::done(result);
}

void CAN_BOOT::setGroupsEnabled(bool enabled)
{
    chip_group->setEnabled(enabled);
    hex_group->setEnabled(enabled);
    single_group->setEnabled(enabled);
}

void CAN_BOOT::setStatus(const QString &text)
{
    status_label->setText(text);
}

void CAN_BOOT::showBegun(BootOperation operation)
{
    const char *begin = BootTexts(operation).begin;
    if (!begin)
        return;
    setStatus(QString::fromUtf8(begin));
    switch (operation) {
    case BootOperation::Start:
    case BootOperation::Erase:
    case BootOperation::BlankCheck:
        progress_bar->setRange(0, 0);
        break;
    case BootOperation::Program:
    case BootOperation::ReadChip:
        progress_bar->setRange(0, 100);
        break;
    default:
        break;
    }
}

void CAN_BOOT::showProgress(int percent)
{
    // The CRC check has no share to show; the bar stays as it is.
    if (engine->operation() == BootOperation::Verify)
        return;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(percent);
}

void CAN_BOOT::showSucceeded(BootOperation operation)
{
    progress_bar->setRange(0, 100);
    progress_bar->setValue(100);
    setStatus(QString::fromUtf8(BootTexts(operation).success));
    if (operation == BootOperation::ReadChip)
        SaveReadChip();
}

void CAN_BOOT::SaveReadChip()
{
    setStatus(QStringLiteral("提示:正在保存Hex文件"));
    const QString hex_str = TargetImage::GetHex(engine->readbackStarts(), engine->readback());
    if (hex_str.isEmpty() || !TargetImage::SaveHex(my_file_path, hex_str)) {
        setStatus(QStringLiteral("提示:保存Hex文件失败"));
        box(QStringLiteral("无法写入文件%1!").arg(QDir::toNativeSeparators(my_file_path)), QMessageBox::Warning);
        return;
    }
    setStatus(QStringLiteral("提示:保存Hex文件成功"));
}

void CAN_BOOT::showFailed(BootOperation operation)
{
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    setStatus(failureText(operation));
    // Auto mode stays on: an operation started by hand that succeeds goes on from there.
    setGroupsEnabled(true);
}

void CAN_BOOT::showAborted(const QString &error)
{
    setGroupsEnabled(true);
    progress_bar->setRange(0, 100);
    if (error.isEmpty()) {
        setStatus(QStringLiteral("提示:已停止操作"));
        if (rcvClass)
            rcvClass->MessageBoxShow(QStringLiteral("发送命令超时!"), QMessageBox::Information);
        return;
    }
    setStatus(QStringLiteral("提示:%1!").arg(error));
    if (rcvClass)
        rcvClass->MessageBoxShow(error, QMessageBox::Warning);
}
