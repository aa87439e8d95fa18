#include "link/rcvdata.h"

#include "link/hid/hidbackend.h"
#include "link/protocol.h"
#include "support/prompts.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr qint64 ReplyWatchLimit = 1000000000; // 1 s in nanoseconds
constexpr qint64 NanosecondsPerMs = 1000000;

// How a report reaches a module while a setting module (voltage, PWM, generator) waits:
// Always: delivered; Muted: not delivered; Filtered: delivered unless it is an "!M" reply.
enum class Rule { Always, Muted, Filtered };

// Every module of the link, in delivery order. A time-out belongs to the busy module of the
// lowest rank; it is dropped when that module expects the prefix `dropped_when` ("!C" of the
// power monitor, "!D" of the CAN modules). The modules with an exclusive message exclude one
// another.
struct ModuleRow {
    RcvData::Module module;
    Rule rule;
    int time_out_rank;
    bool sends_event;
    const char *time_out_message; // nullptr: no message
    const char *dropped_when;
    const char *exclusive_message;
};

#define MODULE(name)                                                                                                   \
    {                                                                                                                  \
#name, &RcvData::step_##name, &RcvData::signal_##name                                                          \
    }
const std::array<ModuleRow, 17> moduleRows{{
    {MODULE(main), Rule::Always, 3, true, "?V 命令超时!", nullptr, nullptr},
    {MODULE(uart), Rule::Muted, 4, true, "UART模块发送命令超时!", nullptr, "UART模块未关闭,请先关闭UART模块!"},
    {MODULE(visensor), Rule::Filtered, 5, true, "功耗监视模块发送命令超时!", "!C",
     "功耗监视模块未关闭,请先关闭功耗监视模块!"},
    {MODULE(voltage), Rule::Always, 0, true, "设置电压超时!", nullptr, nullptr},
    {MODULE(pwm), Rule::Always, 1, true, "PWM模块发送命令超时!", nullptr, nullptr},
    {MODULE(generator), Rule::Always, 2, true, "DAC信号发生器模块发送命令超时!", nullptr, nullptr},
    {MODULE(update), Rule::Always, 6, true, "更新操作命令超时!", nullptr, nullptr},
    {MODULE(i2c), Rule::Muted, 7, true, "I2C模块发送命令超时!", nullptr, "I2C模块未关闭,请先关闭I2C模块!"},
    {MODULE(i2cboot), Rule::Always, 8, true, nullptr, nullptr, nullptr},
    {MODULE(i2ceeprom), Rule::Always, 9, true, "I2C_EEPROM模块发送命令超时!", nullptr, nullptr},
    {MODULE(spi), Rule::Muted, 10, true, "SPI模块发送命令超时!", nullptr, "SPI模块未关闭,请先关闭SPI模块!"},
    {MODULE(spiboot), Rule::Always, 11, true, "SPI_BOOT模块发送命令超时!", nullptr, nullptr},
    {MODULE(spiflash), Rule::Always, 12, true, "SPI_FLASH模块发送命令超时!", nullptr, nullptr},
    {MODULE(osc), Rule::Filtered, 13, true, "ADC波形显示模块发送命令超时!", nullptr,
     "ADC波形显示模块未关闭,请先关闭ADC波形显示模块!"},
    {MODULE(logic), Rule::Filtered, 14, true, "逻辑笔模块发送命令超时!", nullptr,
     "逻辑笔模块未关闭,请先关闭逻辑笔模块!"},
    {MODULE(can), Rule::Muted, 15, true, "CAN模块发送命令超时!", "!D", "CAN模块未关闭,请先关闭CAN模块!"},
    {MODULE(canboot), Rule::Always, 16, true, "CAN_BOOT模块发送命令超时!", "!D", nullptr},
}};
#undef MODULE

