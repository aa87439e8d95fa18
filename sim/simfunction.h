#pragma once
// One function of the simulated adapter (a bus, a stream, an output). The adapter hands each
// function the "?M" lines of its keyword and, while it is the open bus, the bytes of every
// data phase and every read.

#include <QByteArray>
#include <QList>

class SimClock;

// What a function can send to the host.
class SimPort
{
public:
    virtual ~SimPort() = default;
    // One reply report: the text, then raw data bytes.
    virtual void reply(const QByteArray &text, const QByteArray &data = {}) = 0;
    // Bytes for the host as data reports ("?D 0 <count> \r\n" and the bytes), at most
    // `per_report` bytes in each.
    virtual void sendData(const QByteArray &bytes, int per_report = 52) = 0;
};

class SimFunction
{
public:
    virtual ~SimFunction() = default;

    // True for the "?M" keyword this function answers to ("UART_", "IIC_NORMAL", ...).
    virtual bool ownsKeyword(const QByteArray &keyword) const = 0;
    // A "?M" line of this function, split at blanks (the keyword first); sends its reply.
    virtual void configure(const QList<QByteArray> &fields, SimPort &port) = 0;
    // True while the function is open and takes the bus traffic.
    virtual bool isOpen() const = 0;

    // The bytes of one data phase, then `read_count` bytes to read back ("?WR"; 0 after "?W").
    // Sends the reply to the last chunk ("!D ..." or an error) and any data read.
    virtual void transfer(const QByteArray &written, int read_count, SimPort &port);
    // True for a function whose data chunks each stand alone (one CAN frame record apiece):
    // it takes each chunk of a data phase as it arrives instead of the whole phase in
    // transfer(); chunks are taken until the next "?W", whatever count it announced.
    virtual bool takesChunks() const;
    // One checked chunk of such a function; sends the chunk's reply and whatever follows.
    virtual void chunk(const QByteArray &bytes, SimPort &port);
    // "?R": reads `count` bytes from the bus and sends them as data reports.
    virtual void read(int count, SimPort &port);
    // Any other command line this function knows (the I2C scan, ...); false if not its own.
    virtual bool command(const QByteArray &line, const QByteArray &data, SimPort &port);
    // Puts whatever in the function takes time (its chips) on `clock`.
    virtual void setClock(SimClock &clock);
    // True while the function streams data on its own (ADC, logic pen).
    virtual bool streaming() const;
    // Sends the data reports that have come due on the function's clock since the last call.
    virtual void stream(SimPort &port);
};
