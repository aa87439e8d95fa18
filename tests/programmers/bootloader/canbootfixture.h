#pragma once
// The CAN chip maps the program ships, in a run folder of a test's own, and the records the
// adapter reports on the CAN bus.

#include "scenario.h"

#include <QDir>
#include <QFile>

// Copies the build's products/CAN into the work folder.
inline void CopyCanProducts(const Workdir &dir)
{
    QDir(dir.path()).mkpath(QStringLiteral("products/CAN"));
    const QDir source(QStringLiteral(TAVRIK_RUN_DIR "/products/CAN"));
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), dir.filePath(QStringLiteral("products/CAN/") + name));
}

// A 19-byte record as the adapter reports it: direction (0 sent, 1 received), data, result.
inline QByteArray CanRecord(int direction, const QByteArray &data, int result = 0)
{
    QByteArray r(19, '\0');
    r[0] = char(direction);
    r[3] = 0x24;
    r[7] = char(data.size());
    r.replace(8, data.size(), data);
    r[16] = char(result);
    return r;
}
