/*
 * Builds the I2C page on top of MasterSlavePage. i2cKind gives the base its module name, open and
 * close texts, messages, receive limit, default send text and the two programmers it can start,
 * and this class adds the I2C-specific controls. The widgets' states are gathered into
 * I2cSettings, which I2cOpenLine turns into the open line. Master mode clears and disables the
 * slave-only delay and NACK controls, and that rule is applied again whenever the settings are
 * re-enabled.
 */
#include "buses/i2c.h"

#include "pages/rememberedsettings.h"
#include "session/settings.h"

#include "programmers/bootloader/i2c_boot.h"
#include "programmers/memory/i2c_eeprom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

// The link modules this file talks to.
constexpr ModuleHandle step_i2c{"i2c"};
constexpr ModuleHandle step_i2cboot{"i2cboot"};
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

namespace {
const BusKind i2cKind = {
    "I2C",
    {
        {step_i2c, I2cCloseLine, "打开", "关闭", "I2C模块已打开", "I2C模块已关闭"},
        "I2C模块未打开",
        "I2C模块发送命令超时!",
        5000,                         // receive limit
        "00 11 22 33 44 55 66 77 88", // send text
        nullptr,                      // no send note
        true,                         // hex display and send
        1000,                         // longest interval
        settings::I2cGroup,
    },
    true, // scan
    {
        {"I2C_EEPROM", step_i2ceeprom, nullptr,
         [](MasterSlavePage &page, ModuleHandle flag) -> BusDialog * {
             // Each programmer is built with the page, its testcommand and the module handle from
             // its own entry.
             return new ::I2C_EEPROM(&page, page.testcommand, flag);
         }},
        // The target is powered from the generator's channel 0, held at the supply voltage.
        {"I2C_BOOT", step_i2cboot, "?M SIGNAL0 DC AMPLVDD \r\n",
         [](MasterSlavePage &page, ModuleHandle flag) -> BusDialog * {
             return new ::I2C_BOOT(&page, page.testcommand, flag);
         }},
    },
};
} // namespace

I2C::I2C(QWidget *parent) : MasterSlavePage(i2cKind, parent)
{
    init_ui();
    addEvents();
    // CloseSet and init_states run after init_ui and addEvents, once the widgets exist.
    CloseSet();
    init_states();
}

void I2C::init_ui()
{
    mode_box = terminal::ChoiceBox(terminal::Labels(i2cModes), this);
    address_mode_box = terminal::ChoiceBox(terminal::Labels(i2cAddressModes), this);
    clock_box = terminal::ChoiceBox(terminal::Labels(i2cClocks), this);
    address_edit = new QLineEdit(QStringLiteral("55"), this);
    // The validator accepts only hex digits, and the length limit of two keeps the address within
    // 00 to FF.
    address_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), address_edit));
    address_edit->setMaxLength(2);
    nack_box = new QCheckBox(QStringLiteral("发送NACK"), this);
    nack_spin = new QSpinBox(this);
    // The count runs from 1 to 255. The tooltip reads it as how many data bytes go by before a
    // NACK is sent.
    nack_spin->setRange(1, 255);
    nack_spin->setToolTip(QStringLiteral("多少个数据后发送NACK"));
    delay_box = new QCheckBox(QStringLiteral("接收延时"), this);
    pull_up_box = new QCheckBox(QStringLiteral("内部上拉"), this);
    pull_up_box->setChecked(true);
    for (QWidget *w : std::initializer_list<QWidget *>{address_edit, nack_box, nack_spin, delay_box, pull_up_box})
        w->setFixedWidth(ControlWidth());

    addSettingRow(label("主从模式:"), mode_box);
    addSettingRow(label("地址模式:"), address_mode_box);
    addSettingRow(label("时钟频率:"), clock_box);
    addSettingRow(label("从机地址0x:"), address_edit);
    addSettingRow(label("发送:"), send_count_edit);
    addSettingRow(label("接收:"), rcv_count_edit);
    addSettingRow(timed_box, interval_edit);
    addSettingRow(nack_box, nack_spin);
    addSettingRow(delay_box, pull_up_box);
    addSettingRow(hex_show_box, hex_send_box);
    addSettingRow(stamp_box, new_line_box);
    addSettingRow(open_button);
}

void I2C::addEvents()
{
    // Only the mode choice drives the other controls' enabled states.
    connect(mode_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &I2C::StateChange);
}

I2cSettings I2C::settings() const
{
    I2cSettings s;
    s.mode = mode_box->currentIndex();
    s.address_mode = address_mode_box->currentIndex();
    s.clock = clock_box->currentIndex();
    s.address = address_edit->text();
    s.delay = delay_box->isChecked();
    s.nack = nack_box->isChecked();
    s.nack_count = nack_spin->value();
    s.pull_up = pull_up_box->isChecked();
    return s;
}

::I2C_BOOT *I2C::I2C_BOOT() const
{
    // qobject_cast gives null when the window held is not an I2C_BOOT, including when there is
    // none.
    return qobject_cast<::I2C_BOOT *>(programmer(BootWindow));
}

::I2C_EEPROM *I2C::I2C_EEPROM() const
{
    return qobject_cast<::I2C_EEPROM *>(programmer(EepromWindow));
}

QByteArray I2C::OpenLine() const
{
    return I2cOpenLine(settings());
}

void I2C::EnableSettings(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{mode_box, pull_up_box, address_mode_box, clock_box, address_edit,
                                                       delay_box, nack_box, nack_spin})
        w->setEnabled(enabled);
    // Re-enabling runs StateChange, so in master mode the slave-only boxes stay disabled rather
    // than all coming back on.
    if (enabled)
        StateChange();
}

void I2C::StateChange()
{
    const bool slave = !isMaster();
    // Unchecking in master mode keeps the slave-only options out of the settings that I2cOpenLine
    // receives.
    if (!slave) {
        delay_box->setChecked(false);
        nack_box->setChecked(false);
    }
    delay_box->setEnabled(slave);
    nack_box->setEnabled(slave);
    nack_spin->setEnabled(slave);
}

void I2C::RememberSettings()
{
    namespace keys = settings::remembered;
    // The base's settings go in first, then the I2C controls under their own keys. The mode box is
    // not added here.
    MasterSlavePage::RememberSettings();
    remembered->add(keys::AddressMode, address_mode_box);
    remembered->add(keys::Clock, clock_box);
    remembered->add(keys::Address, address_edit);
    remembered->add(keys::Nack, nack_box);
    remembered->add(keys::NackCount, nack_spin);
    remembered->add(keys::Delay, delay_box);
    remembered->add(keys::PullUp, pull_up_box);
}
