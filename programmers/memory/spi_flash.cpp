#include "programmers/memory/spi_flash.h"

SPI_FLASH::SPI_FLASH(QWidget *page) : BusDialog(page)
{
    setWindowTitle(QStringLiteral("SPI_FLASH"));
}

void SPI_FLASH::DealData(const Report &) {}
