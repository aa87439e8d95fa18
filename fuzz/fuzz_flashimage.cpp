// The flash file image reader: up to three files of any names and contents chosen for the flash.
// Each accepted file has its record in its own slot of the index area (address and length
// high byte first, the name, a zero byte), the addresses follow the files' bytes back to back,
// and the name read back from its record is the file's name.

#include "engines/memory/flashimage.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QFileInfo>

#include <fuzzer/FuzzedDataProvider.h>

namespace {
quint32 BigEndian(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int index_space = spiflash::indexSpaces[input.ConsumeIntegralInRange<int>(0, 1)].bytes;
    const int files = input.ConsumeIntegralInRange<int>(0, 3);
    QStringList paths;
    QList<QByteArray> contents;
    for (int f = 0; f < files; ++f) {
        // A name the file system takes: no "/", no zero byte, not "." or "..", at most 200 bytes.
        QString name = QString::fromUtf8(input.ConsumeRandomLengthString(70).c_str());
        name.remove(QLatin1Char('/'));
        name = QStringLiteral("%1-").arg(f) + name;
        while (name.toUtf8().size() > 200)
            name.chop(1);
        const std::string bytes = input.ConsumeRandomLengthString(2000);
        contents << QByteArray(bytes.data(), int(bytes.size()));
        paths << FuzzFile(contents.last(), name);
    }
    const spiflash::FileChoice choice = spiflash::ChooseFiles(paths, index_space);
    FUZZ_CHECK(choice.accepted);
    const spiflash::FlashImage &image = choice.image;
    FUZZ_CHECK(image.data_start == index_space);
    FUZZ_CHECK(image.records.size() == image.lines.size());
    const QByteArray area = image.IndexArea();
    FUZZ_CHECK(area.size() == index_space);
    quint32 address = quint32(index_space);
    QByteArray expected_data;
    int record = 0;
    for (int f = 0; f < paths.size(); ++f) {
        const QByteArray name = QFileInfo(paths[f]).fileName().toUtf8();
        if (name.size() > spiflash::NameMax)
            continue;
        FUZZ_CHECK(record < image.records.size());
        const QByteArray slot = area.mid(record * spiflash::SlotSize, spiflash::SlotSize);
        FUZZ_CHECK(BigEndian(slot, 0) == address);
        FUZZ_CHECK(BigEndian(slot, 4) == quint32(contents[f].size()));
        FUZZ_CHECK(slot.mid(8, name.size()) == name && slot[8 + name.size()] == '\0');
        address += quint32(contents[f].size());
        expected_data += contents[f];
        ++record;
    }
    FUZZ_CHECK(record == image.records.size());
    FUZZ_CHECK(image.data == expected_data);
    for (const QString &path : paths)
        QFile::remove(path);
    return 0;
}
