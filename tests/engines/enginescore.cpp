// A program built from the engines library alone, run without any widget library: it opens the
// SPI bus by its settings, hands the bus to the flash programmer and asks the bootloader checks
// about a closed adapter, as a command-line programmer would. Fails when anything answers other
// than the window would.

#include "engines/bootloader/bootengine.h"
#include "engines/buses/spibus.h"
#include "engines/busclaim.h"
#include "link/rcvdata.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RcvData link(nullptr);
    constexpr ModuleHandle spi{"spi"};
    constexpr ModuleHandle flash{"spiflash"};
    BusClaim claim(spi);
    claim.opened(SpiOpenLine(SpiSettings{}));
    link.flag(spi) = 1;
    claim.handOver(link, flash);
    const std::optional<BootRefusal> refusal = CheckBeforeOperation(BootSetup{}, BootNeeds{});
    if (refusal)
        std::fprintf(stderr, "%s\n", refusal->text.toUtf8().constData());
    const bool ok = claim.openLine() == "?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n" && !link.flag(spi) &&
                    link.flag(flash) && refusal && refusal->text == QStringLiteral("设备未打开!");
    return ok ? 0 : 1;
}
