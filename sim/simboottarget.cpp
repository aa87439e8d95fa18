/*
 * Simulates a chip's bootloader that takes host frames and queues timed answers. take() handles
 * the reset code and the start byte, then command() walks a state machine on `expect`: opcode,
 * address, then length, count, data, erase list, or the random and pass frames of certification.
 * Each answer gets a ready time chained after the previous one; read() and takeAnswer() hand out
 * only what is due on the clock. Flash is held per bank, starting erased at 0xFF and programmed by
 * AND. missing() tells a byte-stream bus how long the current frame is.
 */
#include "sim/simboottarget.h"

#include <array>

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {
constexpr quint8 StartByte = 0x3F;
constexpr quint32 EnterLoaderAddress = 0xFFFFFFFD;

namespace Code {
constexpr quint8 Erase = 0xC4;
constexpr quint8 BlankCheck = 0xD1;
constexpr quint8 Write = 0xB1;
constexpr quint8 Read = 0x91;
constexpr quint8 Go = 0xA1;
constexpr quint8 Certification = 0xE6;
constexpr quint8 Crc = 0xD0;
} // namespace Code

quint8 xorOf(const QByteArray &bytes)
{
    quint8 x = 0;
    for (char c : bytes)
        x ^= quint8(c);
    return x;
}

// True when the last byte is the XOR of the others.
bool checked(const QByteArray &frame)
{
    // An empty frame never passes.
    return !frame.isEmpty() && xorOf(frame.left(frame.size() - 1)) == quint8(frame.back());
}

// Reads the first four bytes, most significant first; callers pass 5-byte frames whose fifth byte
// is the checksum.
quint32 bigEndian(const QByteArray &bytes)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | quint8(bytes[i]);
    return v;
}

const std::array<SimBootChip, 5> &sampleChips()
{
    static const std::array<SimBootChip, 5> chips{{
        {"TVK-S16", {{0, 15, 0x08000000}}, 0x400, 0x79, false, {}, milliseconds(5)},
        {"TVK-D64C", {{0, 31, 0x08000000}, {256, 287, 0x08040000}}, 0x400, 0x79, true, {}, milliseconds(5)},
        {"TVK-R32S", {{0, 31, 0x00008000}}, 0x200, 0x79, false, QByteArray("\x5A\xA5\x01", 3), milliseconds(15)},
        {"TVK-C32", {{0, 31, 0x08000000}}, 0x800, 0x79, false, {}, milliseconds(5)},
        {"TVK-C2B", {{0, 63, 0x08000000}, {128, 191, 0x08080000}}, 0x800, 0x79, false, {}, milliseconds(5)},
    }};
    return chips;
}
} // namespace

// The pointer refers to a static table and stays valid; nullptr for an unknown name.
const SimBootChip *SimBootChip::byName(const QByteArray &name)
{
    for (const SimBootChip &chip : sampleChips()) {
        if (name == chip.name)
            return &chip;
    }
    return nullptr;
}

SimBootTarget::SimBootTarget(const SimBootChip &chip) : description(chip)
{
    // Each bank holds (end_page - start_page + 1) pages of page_size bytes, so pages 0 to 15 of
    // 0x400 bytes give 16 KiB.
    for (const SimBootChip::Bank &bank : chip.banks)
        banks.append(QByteArray((bank.end_page - bank.start_page + 1) * chip.page_size, char(0xFF)));
}

quint8 SimBootTarget::PassByte(const QByteArray &random, int i)
{
    // The expected pass is the 32-byte random reversed with each byte XORed with 0xA5: random byte
    // 31 being 0x00 makes pass byte 0 0xA5.
    return quint8(random.at(31 - i)) ^ 0xA5;
}

