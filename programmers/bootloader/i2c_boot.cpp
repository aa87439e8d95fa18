/*
 * Builds the bootloader window for an I2C or SPI target, with one look for both buses. Its boxes
 * close by themselves, "启动" needs the HEX image, the packet size is checked first, and "停止"
 * empties the bar. The transport is made without a link, and showEvent hands it the link on every
 * show. The first show also restores the saved random and pass values, under settings keys named
 * by bus(). A chip change passes the packet size and the certification flag to the engine and the
 * whole chip to the transport. It also enables the certification controls only for a chip that
 * asks for certification; setGroupsEnabled applies that rule again whenever the groups are given
 * back. Certification stores the random value, runs the shared checks, parses both fields and
 * starts the engine's certification. Auto mode loads the same values through prepareAuto.
 */
#include "programmers/bootloader/i2c_boot.h"

#include "engines/bootloader/i2cboottransport.h"
#include "session/runfolder.h"
#include "session/settings.h"
#include "support/screenunit.h"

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

// The link modules this file talks to.
constexpr ModuleHandle step_i2cboot{"i2cboot"};
constexpr ModuleHandle step_spiboot{"spiboot"};

namespace {
// This is a Qt input mask: eight groups of eight required hex characters, separated by hyphens,
// with ">" turning letters to upper case.
const char *const CertificationMask = ">HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH-HHHHHHHH;";

// Same validator as the CAN window, with a hard limit of eight characters and a fixed width.
QLineEdit *hexField(QWidget *parent)
{
    auto *edit = new QLineEdit(QStringLiteral("00000000"), parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), edit));
    edit->setMaxLength(8);
    edit->setFixedWidth(ControlWidth());
    return edit;
}

// crc_verify stays false, so "校验" reads the data back and shows its share. failure_unlocks stays
// false, and the null start_failure selects the shared status text.
BootDialog::Look i2cLook()
{
    BootDialog::Look look{};
    look.timed_boxes = true;
    look.start_needs_image = true;
    look.checks_packet_size = true;
    look.stop_shows_zero = true;
    look.save_failed = "提示:保存Hex文件失败!";
    look.cannot_write = "无法写入文件%1";
    look.error_severity = RcvData::Information;
    return look;
}
} // namespace

I2C_BOOT::I2C_BOOT(QWidget *page, const QByteArray &startcommand, ModuleHandle flag)
    : BootDialog(page, flag, i2cLook()), startcommand(startcommand)
{
    // The link is null here on purpose; showEvent supplies it.
    transport = new I2cBootTransport(nullptr, startcommand, this);
    engine = new BootEngine(transport, BootEngine::Options{}, this);
    init_ui();
    addEvents();
    // These connections come after init_ui, which creates certification_button. An engine refusal
    // shows the same text as unparsable input.
    connect(certification_button, &QPushButton::clicked, this, &I2C_BOOT::Certification);
    connect(engine, &BootEngine::certificationRefused, this, [this] { box(QStringLiteral("随机数或认证数有误!")); });
}

void I2C_BOOT::init_ui()
{
    // The window takes the centre half of the primary screen, and keeps its default geometry when
    // there is no primary screen.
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
    // Row 0 fills columns 0 to 10. Row 1 leaves column 3 empty, so data_edit sits in column 5
    // under data_address_edit and goboot_button sits under goapp_button.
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
    dropped_label = new QLabel(this);
    dropped_label->setStyleSheet(QStringLiteral("color: red;"));
    dropped_label->hide();
    info_layout->addWidget(status_label);
    info_layout->addWidget(dropped_label);
    info_layout->addWidget(progress_bar);

    auto *layout = new QVBoxLayout(this);
    for (QGroupBox *g : {chip_group, hex_group, single_group, auto_group, info_group})
        layout->addWidget(g);

    // No chip is chosen yet, so chip() is null and the three certification controls start
    // disabled.
    setCertificationControls();
    goapp_button->setEnabled(false);
    goboot_button->setEnabled(false);
}

