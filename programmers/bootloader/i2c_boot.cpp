#include "programmers/bootloader/i2c_boot.h"

#include "programmers/bootloader/i2cboottransport.h"
#include "support/prompts.h"
#include "support/runfolder.h"
#include "support/screenunit.h"
#include "support/settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const char *const CertificationMask = ">HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH;";
constexpr int BoxTime = 2000; // ms a box of the window stays

QLineEdit *hexField(QWidget *parent)
{
    auto *edit = new QLineEdit(QStringLiteral("00000000"), parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), edit));
    edit->setMaxLength(8);
    edit->setFixedWidth(ControlWidth());
    return edit;
}
} // namespace

I2C_BOOT::I2C_BOOT(QWidget *page, const QByteArray &startcommand, std::atomic<int> RcvData::*flag)
    : BusDialog(page, flag), startcommand(startcommand)
{
    transport = new I2cBootTransport(nullptr, startcommand, this);
    engine = new BootEngine(transport, BootEngine::Options{}, this);
    init_ui();
    addEvents();
}

void I2C_BOOT::init_ui()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        setGeometry(r.x() + r.width() / 4, r.y() + r.height() / 4, r.width() / 2, r.height() / 2);
    }
    setStyleSheet(QStringLiteral("QGroupBox::title { color: blue; }"));
    const auto button = [this](const char *text) { return new QPushButton(QString::fromUtf8(text), this); };
    const auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };

    chip_group = new QGroupBox(QStringLiteral("芯片选择"), this);
    chip_button = button("芯片");
    chip_box = new QComboBox(this);
    random_edit = new QLineEdit(this);
    pass_edit = new QLineEdit(this);
    for (QLineEdit *edit : {random_edit, pass_edit})
        edit->setInputMask(QString::fromLatin1(CertificationMask));
    auto *chip_layout = new QGridLayout(chip_group);
    chip_layout->addWidget(chip_button, 0, 0);
    chip_layout->addWidget(chip_box, 0, 1);
    chip_layout->addWidget(label("随机数:"), 1, 0);
    chip_layout->addWidget(random_edit, 1, 1);
    chip_layout->addWidget(label("通行证:"), 2, 0);
    chip_layout->addWidget(pass_edit, 2, 1);

    hex_group = new QGroupBox(QStringLiteral("Hex文件选择"), this);
    hex_button = button("Hex文件");
    path_edit = new QLineEdit(this);
    path_edit->setReadOnly(true);
    auto *hex_layout = new QHBoxLayout(hex_group);
    hex_layout->addWidget(hex_button);
    hex_layout->addWidget(path_edit);

    single_group = new QGroupBox(QStringLiteral("单次操作"), this);
    start_button = button("启动");
    erase_button = button("擦除");
    burn_button = button("烧录");
    readchip_button = button("读芯片");
    data_address_edit = hexField(this);
    readdata_button = button("读数据");
    go_address_edit = hexField(this);
    go_button = button("运行到");
    goapp_button = button("引导程序到APP");
    certification_button = button("认证");
    blank_button = button("查空");
    verify_button = button("校验");
    data_edit = hexField(this);
    writedata_button = button("写数据");
    goboot_button = button("引导程序到Bootloader");
    auto *single_layout = new QGridLayout(single_group);
    int column = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{start_button, erase_button, burn_button, readchip_button,
                                                       label("地址0x:"), data_address_edit, readdata_button,
                                                       label("地址0x:"), go_address_edit, go_button, goapp_button})
        single_layout->addWidget(w, 0, column++);
    single_layout->addWidget(certification_button, 1, 0);
    single_layout->addWidget(blank_button, 1, 1);
    single_layout->addWidget(verify_button, 1, 2);
    single_layout->addWidget(label("数据0x:"), 1, 4);
    single_layout->addWidget(data_edit, 1, 5);
    single_layout->addWidget(writedata_button, 1, 6);
    single_layout->addWidget(goboot_button, 1, 10);

    auto *auto_group = new QGroupBox(QStringLiteral("自动烧录"), this);
    auto_button = button("自动烧录");
    cycles_spin = new QSpinBox(this);
    cycles_spin->setRange(1, 1000);
    cycles_spin->setPrefix(QStringLiteral("烧录 "));
    cycles_spin->setSuffix(QStringLiteral(" 次"));
    done_spin = new QSpinBox(this);
    done_spin->setRange(0, 1000);
    done_spin->setPrefix(QStringLiteral("已烧录 "));
    done_spin->setSuffix(QStringLiteral(" 次"));
    done_spin->setEnabled(false);
    stop_button = button("停止");
    auto *auto_layout = new QHBoxLayout(auto_group);
    for (QWidget *w : std::initializer_list<QWidget *>{auto_button, cycles_spin, done_spin, stop_button})
        auto_layout->addWidget(w);

    auto *info_group = new QGroupBox(QStringLiteral("信息提示"), this);
    status_label = new QLabel(QStringLiteral("提示:"), this);
    status_label->setStyleSheet(QStringLiteral("color: red;"));
    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setAlignment(Qt::AlignCenter);
    auto *info_layout = new QVBoxLayout(info_group);
    info_layout->addWidget(status_label);
    info_layout->addWidget(progress_bar);

    auto *layout = new QVBoxLayout(this);
    for (QGroupBox *g : {chip_group, hex_group, single_group, auto_group, info_group})
        layout->addWidget(g);

    setCertificationControls();
    goapp_button->setEnabled(false);
    goboot_button->setEnabled(false);
}

