#pragma once
// What every fuzz target shares: a check that aborts with its text (libFuzzer then keeps the
// input), a Qt application for code that needs one, and a file of the input's bytes.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

inline QCoreApplication &FuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A path in a folder of the run's own that holds `bytes`.
inline QString FuzzFile(const QByteArray &bytes, const QString &name = QStringLiteral("input"))
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// A report as the HID layer delivers it: a report id and 64 bytes, zero filled.
inline QByteArray FullReport(const QByteArray &text)
{
    QByteArray report(65, '\0');
    report.replace(1, qMin(text.size(), 64), text.left(64));
    return report;
}
