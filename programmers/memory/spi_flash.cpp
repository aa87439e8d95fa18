#include "programmers/memory/spi_flash.h"

SPI_FLASH::SPI_FLASH(QWidget *page, std::atomic<int> RcvData::*flag) : BusDialog(page, flag) {}

void SPI_FLASH::DealData(const Report &) {}
