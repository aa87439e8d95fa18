/*
 * Builds the flash file image from the chosen files: each file's index record and list line, and
 * the image itself. The files are packed back to back after the index space, and the index area
 * gives each record its own 64-byte slot. ChooseFiles checks each path's name, fit and read before
 * adding it, so the records, the data and the lines stay in step.
 */
#include "engines/memory/flashimage.h"

#include "engines/memory/flashplan.h"

#include <QFile>
#include <QFileInfo>

namespace spiflash {

const IndexSpace indexSpaces[2] = {{"1K", 1024}, {"4K", 4096}};

QByteArray IndexRecord(quint32 address, quint32 length, const QString &name)
{
    const QByteArray name_bytes = name.toUtf8();
    if (name_bytes.size() > NameMax)
        return {};
    QByteArray record;
    // The address and then the length, each as four bytes with the high byte first: address 1024
    // gives 00 00 04 00.
    for (quint32 value : {address, length}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            record.append(char(value >> shift));
    }
    return record + name_bytes + '\0';
}

qint64 RoundedKB(qint64 size)
{
    const qint64 whole = size / 1024;
    const qint64 rest = size % 1024;
    // Halves go to the even neighbour: 1536 bytes give 2, 2560 give 2, and 2561 give 3.
    if (rest > 512 || (rest == 512 && (whole & 1)))
        return whole + 1;
    return whole;
}

QString FileListLine(int position, const QString &path, qint64 size)
{
    QString line = QStringLiteral("%1:    %2    size:%3Byte").arg(position).arg(path).arg(size);
    // Sizes under 1024 show bytes only.
    if (size >= 1024)
        line += QStringLiteral("(%1KB)").arg(RoundedKB(size));
    return line;
}

QByteArray FlashImage::IndexArea() const
{
    // The area is data_start bytes of 0xFF, and record i lands at i * 64, so the rest of each slot
    // stays erased.
    QByteArray area(data_start, '\xFF');
    for (int i = 0; i < records.size(); ++i)
        area.replace(i * SlotSize, records[i].size(), records[i]);
    return area;
}

FileChoice ChooseFiles(const QStringList &paths, int index_space)
{
    FileChoice choice;
    // One record per slot, so a 1K index space holds 16 files and a 4K one holds 64.
    const int most = index_space / SlotSize;
    if (paths.size() > most) {
        choice.accepted = false;
        choice.messages << QStringLiteral("最多选择%1个文件").arg(most);
        return choice;
    }
    FlashImage &image = choice.image;
    image.data_start = index_space;
    const QString too_large = QStringLiteral("文件太大,总大小最大为16M");
    for (int p = 0; p < paths.size(); ++p) {
        const QFileInfo info(paths[p]);
        const qint64 size = info.size();
        // Each file's data starts where the accepted ones end, counted from the end of the index
        // space.
        const quint32 address = quint32(image.data_start + image.data.size());
        // The zero-length record is built only to test the name's size.
        if (IndexRecord(address, 0, info.fileName()).isEmpty()) {
            choice.messages << QStringLiteral("%1文件名过长,最大长度为50字节.").arg(info.fileName());
            continue;
        }
        if (qint64(address) + size > AddressSpace) {
            choice.messages << too_large;
            // A file past the address space drops every file accepted so far and ends the choice,
            // yet `accepted` stays true.
            choice.image = FlashImage{index_space, {}, {}, {}};
            return choice;
        }
        QFile file(paths[p]);
        if (!file.open(QIODevice::ReadOnly)) {
            choice.messages << QStringLiteral("%1文件读取失败!").arg(paths[p]);
            continue;
        }
        const QByteArray bytes = file.read(size);
        // A short read is skipped like a failed open. The address does not move, so the next file
        // takes this one's place.
        if (bytes.size() != size) {
            choice.messages << QStringLiteral("%1文件读取失败!").arg(paths[p]);
            continue;
        }
        image.records << IndexRecord(address, quint32(size), info.fileName());
        image.data += bytes;
        // The line keeps the path's position, so skipped paths leave gaps in the numbering.
        image.lines << FileListLine(p, paths[p], size);
    }
    return choice;
}

} // namespace spiflash
