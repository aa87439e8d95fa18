/*
 * Describes the SPI page with a namespace-scope `BusKind`: the terminal's texts and limits, no
 * scan, and two programmer windows, flash then boot. The boot window is an I2C_BOOT given the
 * page's last open line. The constructor builds seven choice boxes and their rows, then calls
 * CloseSet and init_states. settings() collects the box indexes for SpiOpenLine, and
 * EnableSettings switches all seven boxes together.
 */
#include "buses/spi.h"

#include "pages/rememberedsettings.h"
#include "session/settings.h"

#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/spi_flash.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The link modules this file talks to.
constexpr ModuleHandle step_spi{"spi"};
constexpr ModuleHandle step_spiboot{"spiboot"};
constexpr ModuleHandle step_spiflash{"spiflash"};

namespace {
// This object lives for the whole program, which the reference kept by MasterSlavePage needs.
// SPI_FLASH() and SPI_BOOT() pick their windows by their place in the programmer list.
const BusKind spiKind = {
    "SPI",
    {
        {step_spi, SpiCloseLine, "打开", "关闭", "SPI模块已打开", "SPI模块已关闭"},
        "SPI模块未打开",
        "SPI模块发送命令超时!",
        5000,                            // receive limit
        "11 22 33 44 55 66 77 88 99 00", // send text
        nullptr,                         // no send note
        true,                            // hex display and send
        1000,                            // longest interval
        settings::SpiGroup,
    },
    false, // no scan
    {
        {"SPI_FLASH", step_spiflash, nullptr, MakeProgrammer<::SPI_FLASH>},
        {"SPI_BOOT", step_spiboot, nullptr,
         [](MasterSlavePage &page, ModuleHandle flag) -> BusDialog * {
             // The lambda captures nothing, so it converts to the `make` function pointer. It runs
             // at each open, after PrepareOpen has set `testcommand`.
             return new ::I2C_BOOT(&page, page.testcommand, flag);
         }},
    },
};
} // namespace

SPI::SPI(QWidget *parent) : MasterSlavePage(spiKind, parent)
{
    init_ui();
    CloseSet();
    init_states();
}

void SPI::init_ui()
{
    const int width = ControlWidth();
    control_box = terminal::ChoiceBox(terminal::Labels(spiControls), this);
    mode_box = terminal::ChoiceBox(terminal::Labels(spiModes), this);
    phase_box = terminal::ChoiceBox(terminal::Labels(spiPhases), this);
    polarity_box = terminal::ChoiceBox(terminal::Labels(spiPolarities), this);
    select_box = terminal::ChoiceBox(terminal::Labels(spiSelects), this);
    order_box = terminal::ChoiceBox(terminal::Labels(spiOrders), this);
    QStringList clocks;
    for (const char *c : spiClocks)
        clocks << QString::fromLatin1(c);
    clock_box = terminal::ChoiceBox(clocks, this);
    // Only the drop-down lists are widened; the boxes keep the control width.
    clock_box->view()->setMinimumWidth(int(width * 2.8));
    phase_box->view()->setMinimumWidth(int(width * 1.2));
    polarity_box->view()->setMinimumWidth(int(width * 1.2));

    // `mode_box` is the base class's master/slave box, made here among the settings as the base
    // expects.
    addSettingRow(label("控制模式:"), control_box);
    addSettingRow(label("主从模式:"), mode_box);
    addSettingRow(label("时钟相位:"), phase_box);
    addSettingRow(label("时钟极性:"), polarity_box);
    addSettingRow(label("片选极性:"), select_box);
    addSettingRow(label("移位方向:"), order_box);
    addSettingRow(label("时钟频率:"), clock_box);
    // The rows after the seven boxes reuse the shared terminal controls.
    addSettingRow(label("发送:"), send_count_edit);
    addSettingRow(label("接收"), rcv_count_edit);
    addSettingRow(timed_box, interval_edit);
    addSettingRow(hex_show_box, hex_send_box);
    addSettingRow(new_line_box, stamp_box);
    addSettingRow(open_button);
}

QList<QComboBox *> SPI::settingBoxes() const
{
    return {control_box, mode_box, phase_box, polarity_box, select_box, order_box, clock_box};
}

SpiSettings SPI::settings() const
{
    SpiSettings s;
    // Each setting is the selected index of its box.
    s.control = control_box->currentIndex();
    s.mode = mode_box->currentIndex();
    s.phase = phase_box->currentIndex();
    s.polarity = polarity_box->currentIndex();
    s.select = select_box->currentIndex();
    s.order = order_box->currentIndex();
    s.clock = clock_box->currentIndex();
    return s;
}

void SPI::init_states()
{
    MasterSlavePage::init_states();
    // The base disables every button except clear; the settings are then enabled, as a closed page
    // shows them.
    EnableSettings(true);
}

::I2C_BOOT *SPI::SPI_BOOT() const
{
    // qobject_cast yields null when there is no window or it is of another type.
    return qobject_cast<::I2C_BOOT *>(programmer(BootWindow));
}

::SPI_FLASH *SPI::SPI_FLASH() const
{
    return qobject_cast<::SPI_FLASH *>(programmer(FlashWindow));
}

QByteArray SPI::OpenLine() const
{
    return SpiOpenLine(settings());
}

void SPI::EnableSettings(bool enabled)
{
    // Only the seven choice boxes are switched; the terminal's check boxes are not touched.
    for (QComboBox *box : settingBoxes())
        box->setEnabled(enabled);
}

void SPI::RememberSettings()
{
    namespace keys = settings::remembered;
    // The base remembers the mode and read count, so the mode box is not added again here.
    MasterSlavePage::RememberSettings();
    remembered->add(keys::Control, control_box);
    remembered->add(keys::Phase, phase_box);
    remembered->add(keys::Polarity, polarity_box);
    remembered->add(keys::Select, select_box);
    remembered->add(keys::Order, order_box);
    remembered->add(keys::Clock, clock_box);
}