// The rows in time-out order.
const std::array<const ModuleRow *, moduleRows.size()> &timeOutOwners()
{
    static const auto owners = [] {
        std::array<const ModuleRow *, moduleRows.size()> sorted{};
        for (const ModuleRow &row : moduleRows)
            sorted[row.time_out_rank] = &row;
        return sorted;
    }();
    return owners;
}

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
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
    over_time1->setSingleShot(true);
    over_time1->setTimerType(Qt::PreciseTimer);
    connect(over_time1, &QTimer::timeout, this, &RcvData::OverTime1);
    over_time = new QTimer(this);
    connect(over_time, &QTimer::timeout, this, &RcvData::OverTime);
}

RcvData::~RcvData() = default;

void RcvData::setClock(Clock c)
{
    clock = std::move(c);
}

void RcvData::StopReplyWatch()
{
    watching = false;
    over_time1->stop();
}

void RcvData::ReleaseReplyWatch(qint64 armed)
{
    old_time.compare_exchange_strong(armed, -1);
}

void RcvData::StartDeadline(qint64 armed)
{
    if (!watching)
        return;
    // The first whole millisecond strictly after the limit; a reply that disarms the watch
    // meanwhile leaves one harmless wake-up at the deadline.
    const qint64 remaining = armed + ReplyWatchLimit - clock();
    over_time1->start(int(std::max<qint64>(remaining, 0) / NanosecondsPerMs + 1));
}

const std::vector<RcvData::Module> &RcvData::modules()
{
    static const std::vector<Module> all = [] {
        std::vector<Module> list;
        for (const ModuleRow &row : moduleRows)
            list.push_back(row.module);
        return list;
    }();
    return all;
}

void RcvData::init_states()
{
    for (const ModuleRow &row : moduleRows)
        (this->*row.module.flag).store(0);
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
    if (report.mid(1, 2) != "?R") {
        const qint64 armed = clock();
        old_time.store(armed);
        StartDeadline(armed);
    }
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
    const bool setting = SettingBusy();
    const bool isSettingReply = bytes.size() >= 3 && bytes[1] == '!' && bytes[2] == 'M';
    for (const ModuleRow &row : moduleRows) {
        if (!(this->*row.module.flag).load())
            continue;
        if (setting && (row.rule == Rule::Muted || (row.rule == Rule::Filtered && isSettingReply)))
            continue;
        (this->*row.module.signal)(report);
    }
}

void RcvData::OverTime1()
{
    qint64 armed = old_time.load();
    if (armed < 0)
        return;
    if (clock() - armed <= ReplyWatchLimit) {
        StartDeadline(armed); // woken early, or re-armed by a later write
        return;
    }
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
    for (const ModuleRow *owner : timeOutOwners()) {
        if (!(this->*owner->module.flag).load())
            continue;
        if (owner->dropped_when && command_type.is(owner->dropped_when))
            return;
        if (owner->sends_event)
            (this->*owner->module.signal)(Report::overTime());
        if (owner->time_out_message)
            MessageBoxShow(QString::fromUtf8(owner->time_out_message), QMessageBox::Information);
        return;
    }
}

void RcvData::FailedWrite(const QString &error)
{
    for (const ModuleRow *owner : timeOutOwners()) {
        if ((this->*owner->module.flag).load()) {
            (this->*owner->module.signal)(Report::overTime());
            break;
        }
    }
    MessageBoxShow(error, QMessageBox::Warning);
}

QString ReplyError(const Report &report)
{
    const QByteArray text = report.textBytes();
    if (report.startsWith("?D")) {
        const int lineEnd = text.indexOf("\r\n");
        return CheckCommand(lineEnd < 0 ? text : text.left(lineEnd));
    }
    return CheckCommand(text);
}

bool RcvData::SettingBusy() const
{
    return step_voltage.load() || step_pwm.load() || step_generator.load();
}

bool RcvData::HasOpenModule()
{
    for (const ModuleRow &row : moduleRows) {
        if (row.exclusive_message && (this->*row.module.flag).load()) {
            MessageBoxShow(QString::fromUtf8(row.exclusive_message), QMessageBox::Information);
            return false;
        }
    }
    return true;
}

void RcvData::MessageBoxShow(const QString &text, QMessageBox::Icon icon)
{
    Prompts::instance().message(icon, QStringLiteral("提示"), text);
}
