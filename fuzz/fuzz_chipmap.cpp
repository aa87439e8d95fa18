// The chip map reader: any text as a chip map file, read alone and through the folder listing.
// A chip it lists has a name, banks in matching lists, and a geometry the image reader can use.

#include "engines/bootloader/mytarnmap.h"
#include "engines/bootloader/targetimage.h"
#include "fuzzcheck.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    MyTarnmap alone;
    (void)GetProduct(text, alone);
    if (GetBank(text, alone)) {
        FUZZ_CHECK(alone.StartPages.size() == alone.EndPages.size());
        FUZZ_CHECK(alone.StartHexAddresses.size() == alone.StartPages.size());
        FUZZ_CHECK(alone.EraseStartIndex.size() == alone.StartPages.size());
    }

    const QString path = FuzzFile(bytes, QStringLiteral("chipmap"));
    const QList<MyTarnmap> chips = GetTarnmapInfo(QFileInfo(path).absolutePath());
    FUZZ_CHECK(chips.size() <= 1);
    for (const MyTarnmap &chip : chips) {
        FUZZ_CHECK(chip.StartPages.size() == chip.EndPages.size());
        const ChipGeometry geometry = ChipGeometry::FromTarnmap(chip);
        for (int b = 0; b < geometry.bankCount(); ++b)
            (void)geometry.bankSize(b);
    }
    return 0;
}
