/*
 * Helpers the bus jobs share: a byte comparison for verifies, and whole-file reading and writing
 * that fill `error` with the path and the file's own reason when they fail.
 */
#include "cli/buscommand.h"

#include <QFile>
#include <QSaveFile>

Mismatch Compare(const QByteArray &expected, const QByteArray &actual)
{
    Mismatch m;
    // Only the expected length is walked, so surplus bytes at the end of `actual` never count
    // while missing ones do: expected 11 22 33 against actual 11 00 gives first 1, count 2.
    for (qint64 i = 0; i < expected.size(); ++i) {
        if (i < actual.size() && actual[int(i)] == expected[int(i)])
            continue;
        if (m.first < 0)
            m.first = i;
        ++m.count;
    }
    return m;
}

bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read '%1': %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
