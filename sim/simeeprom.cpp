#include "sim/simeeprom.h"

SimEeprom::SimEeprom() : memory(Size, char(0xFF)) {}

bool SimEeprom::busy() const
{
    return clock->now() < busy_until;
}

bool SimEeprom::answers(int address) const
{
    return present && (address == BaseAddress || address == BaseAddress + 1) && !busy();
}

bool SimEeprom::write(int address, const QByteArray &bytes)
{
    if (!answers(address))
        return false;
    if (bytes.isEmpty())
        return true;
    const int block = (address - BaseAddress) * 256;
    pointer = block + quint8(bytes[0]);
    const QByteArray data = bytes.mid(1);
    if (data.isEmpty())
        return true;
    const int page = pointer & ~(PageSize - 1);
    int offset = pointer & (PageSize - 1);
    for (char c : data) {
        memory[page + offset] = c;
        offset = (offset + 1) % PageSize;
    }
    pointer = page + offset;
    busy_until = clock->now() + WriteCycle;
    return true;
}

bool SimEeprom::read(int address, int count, QByteArray *bytes)
{
    if (!answers(address))
        return false;
    bytes->clear();
    for (int i = 0; i < count; ++i) {
        bytes->append(memory[pointer]);
        pointer = (pointer + 1) % Size;
    }
    return true;
}
