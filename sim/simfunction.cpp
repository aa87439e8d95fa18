/*
 * Default behaviour for functions that override only part of the interface: data phases and chunks
 * get a plain "!D" acknowledgement, and the other hooks do nothing or return false.
 */
#include "sim/simfunction.h"

void SimFunction::transfer(const QByteArray &, int, SimPort &port)
{
    port.reply("!D \r\n");
}

bool SimFunction::takesChunks() const
{
    return false;
}

void SimFunction::chunk(const QByteArray &, SimPort &port)
{
    port.reply("!D \r\n");
}

void SimFunction::read(int, SimPort &) {}

bool SimFunction::command(const QByteArray &, const QByteArray &, SimPort &)
{
    return false;
}

void SimFunction::setClock(SimClock &) {}

bool SimFunction::streaming() const
{
    return false;
}

void SimFunction::stream(SimPort &) {}
