/*
 * Wires the bootloader dialog's buttons to a BootEngine and shows what the engine reports. Each
 * operation first passes CheckBeforeOperation on the link, chip and image state, which can refuse
 * with a box, then calls prepare() and the engine. The engine's begun, progressed, succeeded,
 * failed and aborted signals drive the status label, the progress bar and the enabled groups. The
 * Look fields choose box style, texts and which checks apply.
 */
#include "programmers/bootloader/bootdialog.h"

#include "engines/bootloader/targetimage.h"
#include "session/settings.h"
#include "support/lastfolder.h"
#include "support/prompts.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace {
// A HEX dialog starts at the file this bus kept last, else in the folder of the last HEX file.
QString HexStart(const QVariant &kept)
{
    const QString file = kept.toString();
    return file.isEmpty() ? lastfolder::Folder(FileKind::Hex) : file;
}

constexpr int BoxTime = 2000; // ms a timed box of the window stays
} // namespace

BootDialog::BootDialog(QWidget *page, ModuleHandle flag, const Look &look) : BusDialog(page, flag), look(look) {}

void BootDialog::addEvents()
{
    connect(chip_button, &QPushButton::clicked, this, &BootDialog::ChooseChip);
    connect(chip_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BootDialog::ChangeChip);
    connect(hex_button, &QPushButton::clicked, this, &BootDialog::ChooseHex);
    connect(start_button, &QPushButton::clicked, this, &BootDialog::StartBoot);
    connect(erase_button, &QPushButton::clicked, this, &BootDialog::Erase);
    connect(blank_button, &QPushButton::clicked, this, &BootDialog::CheckEmpty);
    connect(burn_button, &QPushButton::clicked, this, &BootDialog::Burn);
    connect(verify_button, &QPushButton::clicked, this, &BootDialog::Verify);
    connect(readchip_button, &QPushButton::clicked, this, &BootDialog::ReadChip);
    connect(readdata_button, &QPushButton::clicked, this, &BootDialog::ReadData);
    connect(writedata_button, &QPushButton::clicked, this, &BootDialog::WriteData);
    connect(go_button, &QPushButton::clicked, this, &BootDialog::GoCommand);
    connect(goapp_button, &QPushButton::clicked, this, &BootDialog::GoCommand1);
    connect(goboot_button, &QPushButton::clicked, this, &BootDialog::GoCommand2);
    connect(auto_button, &QPushButton::clicked, this, &BootDialog::AutoBurn);
    connect(stop_button, &QPushButton::clicked, this, &BootDialog::Stop);

    connect(engine, &BootEngine::begun, this, &BootDialog::showBegun);
    connect(engine, &BootEngine::progressed, this, &BootDialog::showProgress);
    connect(engine, &BootEngine::succeeded, this, &BootDialog::showSucceeded);
    connect(engine, &BootEngine::failed, this, &BootDialog::showFailed);
    connect(engine, &BootEngine::aborted, this, &BootDialog::showAborted);
    // Shown as eight upper-case hex digits, zero padded; for example, 0x1A2B gives 00001A2B.
    connect(engine, &BootEngine::valueRead, this, [this](quint32 value) {
        data_edit->setText(QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
    });
    // The groups come back only when the auto run reports it finished, since AutoBurn disabled
    // them.
    connect(engine, &BootEngine::cycleDone, this, [this](int cycles, bool finished) {
        done_spin->setValue(cycles);
        if (finished)
            setGroupsEnabled(true);
    });
}

const MyTarnmap *BootDialog::chip() const
{
    const int index = chip_box->currentIndex();
    // An empty current text covers a cleared box, and the index check guards against the box and
    // TarnmapInfos disagreeing.
    if (chip_box->currentText().isEmpty() || index < 0 || index >= TarnmapInfos.size())
        return nullptr;
    return &TarnmapInfos[index];
}

void BootDialog::done(int result)
{
    // Closing the dialog while an operation or an auto run is going stops the engine first.
    if (engine->operation() != BootOperation::None || engine->autoMode())
        Stop();
    BusDialog::done(result);
}

void BootDialog::box(const QString &text, QMessageBox::Icon icon)
{
    if (look.timed_boxes)
        Prompts::instance().timedMessage(icon, QStringLiteral("提示"), text, BoxTime, this);
    else
        Prompts::instance().message(icon, QStringLiteral("提示"), text, this);
}

BootSetup BootDialog::setup() const
{
    // The image counts only when a path is shown and the engine holds a loaded image.
    return {linkOpen(), chip(), !path_edit->text().isEmpty() && engine->image().has_value()};
}

bool BootDialog::allowed(const std::optional<BootRefusal> &refusal)
{
    if (!refusal)
        return true;
    box(refusal->text, refusal->warning ? QMessageBox::Warning : QMessageBox::Information);
    return false;
}

bool BootDialog::ready(bool needs_image, bool needs_packet_size)
{
    return allowed(CheckBeforeOperation(setup(), {needs_image, needs_packet_size && look.checks_packet_size}));
}

std::optional<quint32> BootDialog::field(const QLineEdit *edit)
{
    // Accepts up to eight hex digits after trimming, so the value always fits a quint32; an empty
    // field is taken as 0.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{0,8}$"));
    const QString text = edit->text().trimmed();
    if (!digits.match(text).hasMatch()) {
        box(QStringLiteral("地址和数据为最多8位十六进制数!"), QMessageBox::Warning);
        return std::nullopt;
    }
    return text.isEmpty() ? 0u : text.toUInt(nullptr, 16);
}

void BootDialog::setGroupsEnabled(bool enabled)
{
    for (QGroupBox *g : {chip_group, hex_group, single_group})
        g->setEnabled(enabled);
}

void BootDialog::setStatus(const QString &text)
{
    status_label->setText(text);
}

void BootDialog::showDropped(const QString &warning)
{
    dropped_label->setText(warning);
    dropped_label->setVisible(!warning.isEmpty());
}

// ---- chip and image ----

void BootDialog::listChips(const QString &folder)
{
    // The list is replaced before the box is filled, so each item index matches its TarnmapInfos
    // entry. The -1 index that clear() signals is ignored by ChangeChip.
    TarnmapInfos = GetTarnmapInfo(folder);
    chip_box->clear();
    for (const MyTarnmap &chip : TarnmapInfos)
        chip_box->addItem(chip.Name);
}

void BootDialog::ChangeChip(int index)
{
    if (index < 0 || index >= TarnmapInfos.size())
        return;
    const MyTarnmap &chip = TarnmapInfos[index];
    // A new chip drops the loaded image, because images are loaded against the chosen chip's
    // geometry.
    path_edit->clear();
    engine->setImage(std::nullopt);
    showDropped(QString());
    // A support flag that is not set counts as unsupported.
    goapp_button->setEnabled(chip.SupportApp.value_or(false));
    goboot_button->setEnabled(chip.SupportBootloader.value_or(false));
    chipChanged(chip);
}

void BootDialog::ChooseHex()
{
    if (!allowed(ChipRefusal(chip())))
        return;
    QSettings ini = settings::open();
    const QString key = settings::BootKey(settingsBus(), settings::BootPath);
    const QString path = Prompts::instance().openFileName(this, QStringLiteral("选择Hex文件"), HexStart(ini.value(key)),
                                                          QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    lastfolder::Remember(FileKind::Hex, path);
    path_edit->setText(path);
    // The path is stored before loading, so even a file that fails to load becomes the next
    // starting point.
    ini.setValue(key, path);
    ini.sync();
    QString error;
    std::optional<TargetImage> image = TargetImage::Load(path, ChipGeometry::FromTarnmap(*chip()), error);
    // The engine's image is replaced even on failure, so no old image stays behind a cleared path.
    engine->setImage(image);
    showDropped(image ? image->warning : QString());
    if (!image) {
        path_edit->clear();
        box(error, QMessageBox::Warning);
        return;
    }
    // Data the chip will never hold: the user reads this before anything is written, so it
    // stays until closed, whatever the window's other boxes do.
    if (!image->warning.isEmpty())
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), image->warning, this);
}