quint32 SimBootTarget::Crc32(const QByteArray &bytes)
{
    // The reflected CRC-32 of zlib, with all-ones start and final XOR; "123456789" gives
    // 0xCBF43926.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

bool SimBootTarget::restarting() const
{
    return clock->now() < restart_until;
}

void SimBootTarget::restart(nanoseconds time)
{
    // Drops queued answers and goes back to the loader, unconnected and uncertified; restarting()
    // stays true until restart_until.
    restart_until = clock->now() + time;
    loader = true;
    connected = false;
    certified = false;
    expect = Expect::Start;
    answers.clear();
}

void SimBootTarget::powerCycle()
{
    restart(description.restart_time);
}

void SimBootTarget::answer(const QByteArray &bytes, nanoseconds work)
{
    // Work starts when the previous answer is ready or now, whichever is later: one ready at 10
    // ms, now 4 ms and 2 ms work give 12 ms.
    const nanoseconds from = answers.empty() ? clock->now() : std::max(clock->now(), answers.back().ready_at);
    answers.push_back({bytes, from + work});
}

void SimBootTarget::fail()
{
    answer(QByteArray(1, char(Nack)), AnswerTime);
    // A connected session falls back to waiting for an opcode, otherwise to the start byte.
    expect = connected ? Expect::Opcode : Expect::Start;
}

int SimBootTarget::bankOf(quint32 at) const
{
    for (int b = 0; b < description.banks.size(); ++b) {
        const quint32 start = description.banks[b].address;
        // The sum is done in qint64 so a bank near the top of the address space does not overflow.
        if (at >= start && qint64(at) < qint64(start) + banks[b].size())
            return b;
    }
    return -1;
}

// The offset within a bank when the whole range fits in that one bank: a 0x4000-byte bank at
// 0x08000000 rejects 0x20 bytes at 0x08003FF0.
qint64 SimBootTarget::locate(quint32 at, qint64 length) const
{
    const int b = bankOf(at);
    if (b < 0 || length < 1)
        return -1;
    const qint64 offset = qint64(at) - description.banks[b].address;
    return offset + length <= banks[b].size() ? offset : -1;
}

// Unlike locate, this may span banks; addresses outside every bank read 0xFF.
QByteArray SimBootTarget::memory(quint32 at, int length) const
{
    QByteArray bytes(length, char(0xFF));
    for (int i = 0; i < length; ++i) {
        const int b = bankOf(at + quint32(i));
        if (b >= 0)
            bytes[i] = banks[b][int(at + quint32(i) - description.banks[b].address)];
    }
    return bytes;
}

void SimBootTarget::poke(quint32 at, quint8 value)
{
    const int b = bankOf(at);
    if (b >= 0)
        banks[b][int(at - description.banks[b].address)] = char(value);
}

// The bytes still needed for the frame begun with `partial`, 0 when complete. A data frame with
// first byte N is N + 3 long; an erase frame starting 00 01 lists two pages and needs 7 bytes.
int SimBootTarget::missing(const QByteArray &partial) const
{
    const auto need = [&partial](int length) { return std::max(0, length - int(partial.size())); };
    if (partial.size() == 1 && quint8(partial[0]) == StartByte && (expect == Expect::Start || expect == Expect::Opcode))
        return 0; // no opcode begins with the start byte
    switch (expect) {
    case Expect::Start:
        return need(1);
    case Expect::Opcode:
    case Expect::Count:
        return need(2);
    case Expect::Address:
    case Expect::Length:
        return need(5);
    case Expect::Data:
        return partial.isEmpty() ? 1 : need(quint8(partial[0]) + 3);
    case Expect::Erase:
        return partial.size() < 2 ? need(2) : need(2 * ((quint8(partial[0]) << 8 | quint8(partial[1])) + 1) + 3);
    case Expect::Random:
    case Expect::Pass:
        return need(33);
    }
    return 0;
}

void SimBootTarget::take(const QByteArray &frame)
{
    // While restarting or muted, frames vanish without an answer.
    if (restarting() || mute)
        return;
    // The reset code is heard in any state, even by the application.
    if (!description.reset_code.isEmpty() && frame == description.reset_code) {
        restart(description.restart_time);
        return;
    }
    if (!loader)
        return; // the application does not speak the loader's frames
    // A start frame is taken in any state (a host that starts over); until one is taken the
    // loader refuses everything.
    if (frame.size() == 1 && quint8(frame[0]) == StartByte) {
        // nack_starts refuses that many start bytes before one is accepted.
        if (nack_starts > 0) {
            --nack_starts;
            connected = false;
            return fail();
        }
        connected = true;
        expect = Expect::Opcode;
        answer(QByteArray(1, char(description.ack)), AnswerTime);
        return;
    }
    if (expect == Expect::Start)
        return fail();
    command(frame);
}

void SimBootTarget::command(const QByteArray &frame)
{
    const QByteArray ack(1, char(description.ack));
    switch (expect) {
    case Expect::Start:
        return;
    case Expect::Opcode: {
        static const QByteArray known = QByteArray("\xC4\xD1\xB1\x91\xA1\xE6\xD0", 7);
        // A frame is the opcode and its complement, such as C4 3B.
        if (frame.size() != 2 || quint8(frame[0] ^ frame[1]) != 0xFF || !known.contains(frame[0]))
            return fail();
        opcode = quint8(frame[0]);
        // On chips with certification, erase and write are refused until the pass frame was
        // accepted.
        const bool guarded = opcode == Code::Erase || opcode == Code::Write;
        if (guarded && description.certification && !certified)
            return fail();
        expect = opcode == Code::Erase           ? Expect::Erase
                 : opcode == Code::Certification ? Expect::Random
                                                 : Expect::Address;
        answer(ack, AnswerTime);
        return;
    }
    case Expect::Address: {
        if (frame.size() != 5 || !checked(frame))
            return fail();
        address = bigEndian(frame);
        if (opcode == Code::Go) {
            // Besides the two special addresses, Go must target a bank; the target stays out of
            // the loader unless the address is EnterLoaderAddress, after which only the reset code
            // or a power cycle brings it back.
            const bool special = address == 0xFFFFFFFE || address == EnterLoaderAddress;
            if (!special && bankOf(address) < 0)
                return fail();
            answer(ack, AnswerTime);
            answer(ack, AnswerTime);
            // The jump happens once the host has had both answers; until then the loader keeps them.
            expect = Expect::Start;
            connected = false;
            loader = address == EnterLoaderAddress;
            return;
        }
        if (bankOf(address) < 0)
            return fail();
        expect = opcode == Code::Write ? Expect::Data : opcode == Code::Read ? Expect::Count : Expect::Length;
        answer(ack, AnswerTime);
        return;
    }
    case Expect::Length: {
        if (frame.size() != 5 || !checked(frame))
            return fail();
        // The frame holds the length minus one; the work time grows per KiB started plus one, so
        // 1023 bytes count once and 1024 twice.
        const qint64 length = qint64(bigEndian(frame)) + 1;
        const qint64 offset = locate(address, length);
        if (offset < 0)
            return fail();
        answer(ack, AnswerTime);
        const QByteArray range = banks[bankOf(address)].mid(int(offset), int(length));
        expect = Expect::Opcode;
        if (opcode == Code::BlankCheck) {
            const bool blank = range.count(char(0xFF)) == range.size();
            answer(QByteArray(1, char(blank ? description.ack : Nack)), BlankCheckKiBTime * (length / 1024 + 1));
        } else {
            const quint32 crc = Crc32(range);
            QByteArray value;
            // The CRC goes out least significant byte first.
            for (int i = 0; i < 4; ++i)
                value.append(char(crc >> (8 * i)));
            answer(value, BlankCheckKiBTime * (length / 1024 + 1));
        }
        return;
    }
    case Expect::Count: {
        if (frame.size() != 2 || quint8(frame[0] ^ frame[1]) != 0xFF)
            return fail();
        // Also one less than the count: 0xFF asks for 256 bytes.
        const int count = quint8(frame[0]) + 1;
        expect = Expect::Opcode;
        if (locate(address, count) < 0)
            return fail();
        answer(ack, AnswerTime);
        answer(memory(address, count), AnswerTime);
        return;
    }
    case Expect::Data: {
        if (frame.size() < 3 || quint8(frame[0]) + 3 != frame.size() || !checked(frame))
            return fail();
        const QByteArray data = frame.mid(1, frame.size() - 2);
        const qint64 offset = locate(address, data.size());
        if (offset < 0)
            return fail();
        QByteArray &bank = banks[bankOf(address)];
        bool good = true;
        // Programming can only clear bits; a byte needing a 0 turned to 1 reads back wrong and the
        // answer is Nack, though the AND result stays.
        for (int i = 0; i < data.size(); ++i) {
            const int cell = int(offset) + i;
            bank[cell] = char(quint8(bank[cell]) & quint8(data[i]));
            good = good && bank[cell] == data[i];
        }
        expect = Expect::Opcode;
        answer(QByteArray(1, char(good ? description.ack : Nack)), ProgramByteTime * data.size());
        return;
    }
    case Expect::Erase: {
        // Two count bytes, an even page list and the checksum make an odd length of at least 5.
        if (frame.size() < 5 || frame.size() % 2 == 0 || !checked(frame))
            return fail();
        const int pages = (quint8(frame[0]) << 8 | quint8(frame[1])) + 1;
        if (frame.size() != 2 * pages + 3)
            return fail();
        // Every page is found before any is erased, so one unknown page leaves the flash
        // untouched.
        QList<std::pair<int, int>> cells; // bank, page offset in bytes
        for (int i = 0; i < pages; ++i) {
            const int page = quint8(frame[2 + 2 * i]) << 8 | quint8(frame[3 + 2 * i]);
            int found = -1;
            for (int b = 0; b < description.banks.size(); ++b) {
                // If bank ranges overlapped, the last bank listed would win.
                if (page >= description.banks[b].start_page && page <= description.banks[b].end_page)
                    found = b;
            }
            if (found < 0)
                return fail();
            cells.append({found, (page - description.banks[found].start_page) * description.page_size});
        }
        for (const auto &cell : cells)
            banks[cell.first].replace(cell.second, description.page_size,
                                      QByteArray(description.page_size, char(0xFF)));
        expect = Expect::Opcode;
        answer(ack, ErasePageTime * pages);
        return;
    }
    case Expect::Random:
        if (frame.size() != 33 || !checked(frame))
            return fail();
        random = frame.left(32);
        expect = Expect::Pass;
        answer(ack, AnswerTime);
        return;
    case Expect::Pass: {
        if (frame.size() != 33 || !checked(frame))
            return fail();
        bool pass = true;
        for (int i = 0; i < 32; ++i)
            pass = pass && quint8(frame[i]) == PassByte(random, i);
        if (!pass)
            return fail();
        certified = true;
        expect = Expect::Opcode;
        answer(ack, AnswerTime);
        return;
    }
    }
}

// Always returns `count` bytes: due answers are taken in order, a partly read one keeps its rest
// at the head, and the first answer not yet due ends the read with NotReady padding.
QByteArray SimBootTarget::read(int count)
{
    QByteArray out;
    while (out.size() < count) {
        if (restarting() || mute || answers.empty() || answers.front().ready_at > clock->now()) {
            out.append(QByteArray(count - out.size(), char(NotReady)));
            break;
        }
        Answer &head = answers.front();
        const int take = std::min(count - int(out.size()), int(head.bytes.size()));
        out += head.bytes.left(take);
        head.bytes.remove(0, take);
        if (head.bytes.isEmpty())
            answers.pop_front();
    }
    return out;
}

bool SimBootTarget::answerReady() const
{
    return !restarting() && !mute && !answers.empty() && answers.front().ready_at <= clock->now();
}

// Takes the whole head answer at once, including what is left of a partly read one; empty when
// nothing is due.
QByteArray SimBootTarget::takeAnswer()
{
    if (!answerReady())
        return {};
    const QByteArray bytes = answers.front().bytes;
    answers.pop_front();
    return bytes;
}