void I2C_BOOT::addEvents()
{
    connect(chip_button, &QPushButton::clicked, this, &I2C_BOOT::ChooseChip);
    connect(chip_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &I2C_BOOT::ChangeChip);
    connect(hex_button, &QPushButton::clicked, this, &I2C_BOOT::ChooseHex);
    connect(start_button, &QPushButton::clicked, this, &I2C_BOOT::StartBoot);
    connect(certification_button, &QPushButton::clicked, this, &I2C_BOOT::Certification);
    connect(erase_button, &QPushButton::clicked, this, &I2C_BOOT::Erase);
    connect(blank_button, &QPushButton::clicked, this, &I2C_BOOT::CheckEmpty);
    connect(burn_button, &QPushButton::clicked, this, &I2C_BOOT::Burn);
    connect(verify_button, &QPushButton::clicked, this, &I2C_BOOT::Verify);
    connect(readchip_button, &QPushButton::clicked, this, &I2C_BOOT::ReadChip);
    connect(readdata_button, &QPushButton::clicked, this, &I2C_BOOT::ReadData);
    connect(writedata_button, &QPushButton::clicked, this, &I2C_BOOT::WriteData);
    connect(go_button, &QPushButton::clicked, this, &I2C_BOOT::GoCommand);
    connect(goapp_button, &QPushButton::clicked, this, &I2C_BOOT::GoCommand1);
    connect(goboot_button, &QPushButton::clicked, this, &I2C_BOOT::GoCommand2);
    connect(auto_button, &QPushButton::clicked, this, &I2C_BOOT::AutoBurn);
    connect(stop_button, &QPushButton::clicked, this, &I2C_BOOT::Stop);

    connect(engine, &BootEngine::begun, this, &I2C_BOOT::showBegun);
    connect(engine, &BootEngine::progressed, this, [this](int percent) {
        progress_bar->setRange(0, 100);
        progress_bar->setValue(percent);
    });
    connect(engine, &BootEngine::succeeded, this, &I2C_BOOT::showSucceeded);
    connect(engine, &BootEngine::failed, this, &I2C_BOOT::showFailed);
    connect(engine, &BootEngine::aborted, this, &I2C_BOOT::showAborted);
    connect(engine, &BootEngine::valueRead, this, [this](quint32 value) {
        data_edit->setText(QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
    });
    connect(engine, &BootEngine::cycleDone, this, [this](int done, bool finished) {
        done_spin->setValue(done);
        if (finished) {
            setGroupsEnabled(true);
            setCertificationControls();
        }
    });
    connect(engine, &BootEngine::certificationRefused, this, [this] { box(QStringLiteral("随机数或认证数有误!")); });
}

QString I2C_BOOT::bus() const
{
    return windowTitle().startsWith(QLatin1String("SPI")) ? QStringLiteral("SPI") : QStringLiteral("I2C");
}

const MyTarnmap *I2C_BOOT::chip() const
{
    const int index = chip_box->currentIndex();
    if (chip_box->currentText().isEmpty() || index < 0 || index >= TarnmapInfos.size())
        return nullptr;
    return &TarnmapInfos[index];
}

void I2C_BOOT::showEvent(QShowEvent *event)
{
    transport->setLink(rcvClass.data());
    if (first_show) {
        first_show = false;
        QSettings ini = settings::open();
        random_edit->setText(ini.value(settings::BootKey(bus(), settings::BootRandoms)).toString());
        const QString pass = ini.value(settings::BootKey(bus(), settings::BootCertifications)).toString();
        if (!pass.isEmpty())
            pass_edit->setText(pass);
    }
    BusDialog::showEvent(event);
}

void I2C_BOOT::done(int result)
{
    if (engine->operation() != BootOperation::None || engine->autoMode())
        Stop();
    BusDialog::done(result);
}

void I2C_BOOT::DealData(const Report &report)
{
    transport->DealData(report);
}

void I2C_BOOT::box(const QString &text, QMessageBox::Icon icon)
{
    Prompts::instance().timedMessage(icon, QStringLiteral("提示"), text, BoxTime, this);
}

bool I2C_BOOT::deviceOpen()
{
    if (rcvClass && (rcvClass->step_i2cboot.load() || rcvClass->step_spiboot.load()))
        return true;
    box(QStringLiteral("设备未打开!"));
    return false;
}

bool I2C_BOOT::chipChosen()
{
    if (chip())
        return true;
    box(QStringLiteral("请先选择芯片!"));
    return false;
}

bool I2C_BOOT::imageLoaded()
{
    if (!path_edit->text().isEmpty() && engine->image())
        return true;
    box(QStringLiteral("请先选择Hex文件!"));
    return false;
}

bool I2C_BOOT::packetSizeValid()
{
    const QString refusal = CheckPacketSize(chip()->PacketSize);
    if (refusal.isEmpty())
        return true;
    box(refusal, QMessageBox::Warning);
    return false;
}

std::optional<quint32> I2C_BOOT::field(const QLineEdit *edit)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{0,8}$"));
    const QString text = edit->text().trimmed();
    if (!digits.match(text).hasMatch()) {
        box(QStringLiteral("地址和数据为最多8位十六进制数!"), QMessageBox::Warning);
        return std::nullopt;
    }
    return text.isEmpty() ? 0u : text.toUInt(nullptr, 16);
}

