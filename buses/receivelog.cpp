/*
 * Formats and writes receive log lines. Stamp gives a relative or wall-clock stamp, and Line joins
 * it to the shown block. ReceiveLog keeps a file open for appending, and each append writes and
 * flushes one line; a failed write closes the file and emits failed. SaveText writes a whole text
 * through QSaveFile.
 */
#include "buses/receivelog.h"

#include <QSaveFile>

namespace receivelog {

QString Stamp(Clock clock, qint64 elapsed_us, const QDateTime &now)
{
    if (clock == Clock::WallClock)
        return QLatin1Char('[') + now.toString(QStringLiteral("yyyy.MM.dd-HH:mm:ss.zzz")) + QLatin1Char(']');
    // Example: elapsed_us 5000042 gives "[5.000042]"; the microseconds are zero-padded to six
    // digits.
    return QStringLiteral("[%1.%2]")
        .arg(elapsed_us / 1000000)
        .arg(elapsed_us % 1000000, 6, 10, QLatin1Char('0'));
}

QByteArray Line(const QString &stamp, const QString &shown)
{
    return (stamp + QLatin1Char(' ') + shown).toUtf8() + '\n';
}

QString SaveText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed commit returns the reason; an uncommitted QSaveFile discards its
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace receivelog

QString ReceiveLog::start(const QString &path, receivelog::Clock stamp_clock)
{
    // Any previous log is closed first; appending keeps what the file already holds.
    stop();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    clock = stamp_clock;
    since_start.start();
    return {};
}

void ReceiveLog::stop()
{
    if (file.isOpen())
        file.close();
}

void ReceiveLog::append(const QString &shown)
{
    if (!file.isOpen())
        return;
    const QByteArray line =
        receivelog::Line(receivelog::Stamp(clock, since_start.nsecsElapsed() / 1000, QDateTime::currentDateTime()), shown);
    if (file.write(line) != line.size() || !file.flush()) {
        const QString reason = file.errorString();
        stop();
        emit failed(reason);
    }
}
