#include "link/rcvdata.h"

#include "link/hid/hidbackend.h"
#include "link/protocol.h"
#include "support/prompts.h"

#include <QTimer>

#include <array>
#include <chrono>

using Flag = std::atomic<int> RcvData::*;
using Signal = void (RcvData::*)(const Report &);

namespace {

constexpr qint64 ReplyWatchLimit = 1000000000; // 1 s in nanoseconds

// How a report reaches a module while a setting module (voltage, PWM, generator) waits:
// Always: delivered; Muted: not delivered; Filtered: delivered unless it is an "!M" reply.
enum class Rule { Always, Muted, Filtered };

struct Route {
    Flag flag;
    Signal signal;
    Rule rule;
};

const std::array<Route, 17> routes{{
    {&RcvData::step_main, &RcvData::signal_main, Rule::Always},
    {&RcvData::step_uart, &RcvData::signal_uart, Rule::Muted},
    {&RcvData::step_visensor, &RcvData::signal_visensor, Rule::Filtered},
    {&RcvData::step_voltage, &RcvData::signal_voltage, Rule::Always},
    {&RcvData::step_pwm, &RcvData::signal_pwm, Rule::Always},
    {&RcvData::step_generator, &RcvData::signal_generator, Rule::Always},
    {&RcvData::step_update, &RcvData::signal_update, Rule::Always},
    {&RcvData::step_i2c, &RcvData::signal_i2c, Rule::Muted},
    {&RcvData::step_i2cboot, &RcvData::signal_i2cboot, Rule::Always},
    {&RcvData::step_i2ceeprom, &RcvData::signal_i2ceeprom, Rule::Always},
    {&RcvData::step_spi, &RcvData::signal_spi, Rule::Muted},
    {&RcvData::step_spiboot, &RcvData::signal_spiboot, Rule::Always},
    {&RcvData::step_spiflash, &RcvData::signal_spiflash, Rule::Always},
    {&RcvData::step_osc, &RcvData::signal_osc, Rule::Muted},
    {&RcvData::step_logic, &RcvData::signal_logic, Rule::Filtered},
    {&RcvData::step_can, &RcvData::signal_can, Rule::Muted},
    {&RcvData::step_canboot, &RcvData::signal_canboot, Rule::Always},
}};

// Who a time-out belongs to, first busy module wins. A time-out whose first busy module
// expects the named prefix ("!C" of the power monitor, "!D" of the CAN modules) is dropped.
struct TimeOutOwner {
    Flag flag;
    Signal signal;
    bool sends_event;
    const char *message; // nullptr: no message
    const char *dropped_when;
};

const std::array<TimeOutOwner, 17> timeOutOwners{{
    {&RcvData::step_voltage, &RcvData::signal_voltage, true, "设置电压超时!", nullptr},
    {&RcvData::step_pwm, &RcvData::signal_pwm, true, "PWM模块发送命令超时!", nullptr},
    {&RcvData::step_generator, &RcvData::signal_generator, true, "DAC信号发生器模块发送命令超时!", nullptr},
    {&RcvData::step_main, &RcvData::signal_main, true, "?V 命令超时!", nullptr},
    {&RcvData::step_uart, &RcvData::signal_uart, true, "UART模块发送命令超时!", nullptr},
    {&RcvData::step_visensor, &RcvData::signal_visensor, true, "功耗监视模块发送命令超时!", "!C"},
    {&RcvData::step_update, &RcvData::signal_update, false, "更新操作命令超时!", nullptr},
    {&RcvData::step_i2c, &RcvData::signal_i2c, true, "I2C模块发送命令超时!", nullptr},
    {&RcvData::step_i2cboot, &RcvData::signal_i2cboot, true, nullptr, nullptr},
    {&RcvData::step_i2ceeprom, &RcvData::signal_i2ceeprom, true, "I2C_EEPROM模块发送命令超时!", nullptr},
    {&RcvData::step_spi, &RcvData::signal_spi, true, "SPI模块发送命令超时!", nullptr},
    {&RcvData::step_spiboot, &RcvData::signal_spiboot, true, "SPI_BOOT模块发送命令超时!", nullptr},
    {&RcvData::step_spiflash, &RcvData::signal_spiflash, true, "SPI_FLASH模块发送命令超时!", nullptr},
    {&RcvData::step_osc, &RcvData::signal_osc, true, "ADC波形显示模块发送命令超时!", nullptr},
    {&RcvData::step_logic, &RcvData::signal_logic, true, "逻辑笔模块发送命令超时!", nullptr},
    {&RcvData::step_can, &RcvData::signal_can, true, "CAN模块发送命令超时!", "!D"},
    {&RcvData::step_canboot, &RcvData::signal_canboot, true, "CAN_BOOT模块发送命令超时!", "!D"},
}};

struct ExclusiveModule {
    Flag flag;
    const char *message;
};

const std::array<ExclusiveModule, 7> exclusiveModules{{
    {&RcvData::step_uart, "UART模块未关闭,请先关闭UART模块!"},
    {&RcvData::step_visensor, "功耗监视模块未关闭,请先关闭功耗监视模块!"},
    {&RcvData::step_i2c, "I2C模块未关闭,请先关闭I2C模块!"},
    {&RcvData::step_spi, "SPI模块未关闭,请先关闭SPI模块!"},
    {&RcvData::step_osc, "ADC波形显示模块未关闭,请先关闭ADC波形显示模块!"},
    {&RcvData::step_logic, "逻辑笔模块未关闭,请先关闭逻辑笔模块!"},
    {&RcvData::step_can, "CAN模块未关闭,请先关闭CAN模块!"},
}};

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void ReplyPrefix::set(const QByteArray &prefix)
{
    const quint16 first = prefix.size() > 0 ? quint8(prefix[0]) : 0;
    const quint16 second = prefix.size() > 1 ? quint8(prefix[1]) : 0;
    code.store(quint16(first << 8 | second));
}

QByteArray ReplyPrefix::get() const
{
    const quint16 c = code.load();
    QByteArray prefix;
    if (c >> 8)
        prefix.append(char(c >> 8));
    if (c & 0xFF)
        prefix.append(char(c & 0xFF));
    return prefix;
}

RcvData::RcvData(HidDevice *outreport, QObject *parent)
    : QObject(parent), outreport(outreport), clock(steadyNanoseconds)
{
    qRegisterMetaType<Report>();
    over_time1 = new QTimer(this);
    over_time1->setInterval(1);
    connect(over_time1, &QTimer::timeout, this, &RcvData::OverTime1);
    over_time = new QTimer(this);
    connect(over_time, &QTimer::timeout, this, &RcvData::OverTime);
    over_time1->start();
}

RcvData::~RcvData() = default;

void RcvData::setClock(Clock c)
{
    clock = std::move(c);
}

void RcvData::init_states()
{
    for (const Route &r : routes)
        (this->*r.flag).store(0);
}

QByteArray RcvData::GetSend(const QByteArray &line, const QByteArray &data)
{
    const QByteArray report = protocol::CommandReport(line, data);
    if (!report.isEmpty())
        command_type.set(protocol::ExpectedPrefix(line));
    return report;
}

void RcvData::SendData(const QByteArray &report)
{
    if (report.mid(1, 2) != "?R")
        old_time.store(clock());
    QString error;
    if (report.size() != protocol::ReportSize)
        error = QStringLiteral("命令和数据超过64字节,未发送");
    else if (!outreport)
        error = QStringLiteral("设备未打开");
    else
        error = outreport->send(report);
    if (!error.isEmpty())
        FailedWrite(error);
}

void RcvData::SampleHandler(const QByteArray &bytes)
{
    const Report report(bytes);
    if (bytes.size() >= 3) {
        const QByteArray expected = command_type.get();
        if (expected != "!R" && expected.size() == 2 && bytes[1] == expected[0] && bytes[2] == expected[1])
            old_time.store(-1);
    }
    const bool setting = step_voltage.load() || step_pwm.load() || step_generator.load();
    const bool isSettingReply = bytes.size() >= 3 && bytes[1] == '!' && bytes[2] == 'M';
    for (const Route &r : routes) {
        if (!(this->*r.flag).load())
            continue;
        if (setting && (r.rule == Rule::Muted || (r.rule == Rule::Filtered && isSettingReply)))
            continue;
        (this->*r.signal)(report);
    }
}

void RcvData::OverTime1()
{
    qint64 armed = old_time.load();
    if (armed < 0 || clock() - armed <= ReplyWatchLimit)
        return;
    // The reader thread may disarm the watch at the same moment; only one of us wins.
    if (old_time.compare_exchange_strong(armed, -1))
        AttributeTimeOut();
}

void RcvData::OverTime()
{
    over_time->stop();
    AttributeTimeOut();
}

void RcvData::AttributeTimeOut()
{
    for (const TimeOutOwner &owner : timeOutOwners) {
        if (!(this->*owner.flag).load())
            continue;
        if (owner.dropped_when && command_type.is(owner.dropped_when))
            return;
        if (owner.sends_event)
            (this->*owner.signal)(Report::overTime());
        if (owner.message)
            MessageBoxShow(QString::fromUtf8(owner.message), QMessageBox::Information);
        return;
    }
}

void RcvData::FailedWrite(const QString &error)
{
    for (const TimeOutOwner &owner : timeOutOwners) {
        if ((this->*owner.flag).load()) {
            (this->*owner.signal)(Report::overTime());
            break;
        }
    }
    MessageBoxShow(error, QMessageBox::Warning);
}

bool RcvData::HasOpenModule()
{
    for (const ExclusiveModule &m : exclusiveModules) {
        if ((this->*m.flag).load()) {
            MessageBoxShow(QString::fromUtf8(m.message), QMessageBox::Information);
            return false;
        }
    }
    return true;
}

void RcvData::MessageBoxShow(const QString &text, QMessageBox::Icon icon)
{
    Prompts::instance().message(icon, QStringLiteral("提示"), text);
}