void I2C_BOOT::setGroupsEnabled(bool enabled)
{
    for (QGroupBox *g : {chip_group, hex_group, single_group})
        g->setEnabled(enabled);
}

void I2C_BOOT::setCertificationControls()
{
    const bool wanted = chip() && chip()->Certification.value_or(false);
    for (QWidget *w : std::initializer_list<QWidget *>{random_edit, pass_edit, certification_button})
        w->setEnabled(wanted);
}

void I2C_BOOT::setStatus(const QString &text)
{
    status_label->setText(text);
}

// ---- chip and image ----

void I2C_BOOT::ChooseChip()
{
    const QDir run(runfolder::Path());
    if (!run.exists(QStringLiteral("products")))
        return;
    const QString folder = run.filePath(QStringLiteral("products/") + bus());
    if (!QFileInfo(folder).isDir()) {
        box(QStringLiteral("%1文件夹不存在").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    TarnmapInfos = GetTarnmapInfo(folder);
    chip_box->clear();
    for (const MyTarnmap &chip : TarnmapInfos)
        chip_box->addItem(chip.Name);
}

void I2C_BOOT::ChangeChip(int index)
{
    if (index < 0 || index >= TarnmapInfos.size())
        return;
    const MyTarnmap &chip = TarnmapInfos[index];
    path_edit->clear();
    engine->setImage(std::nullopt);
    engine->setChip(chip.PacketSize, chip.Certification.value_or(false));
    transport->setChip(chip);
    setCertificationControls();
    goapp_button->setEnabled(chip.SupportApp.value_or(false));
    goboot_button->setEnabled(chip.SupportBootloader.value_or(false));
}

void I2C_BOOT::ChooseHex()
{
    if (!chipChosen())
        return;
    QSettings ini = settings::open();
    const QString key = settings::BootKey(bus(), settings::BootPath);
    const QString path = Prompts::instance().openFileName(this, QStringLiteral("选择Hex文件"),
                                                          ini.value(key).toString(), QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    path_edit->setText(path);
    ini.setValue(key, path);
    ini.sync();
    QString error;
    std::optional<TargetImage> image = TargetImage::Load(path, ChipGeometry::FromTarnmap(*chip()), error);
    engine->setImage(image);
    if (!image) {
        path_edit->clear();
        box(error, QMessageBox::Warning);
        return;
    }
    if (!image->warning.isEmpty())
        box(image->warning, QMessageBox::Warning);
}

// ---- operations ----

void I2C_BOOT::StartBoot()
{
    if (deviceOpen() && chipChosen() && imageLoaded())
        engine->StartBoot();
}

void I2C_BOOT::Certification()
{
    QSettings ini = settings::open();
    ini.setValue(settings::BootKey(bus(), settings::BootRandoms), random_edit->text());
    ini.sync();
    if (!deviceOpen() || !chipChosen())
        return;
    const std::optional<QByteArray> randoms = CertificationValue(random_edit->text());
    const std::optional<QByteArray> passes = CertificationValue(pass_edit->text());
    if (!randoms || !passes) {
        box(QStringLiteral("随机数或认证数有误!"));
        return;
    }
    engine->setCertificationValues(randoms, passes);
    engine->Certification();
}

void I2C_BOOT::Erase()
{
    if (deviceOpen() && chipChosen() && imageLoaded())
        engine->Erase();
}

void I2C_BOOT::CheckEmpty()
{
    if (deviceOpen() && chipChosen() && imageLoaded())
        engine->CheckEmpty();
}

void I2C_BOOT::Burn()
{
    if (deviceOpen() && chipChosen() && imageLoaded() && packetSizeValid())
        engine->Burn();
}

void I2C_BOOT::Verify()
{
    if (deviceOpen() && chipChosen() && imageLoaded() && packetSizeValid())
        engine->Verify();
}

void I2C_BOOT::ReadChip()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded() || !packetSizeValid())
        return;
    QSettings ini = settings::open();
    const QString key = settings::BootKey(bus(), settings::BootHexPath);
    const QString path = Prompts::instance().saveFileName(this, QStringLiteral("保存Hex文件"),
                                                          ini.value(key).toString(), QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    ini.setValue(key, path);
    ini.sync();
    my_file_path = path;
    engine->ReadChip();
}

void I2C_BOOT::ReadData()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded())
        return;
    if (const std::optional<quint32> address = field(data_address_edit))
        engine->ReadData(*address);
}

