/*
 * Simulates a 24Cxx EEPROM as an I2C target. setPart selects a row of the parts table and fills
 * the memory with 0xFF. answers decides acknowledgement from the part's address range and its busy
 * window. write sets the address counter and fills one page, and read streams bytes from the
 * counter. A write that carries data starts the write cycle on the clock; until it ends, answers
 * refuses, so write and read refuse as well.
 */
#include "sim/simeeprom.h"

#include <cstring>

using std::chrono::microseconds;

// Each row gives the name, bytes, page size, word address bytes and write cycle. setPart matches
// names by exact, case-sensitive comparison.
const SimEeprom::Part SimEeprom::parts[10] = {
    {"24C01", 128, 8, 1, microseconds(5000)},      {"24C02", 256, 8, 1, microseconds(5000)},
    {"24C04", 512, 16, 1, WriteCycle},             {"24C08", 1024, 16, 1, microseconds(5000)},
    {"24C16", 2048, 16, 1, microseconds(5000)},    {"24C32", 4096, 32, 2, microseconds(10000)},
    {"24C64", 8192, 32, 2, microseconds(10000)},   {"24C128", 16384, 64, 2, microseconds(5000)},
    {"24C256", 32768, 64, 2, microseconds(5000)},  {"24C512", 65536, 128, 2, microseconds(5000)},
};

SimEeprom::SimEeprom()
{
    // chip must point at a row before anything else runs, because answers, write and read all
    // dereference it.
    setPart("24C04");
}

bool SimEeprom::setPart(const char *name)
{
    for (const Part &p : parts) {
        if (std::strcmp(p.name, name) == 0) {
            chip = &p;
            // Changing part erases memory to 0xFF at the new size, so no content carries over
            // between parts.
            memory = QByteArray(p.size, char(0xFF));
            pointer = 0;
            return true;
        }
    }
    return false;
}

bool SimEeprom::busy() const
{
    return clock->now() < busy_until;
}

bool SimEeprom::answers(int address) const
{
    // One address byte: one device address per 256 bytes.
    const int addresses = chip->address_bytes == 1 ? qMax(1, chip->size / 256) : 1;
    // Example: a 24C16 with 2048/256 = 8 blocks answers at 0x50 to 0x57, and a 24C01 still gets
    // one address through qMax.
    return present && address >= BaseAddress && address < BaseAddress + addresses && !busy();
}

bool SimEeprom::write(int address, const QByteArray &bytes)
{
    if (!answers(address))
        return false;
    // A write shorter than the word address is acknowledged but changes nothing, not even the
    // counter.
    if (bytes.size() < chip->address_bytes)
        return true;
    // With one address byte, the device address supplies the high bits: a 24C08 written at 0x52
    // with byte 0x10 gives word 2*256+16 = 528.
    const int word = chip->address_bytes == 2 ? quint8(bytes[0]) << 8 | quint8(bytes[1])
                                               : (address - BaseAddress) * 256 + quint8(bytes[0]);
    pointer = word % chip->size;
    const QByteArray data = bytes.mid(chip->address_bytes);
    // A write with only an address moves the counter for a following read and starts no write
    // cycle.
    if (data.isEmpty())
        return true;
    // Example: with a 16-byte page and a pointer of 30, the page starts at 16 and the offset is
    // 14, so three bytes land at 30, 31 and 16, and the counter ends at 17.
    const int page = pointer - pointer % chip->page_size;
    int offset = pointer % chip->page_size;
    for (char c : data) {
        memory[page + offset] = c;
        offset = (offset + 1) % chip->page_size;
    }
    pointer = page + offset;
    busy_until = clock->now() + chip->write_cycle;
    return true;
}

bool SimEeprom::read(int address, int count, QByteArray *bytes)
{
    if (!answers(address))
        return false;
    bytes->clear();
    // Unlike writes, reads cross page boundaries and wrap only at the end of the chip.
    for (int i = 0; i < count; ++i) {
        bytes->append(memory[pointer]);
        pointer = (pointer + 1) % chip->size;
    }
    return true;
}
