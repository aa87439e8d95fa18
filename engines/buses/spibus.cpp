/*
 * Builds the adapter's SPI open and close command lines. Each setting's choice index picks the
 * text that its table sends.
 */
#include "engines/buses/spibus.h"

const terminal::Choice spiControls[1] = {{"软件半双工", ""}};
const terminal::Choice spiModes[2] = {{"主机", "M"}, {"从机", "S"}};
const terminal::Choice spiPhases[2] = {{"第一边沿采样", "0"}, {"第二边沿采样", "1"}};
const terminal::Choice spiPolarities[2] = {{"空闲低电平", "0"}, {"空闲高电平", "1"}};
const terminal::Choice spiSelects[2] = {{"低电平", "L"}, {"高电平", "H"}};
const terminal::Choice spiOrders[2] = {{"高位在前", "M"}, {"低位在前", "L"}};
const char *const spiClocks[8] = {
    "21M(Tavrik)/36M(TAVRIK2)",     "10.5M(Tavrik)/18M(TAVRIK2)",    "5.25M(Tavrik)/9M(TAVRIK2)",
    "2.6M(Tavrik)/4.5M(TAVRIK2)",   "1.3M(Tavrik)/2.25M(TAVRIK2)",   "656K(Tavrik)/1.125M(TAVRIK2)",
    "328K(Tavrik)/562.5K(TAVRIK2)", "164K(Tavrik)/281.25K(TAVRIK2)",
};

QByteArray SpiOpenLine(const SpiSettings &s)
{
    // Every index is used unchecked, so it must lie inside its table. The divider is 2 shifted
    // left by the clock index: index 0 sends BAUD2 and index 7 sends BAUD256.
    return QByteArray("?M SPI_NORMAL MSTR") + spiModes[s.mode].sent + " CPHA" + spiPhases[s.phase].sent + " CPOL" +
           spiPolarities[s.polarity].sent + " NSSL" + spiSelects[s.select].sent + " MLST" + spiOrders[s.order].sent +
           " BAUD" + QByteArray::number(2 << s.clock) + " \r\n";
}

QByteArray SpiCloseLine()
{
    return "?M SPI_NORMAL CLOSE \r\n";
}
