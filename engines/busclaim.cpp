/*
 * Keeps the link's flags so that only the current holder's is set, and the bus module's only while
 * the bus is open.
 */
#include "engines/busclaim.h"

#include "link/rcvdata.h"

void BusClaim::opened(const QByteArray &open_line)
{
    line = open_line;
    open = true;
}

void BusClaim::closed()
{
    open = false;
}

void BusClaim::handOver(RcvData &link, ModuleHandle programmer)
{
    link.flag(bus) = 0;
    // A hand-over to the programmer that already holds the bus leaves its flag alone instead of
    // clearing it first.
    if (held && held->row() != programmer.row())
        link.flag(*held) = 0;
    link.flag(programmer) = 1;
    held = programmer;
}

void BusClaim::release(RcvData &link, ModuleHandle programmer)
{
    if (!held || held->row() != programmer.row())
        return;
    held.reset();
    if (open)
        link.flag(bus) = 1;
}
