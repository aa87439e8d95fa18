/*
 * Simulates the supply sensor's records as a function of clock time. configure starts a run only
 * at 1000 records per second, and the close flushes whatever is due. stream sends only whole
 * reports of ten records. Each record pairs the supply voltage at send time with the load
 * function's current for the record's index, so all records in one send share one voltage.
 */
#include "sim/simsensor.h"

#include "sim/simclock.h"
#include "sim/simsupply.h"

#include <cmath>

SimSensor::SimSensor(const SimSupply &supply) : load(Profile), supply(supply), clock(&SimClock::real()) {}

quint32 SimSensor::Profile(qint64 i)
{
    // One cycle is 10000 records, or 10 s. Records 0 to 5999 are asleep. In the active part, the
    // first 10 records of every 100 are a burst: 6005 is a burst, 6050 is active.
    const qint64 phase = i % 10000;
    if (phase < 6000)
        return SleepTenths;
    return (phase % 100) < 10 ? BurstTenths : ActiveTenths;
}

void SimSensor::configure(const QList<QByteArray> &fields, SimPort &port)
{
    const QByteArray setting = fields.value(1);
    // Any SAMPRD field followed by CLOSE stops the run, whatever rate it names.
    if (setting.startsWith("SAMPRD") && fields.value(2) == "CLOSE") {
        if (running)
            send(due(), port);
        running = false;
        port.reply("!M \r\n");
        return;
    }
    // The sensor samples at 1000 per second and at nothing else.
    if (setting != "SAMPRD1000") {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    running = true;
    started = clock->now();
    sent = 0;
    port.reply("!M \r\n");
}

bool SimSensor::command(const QByteArray &line, const QByteArray &, SimPort &port)
{
    // Only the first word is checked. Every line other than "?C" returns false and is not answered
    // here.
    if (line.split(' ').value(0) != "?C")
        return false;
    port.reply("!C \r\n");
    return true;
}

qint64 SimSensor::due() const
{
    return (clock->now() - started).count() * RecordsPerSecond / 1000000000;
}

void SimSensor::stream(SimPort &port)
{
    // Only full reports while running; the rest waits for more records or the close.
    const qint64 until = due();
    // If 37 records are due and none have been sent, 30 go out now and 7 wait.
    send(sent + (until - sent) / RecordsPerReport * RecordsPerReport, port);
}

void SimSensor::send(qint64 until, SimPort &port)
{
    // The voltage is rounded to mV once per send: 3.3 V gives 3300.
    const quint16 millivolts = quint16(std::lround(supply.volts * 1000));
    QByteArray bytes;
    bytes.reserve(int(until - sent) * 5);
    for (; sent < until; ++sent) {
        // Keeps the low 24 bits, so a load above 0xFFFFFF wraps around.
        const quint32 tenths = load(sent) & 0xFFFFFF;
        bytes += char(millivolts >> 8);
        bytes += char(millivolts & 0xFF);
        bytes += char(tenths >> 16);
        bytes += char((tenths >> 8) & 0xFF);
        bytes += char(tenths & 0xFF);
    }
    port.sendData(bytes, RecordsPerReport * 5);
}