// ---- operations ----

void BootDialog::run(bool (BootEngine::*operation)(), bool needs_packet_size)
{
    if (ready(true, needs_packet_size)) {
        prepare();
        (engine->*operation)();
    }
}

void BootDialog::StartBoot()
{
    // Start needs an image only when the look says so, and never the packet size.
    if (ready(look.start_needs_image, false)) {
        prepare();
        engine->StartBoot();
    }
}

void BootDialog::Erase()
{
    run(&BootEngine::Erase, false);
}

void BootDialog::CheckEmpty()
{
    run(&BootEngine::CheckEmpty, false);
}

void BootDialog::Burn()
{
    run(&BootEngine::Burn, true);
}

void BootDialog::Verify()
{
    // A verify by the target's CRC sends no packets.
    run(&BootEngine::Verify, !look.crc_verify);
}

void BootDialog::ReadChip()
{
    // Both checks run before the save dialog opens; a cancelled dialog ends here with nothing
    // sent.
    if (!ready(true, true))
        return;
    QSettings ini = settings::open();
    const QString key = settings::BootKey(settingsBus(), settings::BootHexPath);
    const QString path = Prompts::instance().saveFileName(this, QStringLiteral("保存Hex文件"), HexStart(ini.value(key)),
                                                          QStringLiteral("(*.hex)"));
    if (path.isEmpty())
        return;
    lastfolder::Remember(FileKind::Hex, path);
    ini.setValue(key, path);
    ini.sync();
    // Kept for SaveReadChip, which writes the read data once ReadChip succeeds.
    my_file_path = path;
    prepare();
    engine->ReadChip();
}

