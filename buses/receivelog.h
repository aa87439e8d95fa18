#pragma once
// The terminal pages' receive log: every received block appended to a file as it is shown, each
// behind its time stamp, and flushed at once so that a crash loses nothing already received.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

namespace receivelog {

// What the stamp of a log line counts.
enum class Clock {
    Relative,  // seconds since the log was started: "[12.345678]"
    WallClock, // the computer's clock: "[2026.03.01-09:05:07.123]"
};

QString Stamp(Clock clock, qint64 elapsed_us, const QDateTime &now);
// One line of the log: the stamp, a blank, the block as shown, a line end.
QByteArray Line(const QString &stamp, const QString &shown);
// Writes `text` (UTF-8) to `path` under a temporary name and renames it; the reason when that
// fails, else an empty text.
QString SaveText(const QString &path, const QString &text);

} // namespace receivelog

class ReceiveLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `path` for appending and starts counting the relative stamps; the reason when the
    // file cannot be opened, else an empty text.
    QString start(const QString &path, receivelog::Clock clock);
    void stop();
    bool active() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }

    // Appends one block with its stamp and flushes it. A failed write stops the log and is
    // reported by failed().
    void append(const QString &shown);

signals:
    void failed(const QString &reason);

private:
    QFile file;
    QElapsedTimer since_start;
    receivelog::Clock clock = receivelog::Clock::Relative;
};
