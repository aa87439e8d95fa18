/*
 * Builds the CAN bootloader window on top of BootDialog. It chooses a look that tells the shared
 * code how this window behaves, then creates a CanBootTransport and a BootEngine for the CAN bus
 * with CRC verification. Next it lays out the controls the base class works with, and only then
 * connects them through addEvents. Replies from the CAN page go unchanged to the transport through
 * DealData. Before each operation, prepare copies the page's link and frame header into the
 * transport. Choosing a chip refills the list from the products/CAN folder and runs the shared
 * chip change, which gives the engine the chip's packet size.
 */
#include "programmers/bootloader/can_boot.h"

#include "engines/bootloader/canboottransport.h"
#include "session/runfolder.h"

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

// The Look starts value-initialised, so every field not set here is false or null. Boxes do not
// close by themselves, "启动" needs no HEX image, and "停止" leaves the bar as it stands.
BootDialog::Look canLook()
{
    BootDialog::Look look{};
    look.crc_verify = true;
    look.checks_packet_size = true;
    // A failure ends auto mode and gives the single operations back.
    look.failure_unlocks = true;
    // The CAN window's start failure has no exclamation mark.
    look.start_failure = "提示:启动失败";
    look.save_failed = "提示:保存Hex文件失败";
    look.cannot_write = "无法写入文件%1!";
    look.error_severity = RcvData::Warning;
    return look;
}

} // namespace

// The transport must exist before the engine that is built on it. The controls must exist before
// addEvents connects them.
CAN_BOOT::CAN_BOOT(QWidget *page, ModuleHandle flag) : BootDialog(page, flag, canLook())
{
    setWindowTitle(QStringLiteral("CAN_BOOT"));
    transport = new CanBootTransport(this);
    BootEngine::Options options;
    options.bus = BootBus::CAN;
    // A refused start is written once more (the default): a job that failed or was stopped
    // halfway through a data frame leaves the node holding its first CAN frames, and the
    // first start frame only ends that frame; the node takes the second.
    options.interval_time = interval_time;
    // This agrees with look.crc_verify, so the engine and the window both treat "校验" as a check of
    // the target's CRC.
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
    // The path can only change through the Hex button's file choice.
    path_edit->setReadOnly(true);
    hexRow->addWidget(hex_button);
    hexRow->addWidget(path_edit, 1);

    single_group = new QGroupBox(QStringLiteral("单次操作"), this);
    auto *grid = new QGridLayout(single_group);
    const auto button = [this](const char *text) { return new QPushButton(QString::fromUtf8(text), single_group); };
    // The validator accepts zero to eight hex digits, and the empty field is read as 0 by field().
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
    // Row 0 fills columns 0 to 9 in this order. Row 1 puts goboot_button in column 9, under
    // goapp_button.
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
    // Both go buttons start disabled, because the shared chip change is the code that sets them.
    goapp_button->setEnabled(false);
    goboot_button->setEnabled(false);

    auto *autoGroup = new QGroupBox(QStringLiteral("自动烧录"), this);
    auto *autoRow = new QHBoxLayout(autoGroup);
    auto_button = new QPushButton(QStringLiteral("自动烧录"), autoGroup);
    cycles_spin = new QSpinBox(autoGroup);
    // At least one cycle is asked for. done_spin is disabled, so it only shows the count of cycles
    // done.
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
    dropped_label = new QLabel(infoGroup);
    dropped_label->setStyleSheet(QStringLiteral("color:red;"));
    // The label stays hidden until showDropped is given a non-empty warning.
    dropped_label->hide();
    infoColumn->addWidget(status_label);
    infoColumn->addWidget(dropped_label);
    infoColumn->addWidget(progress_bar);

    for (QWidget *group : std::initializer_list<QWidget *>{chip_group, hex_group, single_group, autoGroup, infoGroup})
        layout->addWidget(group);
}

void CAN_BOOT::DealData(const Report &report)
{
    transport->DealData(report);
}

bool CAN_BOOT::linkOpen() const
{
    // This is false when there is no rcvClass. Otherwise it reads the link flag of this window's
    // own module handle.
    return rcvClass && rcvClass->flag(flag).load();
}

QString CAN_BOOT::settingsBus() const
{
    return QStringLiteral("CAN");
}

// If the products/CAN folder is missing, the message goes through rcvClass's box when there is
// one, else through the window's own box. Either way the chip list is left as it was.
void CAN_BOOT::ChooseChip()
{
    const QString folder = runfolder::FilePath(QStringLiteral("products/CAN"));
    if (!QFileInfo(folder).isDir()) {
        const QString text = QStringLiteral("%1文件夹不存在").arg(QDir::toNativeSeparators(folder));
        if (rcvClass)
            rcvClass->MessageBoxShow(text, RcvData::Information);
        else
            box(text);
        return;
    }
    // Signals from the combo box are blocked while it is refilled and its index is set. The chip
    // change then runs exactly once, through the direct call below.
    const QSignalBlocker blocker(chip_box);
    listChips(folder);
    // An empty list gives index -1, so the box shows no name and chip() returns nullptr.
    chip_box->setCurrentIndex(TarnmapInfos.isEmpty() ? -1 : 0);
    ChangeChip(chip_box->currentIndex());
}

void CAN_BOOT::chipChanged(const MyTarnmap &chip)
{
    // The second argument is false here because CAN chips get no certification.
    engine->setChip(chip.PacketSize, false);
    // CheckPacketSize gives an empty text when the size is fine. The warning box only appears for
    // a chip with a name, so a nameless chip raises no box.
    const QString refusal = CheckPacketSize(chip.PacketSize);
    if (!refusal.isEmpty() && !chip.Name.isEmpty())
        box(refusal, QMessageBox::Warning);
}

void CAN_BOOT::prepare()
{
    // These are copied before every operation, so the transport always uses the link and header
    // the window holds at that moment.
    transport->rcvClass = rcvClass;
    transport->CAN_Prefix = CAN_Prefix;
}

std::optional<quint32> CAN_BOOT::field(const QLineEdit *edit)
{
    // toUInt in base 16 turns "1A" into 26 and the empty text into 0. The validator allows at most
    // eight digits, so the value fits in quint32. This override never returns nothing and never
    // shows a box.
    return edit->text().toUInt(nullptr, 16);
}