void BootDialog::ReadData()
{
    if (!ready(true, false))
        return;
    if (const std::optional<quint32> address = field(data_address_edit)) {
        prepare();
        engine->ReadData(*address);
    }
}

void BootDialog::WriteData()
{
    if (!ready(true, false))
        return;
    const std::optional<quint32> address = field(data_address_edit);
    // The value is parsed only after a valid address, so a bad address gives one warning box and
    // not two.
    const std::optional<quint32> value = address ? field(data_edit) : std::nullopt;
    if (address && value) {
        prepare();
        engine->WriteData(*address, *value);
    }
}

void BootDialog::go(quint32 address)
{
    prepare();
    engine->Go(address);
}

void BootDialog::GoCommand()
{
    if (!ready(true, false))
        return;
    if (const std::optional<quint32> address = field(go_address_edit))
        go(*address);
}

void BootDialog::GoCommand1()
{
    if (ready(true, false))
        go(GoAppAddress);
}

void BootDialog::GoCommand2()
{
    if (ready(true, false))
        go(GoBootloaderAddress);
}

void BootDialog::AutoBurn()
{
    if (!ready(true, true))
        return;
    // The done count is zeroed and the groups locked before the engine starts. They stay locked
    // until cycleDone reports finished, Stop or an abort runs, or a failure occurs under a look
    // that unlocks on failure.
    prepareAuto();
    done_spin->setValue(0);
    setGroupsEnabled(false);
    prepare();
    engine->AutoBurn(cycles_spin->value());
}

void BootDialog::Stop()
{
    engine->Stop();
    setStatus(QStringLiteral("提示:已停止操作"));
    setGroupsEnabled(true);
    // The value is taken before the range returns to 0 to 100; with stop_shows_zero it is set
    // back, at least 0.
    const int value = progress_bar->value();
    progress_bar->setRange(0, 100);
    if (look.stop_shows_zero)
        progress_bar->setValue(std::max(value, 0));
}

// ---- what the engine reports ----

void BootDialog::showBegun(BootOperation operation)
{
    if (const char *text = BootTexts(operation).begin)
        setStatus(QString::fromUtf8(text));
    // Operations without byte progress turn the bar into a busy indicator with range 0 to 0.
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

void BootDialog::showProgress(int percent)
{
    // Under the CRC look a verify's percentages are not shown.
    if (look.crc_verify && engine->operation() == BootOperation::Verify)
        return;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(percent);
}

void BootDialog::showSucceeded(BootOperation operation)
{
    setStatus(QString::fromUtf8(BootTexts(operation).success));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(100);
    if (operation == BootOperation::ReadChip)
        SaveReadChip();
}

void BootDialog::SaveReadChip()
{
    setStatus(QStringLiteral("提示:正在保存Hex文件"));
    if (!engine->SaveReadback(my_file_path)) {
        setStatus(QString::fromUtf8(look.save_failed));
        box(QString::fromUtf8(look.cannot_write).arg(QDir::toNativeSeparators(my_file_path)), QMessageBox::Warning);
        return;
    }
    setStatus(QStringLiteral("提示:保存Hex文件成功"));
}

void BootDialog::showFailed(BootOperation operation)
{
    // A start failure uses the look's own text when one is set, otherwise the operation's text.
    const char *failure =
        operation == BootOperation::Start && look.start_failure ? look.start_failure : BootTexts(operation).failure;
    setStatus(QString::fromUtf8(failure));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    if (look.failure_unlocks)
        setGroupsEnabled(true);
}

void BootDialog::showAborted(const QString &error)
{
    setGroupsEnabled(true);
    progress_bar->setRange(0, 100);
    // An empty error is shown as the command time-out notice at information level. Any other error
    // goes into the status and into a notice with the look's severity.
    if (error.isEmpty()) {
        setStatus(QStringLiteral("提示:已停止操作"));
        // Notices go through the link, so without a current link only the status changes.
        if (rcvClass)
            rcvClass->MessageBoxShow(QStringLiteral("发送命令超时!"), RcvData::Information);
        return;
    }
    setStatus(QStringLiteral("提示:%1!").arg(error));
    if (rcvClass)
        rcvClass->MessageBoxShow(error, look.error_severity);
}