QString I2C_BOOT::bus() const
{
    // Any title that does not start with "SPI", including an empty one, counts as I2C.
    return windowTitle().startsWith(QLatin1String("SPI")) ? QStringLiteral("SPI") : QStringLiteral("I2C");
}

void I2C_BOOT::showEvent(QShowEvent *event)
{
    // The link is set on every show, not only the first, so the transport follows the window's
    // current rcvClass.
    transport->setLink(rcvClass.data());
    if (first_show) {
        first_show = false;
        QSettings ini = settings::open();
        random_edit->setText(ini.value(settings::BootKey(bus(), settings::BootRandoms)).toString());
        const QString pass = ini.value(settings::BootKey(bus(), settings::BootCertifications)).toString();
        // Settings are read on the first show only, so later shows keep what was typed. An empty
        // saved pass leaves the mask's blank template in place.
        if (!pass.isEmpty())
            pass_edit->setText(pass);
    }
    BootDialog::showEvent(event);
}

void I2C_BOOT::DealData(const Report &report)
{
    transport->DealData(report);
}

bool I2C_BOOT::linkOpen() const
{
    // The link is open if either the I2C or the SPI boot module is open.
    return rcvClass && (rcvClass->flag(step_i2cboot).load() || rcvClass->flag(step_spiboot).load());
}

QString I2C_BOOT::settingsBus() const
{
    return bus();
}

void I2C_BOOT::setGroupsEnabled(bool enabled)
{
    // After the base enables its controls, the certification controls are set again from the
    // chosen chip. That keeps them off for a chip without certification.
    BootDialog::setGroupsEnabled(enabled);
    if (enabled)
        setCertificationControls();
}

void I2C_BOOT::setCertificationControls()
{
    // A missing Certification entry, like a missing chip, counts as false.
    const bool wanted = chip() && chip()->Certification.value_or(false);
    for (QWidget *w : std::initializer_list<QWidget *>{random_edit, pass_edit, certification_button})
        w->setEnabled(wanted);
}

void I2C_BOOT::ChooseChip()
{
    // Without a products folder the method returns silently; only a missing bus subfolder gets a
    // box. Unlike the CAN window, no index is set here.
    const QDir run(runfolder::Path());
    if (!run.exists(QStringLiteral("products")))
        return;
    const QString folder = run.filePath(QStringLiteral("products/") + bus());
    if (!QFileInfo(folder).isDir()) {
        box(QStringLiteral("%1文件夹不存在").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    listChips(folder);
}

void I2C_BOOT::chipChanged(const MyTarnmap &chip)
{
    engine->setChip(chip.PacketSize, chip.Certification.value_or(false));
    transport->setChip(chip);
    setCertificationControls();
}

void I2C_BOOT::Certification()
{
    // The random value is written and synced before any check, so it is kept even when the attempt
    // is refused. The pass value is not stored here.
    QSettings ini = settings::open();
    ini.setValue(settings::BootKey(bus(), settings::BootRandoms), random_edit->text());
    ini.sync();
    if (!allowed(CheckBeforeOperation(setup(), {})))
        return;
    // CertificationValue gives nothing for text it cannot use; either field failing stops the
    // attempt with a box.
    const std::optional<QByteArray> randoms = CertificationValue(random_edit->text());
    const std::optional<QByteArray> passes = CertificationValue(pass_edit->text());
    if (!randoms || !passes) {
        box(QStringLiteral("随机数或认证数有误!"));
        return;
    }
    engine->setCertificationValues(randoms, passes);
    engine->Certification();
}

void I2C_BOOT::prepareAuto()
{
    // Unlike Certification, this passes the parsed values on without checking them, so an unusable
    // field arrives at the engine as an empty optional.
    engine->setCertificationValues(CertificationValue(random_edit->text()), CertificationValue(pass_edit->text()));
}
