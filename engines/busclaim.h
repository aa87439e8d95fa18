#pragma once
// A bus the adapter has open and its hand-over to a programmer: which bus module is open with
// which open line, which programmer module holds the bus's replies, and the hand back. While a
// programmer holds the bus, the bus module's flag is cleared and the programmer's is set; when
// the programmer gives the bus back, the bus module takes its replies again, unless the bus was
// closed meanwhile (a time-out, the adapter closed): a closed bus must not count as open.

#include "link/linkmodule.h"

#include <QByteArray>

#include <optional>

class RcvData;

class BusClaim
{
public:
    explicit BusClaim(ModuleHandle bus) : bus(bus) {}

    // The adapter confirmed the bus open with `line`.
    void opened(const QByteArray &line);
    void closed();
    // The line the bus was opened with; a programmer reopens the bus with it.
    const QByteArray &openLine() const { return line; }
    // The programmer module the bus was last handed to and not yet given back by.
    std::optional<ModuleHandle> holder() const { return held; }

    // The bus's replies go to `programmer` alone: the bus module's flag and the previous
    // holder's are cleared, the programmer's set.
    void handOver(RcvData &link, ModuleHandle programmer);
    // `programmer` is done with the bus. When it holds it, the bus module takes the replies back
    // while the bus is open.
    void release(RcvData &link, ModuleHandle programmer);

private:
    ModuleHandle bus;
    std::optional<ModuleHandle> held;
    QByteArray line;
    bool open = false;
};