void I2C_BOOT::WriteData()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded())
        return;
    const std::optional<quint32> address = field(data_address_edit);
    const std::optional<quint32> value = address ? field(data_edit) : std::nullopt;
    if (address && value)
        engine->WriteData(*address, *value);
}

void I2C_BOOT::GoCommand()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded())
        return;
    if (const std::optional<quint32> address = field(go_address_edit))
        engine->Go(*address);
}

void I2C_BOOT::GoCommand1()
{
    if (deviceOpen() && chipChosen() && imageLoaded())
        engine->Go(GoAppAddress);
}

void I2C_BOOT::GoCommand2()
{
    if (deviceOpen() && chipChosen() && imageLoaded())
        engine->Go(GoBootloaderAddress);
}

void I2C_BOOT::AutoBurn()
{
    if (!deviceOpen() || !chipChosen() || !imageLoaded() || !packetSizeValid())
        return;
    engine->setCertificationValues(CertificationValue(random_edit->text()), CertificationValue(pass_edit->text()));
    done_spin->setValue(0);
    setGroupsEnabled(false);
    engine->AutoBurn(cycles_spin->value());
}

void I2C_BOOT::Stop()
{
    engine->Stop();
    setStatus(QStringLiteral("提示:已停止操作"));
    setGroupsEnabled(true);
    setCertificationControls();
    const int value = progress_bar->value();
    progress_bar->setRange(0, 100);
    progress_bar->setValue(std::max(value, 0));
}

// ---- what the engine reports ----

void I2C_BOOT::showBegun(BootOperation operation)
{
    if (const char *text = BootTexts(operation).begin)
        setStatus(QString::fromUtf8(text));
    switch (operation) {
    case BootOperation::Start:
    case BootOperation::Certification:
    case BootOperation::Erase:
    case BootOperation::BlankCheck:
        progress_bar->setRange(0, 0);
        break;
    default:
        break;
    }
}

void I2C_BOOT::showSucceeded(BootOperation operation)
{
    setStatus(QString::fromUtf8(BootTexts(operation).success));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(100);
    if (operation == BootOperation::ReadChip)
        SaveReadChip();
}

void I2C_BOOT::SaveReadChip()
{
    setStatus(QStringLiteral("提示:正在保存Hex文件"));
    const QString hex = TargetImage::GetHex(engine->readbackStarts(), engine->readback());
    if (hex.isEmpty() || !TargetImage::SaveHex(my_file_path, hex)) {
        setStatus(QStringLiteral("提示:保存Hex文件失败!"));
        box(QStringLiteral("无法写入文件%1").arg(QDir::toNativeSeparators(my_file_path)), QMessageBox::Warning);
        return;
    }
    setStatus(QStringLiteral("提示:保存Hex文件成功"));
}

void I2C_BOOT::showFailed(BootOperation operation)
{
    setStatus(QString::fromUtf8(BootTexts(operation).failure));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
}

void I2C_BOOT::showAborted(const QString &error)
{
    setGroupsEnabled(true);
    setCertificationControls();
    progress_bar->setRange(0, 100);
    if (error.isEmpty()) {
        setStatus(QStringLiteral("提示:已停止操作"));
        if (rcvClass)
            rcvClass->MessageBoxShow(QStringLiteral("发送命令超时!"), QMessageBox::Information);
        return;
    }
    setStatus(QStringLiteral("提示:%1!").arg(error));
    if (rcvClass)
        rcvClass->MessageBoxShow(error, QMessageBox::Information);
}
