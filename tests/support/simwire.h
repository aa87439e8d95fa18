#pragma once
// The simulated adapter alone, on a manual clock, with every report it sends kept in order:
// for tests of the adapter's side that speak its wire format directly.

#include "sim/simadapter.h"
#include "sim/simclock.h"

#include <QList>

#include <chrono>

struct SimWire {
    SimManualClock clock;
    QList<QByteArray> sent;
    SimAdapter sim{SimAdapter::Model::Orvel, [this](const QByteArray &r) { sent.append(r); }};
    SimWire() { sim.setClock(clock); }

    // Sends one command line and returns the text line of the first report that answers it.
    QByteArray command(const QByteArray &line)
    {
        sent.clear();
        sim.handle(SimAdapter::replyReport(line));
        return text(0);
    }
    // The text line of report i, up to and with its "\r\n".
    QByteArray text(int i) const
    {
        const QByteArray t = sent.value(i).mid(1);
        return t.left(t.indexOf("\r\n") + 2);
    }
    // The data bytes of data report i, as many as its line announces.
    QByteArray data(int i) const
    {
        const QByteArray t = sent.value(i).mid(1);
        const int end = t.indexOf("\r\n");
        return t.mid(end + 2, t.mid(5, end - 5).trimmed().toInt(nullptr, 16));
    }
    // The data bytes of every data report kept, in order.
    QByteArray allData() const
    {
        QByteArray bytes;
        for (int i = 0; i < sent.size(); ++i) {
            if (sent[i].mid(1, 2) == "?D")
                bytes += data(i);
        }
        return bytes;
    }
    // Moves the clock on and lets the running streams send what has come due.
    void run(std::chrono::milliseconds time)
    {
        sent.clear();
        clock.advance(time);
        sim.stream();
    }
};
