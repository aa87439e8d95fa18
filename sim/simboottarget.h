#pragma once
// A target microcontroller whose bootloader takes the programmers' frames, whatever bus carries
// them. The bus sides (I2C, SPI, CAN) hand it whole frames and fetch its answers; it knows its
// flash geometry, keeps its memory, and takes time to erase, program, blank-check and restart.
//
// What the loader does:
// - Until a start frame (0x3F) it is not connected and answers every other frame with NACK.
// - Connected, it takes an opcode frame (code, code XOR 0xFF), then that command's frames. A
//   frame with a wrong check byte, an unknown code, an address outside its banks or a range
//   that runs past a bank's end is answered with NACK and the command ends.
// - Erase (C4): the listed pages become 0xFF, ErasePageTime each. Blank check (D1): address,
//   length, then ACK when the range is all 0xFF, else NACK. Write (B1): address, then a data
//   frame (a word frame is a data frame of four bytes); programming only clears bits, and a
//   byte that does not come out as written gives NACK. Read (91): address, count, then the
//   bytes. Go (A1): address, ACK, a second ACK, then it leaves its loader (the application
//   ignores bootloader frames), except for 0xFFFFFFFD, which restarts the loader. CRC check (D0):
//   address, length, then the CRC-32 (zlib) of the range, least significant byte first.
//   Certification (E6): a random frame, then a pass frame; the pass is accepted when each byte
//   is PassByte(random, i). A chip that wants certification refuses erase and write until it
//   has accepted a pass since its last restart.
// - While it works, answers are not ready yet: a bus that reads them meanwhile gets NotReady.
// - A frame equal to the chip's reset code (from its loader or its application), a power-down
//   and power-up, and the go to 0xFFFFFFFD restart it: for RestartTime (the chip's own restart
//   time after a reset code) it answers nothing, then its loader runs, not connected.

#include "sim/simclock.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <deque>

// The description of a simulated chip; the sample chips match the chip map files the program
// ships for them.
struct SimBootChip {
    struct Bank {
        int start_page;
        int end_page;
        quint32 address; // of the first page
    };
    const char *name;
    QList<Bank> banks;
    int page_size;
    quint8 ack = 0x79;
    bool certification = false;
    QByteArray reset_code;                     // empty: no software reset
    std::chrono::milliseconds restart_time{5}; // after a reset code or power-up

    // The sample chips by name ("TVK-S16", "TVK-D64C", "TVK-R32S", "TVK-C32", "TVK-C2B");
    // nullptr for another name.
    static const SimBootChip *byName(const QByteArray &name);
};

class SimBootTarget
{
public:
    static constexpr quint8 Nack = 0x1F;
    static constexpr quint8 NotReady = 0xA5; // what a read gets while no answer is ready
    static constexpr std::chrono::milliseconds ErasePageTime{25};
    static constexpr std::chrono::microseconds ProgramByteTime{10};
    static constexpr std::chrono::microseconds BlankCheckKiBTime{200};
    static constexpr std::chrono::microseconds AnswerTime{50}; // any other frame

    explicit SimBootTarget(const SimBootChip &chip);

    // Busy and restart times are measured on `clock` (the steady clock until then).
    void setClock(SimClock &clock) { this->clock = &clock; }
    const SimBootChip &chip() const { return description; }

    // One whole frame written by the host. Ignored while the chip restarts.
    void take(const QByteArray &frame);
    // For a bus that carries a frame in pieces: how many bytes the frame that begins with
    // `partial` still lacks in the loader's present state (0: it is whole).
    int missing(const QByteArray &partial) const;

    // A bus that clocks the answers out byte by byte (I2C, SPI): `count` bytes, each the next
    // byte of a ready answer, or NotReady where none is ready.
    QByteArray read(int count);
    // A bus that carries each answer as a message (CAN): the next answer once it is ready.
    bool answerReady() const;
    QByteArray takeAnswer();
    // True while answers are queued, ready or not.
    bool answerPending() const { return !answers.empty(); }

    // Restarts (reset code or power-up): true until the restart time has passed.
    bool restarting() const;
    bool inLoader() const { return loader; }
    // The supply went off and came back.
    void powerCycle();

    // The flash: `length` bytes from `address` (0xFF outside the banks); tests change it.
    QByteArray memory(quint32 address, int length) const;
    void poke(quint32 address, quint8 value);

    // Faults: NACK this many start frames from now on; never answer at all.
    int nack_starts = 0;
    bool mute = false;

    // Byte i of the pass that the loader accepts for the random value.
    static quint8 PassByte(const QByteArray &random, int i);
    // CRC-32 (zlib): reflected 0x04C11DB7, start and final XOR 0xFFFFFFFF.
    static quint32 Crc32(const QByteArray &bytes);

private:
    // What the loader waits for next.
    enum class Expect { Start, Opcode, Address, Length, Count, Data, Erase, Random, Pass };
    struct Answer {
        QByteArray bytes;
        std::chrono::nanoseconds ready_at;
    };
    void answer(const QByteArray &bytes, std::chrono::nanoseconds work);
    void fail();
    void restart(std::chrono::nanoseconds time);
    void command(const QByteArray &frame);
    // The bank offset of [address, address + length), or -1 when it is not inside one bank.
    qint64 locate(quint32 address, qint64 length) const;
    int bankOf(quint32 address) const;

    SimBootChip description;
    SimClock *clock = &SimClock::real();
    QList<QByteArray> banks; // the memory of each bank
    bool loader = true;
    bool connected = false;
    bool certified = false;
    std::chrono::nanoseconds restart_until{0};
    Expect expect = Expect::Start;
    quint8 opcode = 0;
    quint32 address = 0;
    QByteArray random;
    std::deque<Answer> answers;
};
