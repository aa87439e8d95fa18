#pragma once
// The modules of the link, described once: one row per module says how reports reach it, what
// its time-out shows, when its time-out is dropped and whether it keeps the other exclusive
// modules closed. Every order the link needs comes from the order of the rows. A module is named
// by its row: its page holds a ModuleHandle made from that name, and the link's LinkModule for
// that handle carries the module's flag and signal.

#include "link/report.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

// How a report reaches a module while a setting module waits for its "!M": Always: delivered;
// Muted: not delivered; Filtered: delivered unless it is an "!M" reply.
enum class Routing { Always, Muted, Filtered };

struct ModuleRow {
    const char *name;
    Routing routing;
    // The supply voltage, the PWM and the generator: while one of them waits, the others are
    // muted by their routing, and a time-out or a failed write is theirs first.
    bool setting;
    const char *time_out_message;  // nullptr: the module hears its time-out, nothing is shown
    const char *dropped_when;      // a time-out is dropped while this reply prefix is expected
    const char *exclusive_message; // nullptr: the module may be open beside any other
    // A stream the adapter runs on its own (ADC, logic pen, power monitor): its data reports are
    // drawn in paint passes, so they may reach it gathered, a hold interval apart.
    bool stream = false;
};

// Every module, in the order a report is delivered to them. A time-out or a failed write belongs
// to the first busy module of the setting rows, else of the other rows, in this order; the
// exclusive modules are examined in this order too.
inline constexpr ModuleRow moduleRows[] = {
    {"main", Routing::Always, false, "?V 命令超时!", nullptr, nullptr},
    {"uart", Routing::Muted, false, "UART模块发送命令超时!", nullptr, "UART模块未关闭,请先关闭UART模块!"},
    {"visensor", Routing::Filtered, false, "功耗监视模块发送命令超时!", "!C",
     "功耗监视模块未关闭,请先关闭功耗监视模块!", true},
    {"voltage", Routing::Always, true, "设置电压超时!", nullptr, nullptr},
    {"pwm", Routing::Always, true, "PWM模块发送命令超时!", nullptr, nullptr},
    {"generator", Routing::Always, true, "DAC信号发生器模块发送命令超时!", nullptr, nullptr},
    {"update", Routing::Always, false, "更新操作命令超时!", nullptr, nullptr},
    {"i2c", Routing::Muted, false, "I2C模块发送命令超时!", nullptr, "I2C模块未关闭,请先关闭I2C模块!"},
    {"i2cboot", Routing::Always, false, nullptr, nullptr, nullptr},
    {"i2ceeprom", Routing::Always, false, "I2C_EEPROM模块发送命令超时!", nullptr, nullptr},
    {"spi", Routing::Muted, false, "SPI模块发送命令超时!", nullptr, "SPI模块未关闭,请先关闭SPI模块!"},
    {"spiboot", Routing::Always, false, "SPI_BOOT模块发送命令超时!", nullptr, nullptr},
    {"spiflash", Routing::Always, false, "SPI_FLASH模块发送命令超时!", nullptr, nullptr},
    {"osc", Routing::Filtered, false, "ADC波形显示模块发送命令超时!", nullptr,
     "ADC波形显示模块未关闭,请先关闭ADC波形显示模块!", true},
    {"logic", Routing::Filtered, false, "逻辑笔模块发送命令超时!", nullptr, "逻辑笔模块未关闭,请先关闭逻辑笔模块!",
     true},
    {"can", Routing::Muted, false, "CAN模块发送命令超时!", "!D", "CAN模块未关闭,请先关闭CAN模块!"},
    {"canboot", Routing::Always, false, "CAN_BOOT模块发送命令超时!", "!D", nullptr},
};
inline constexpr int ModuleCount = int(std::size(moduleRows));

// A module named by its row. Made as a constant, an unknown name does not compile.
class ModuleHandle
{
public:
    constexpr explicit ModuleHandle(std::string_view name) : index(Find(name)) {}
    constexpr int row() const { return index; }

private:
    static constexpr int Find(std::string_view name)
    {
        for (int row = 0; row < ModuleCount; ++row) {
            if (name == moduleRows[row].name)
                return row;
        }
        throw std::invalid_argument("no link module of that name");
    }
    int index;
};

// Row indices in time-out order: the setting rows, then the others, each group in table order.
std::vector<int> TimeOutOrder(const ModuleRow *rows, int count);
// What is wrong with a module table: a name missing or used twice, a setting module that would
// not hear its own "!M" or that excludes others, a dropped-when that is not a reply prefix.
QStringList ModuleTableFaults(const ModuleRow *rows, int count);

// One module on a link: its flag and its signal.
class LinkModule : public QObject
{
    Q_OBJECT
public:
    LinkModule(const ModuleRow &row, QObject *parent) : QObject(parent), row(row) {}

    const ModuleRow &row;
    // 1 while the module talks to the adapter; read on the reader thread.
    std::atomic<int> flag{0};

signals:
    // An input report or the time-out event, emitted on the link's thread: the reports of the
    // reader thread are gathered and delivered there in order of arrival.
    void received(const Report &report);
};
