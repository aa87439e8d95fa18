#pragma once
// Stand-ins for the hidapi and libudev C functions the program's USB layer calls, linked into a
// test in place of the libraries and driven by it: adapters on a pretend bus with the reads they
// give and the writes they take, and a udev monitor with the events it delivers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace standin {

struct UsbAdapter {
    QByteArray path;
    quint16 vendor_id = 0x0483;
    quint16 product_id = 0x5750;
    QString serial;
    QString product = QStringLiteral("Tavrik");
};

// The pretend HID bus. Every call is thread-safe: the program's reader thread reads while the
// test plugs, queues reads and looks at writes.
namespace hid {
void reset();
void plug(const UsbAdapter &adapter);
// Off the bus: a read under way on its open handle, and every later one, fails; writes fail
// with ENODEV.
void unplug(const QByteArray &path);
// The next read of the adapter's open handle gives these bytes (the report without its id).
void queueRead(const QByteArray &path, const QByteArray &bytes);
// The adapter's next read fails with this error number, or (`persistent`) every read from now
// on, while it stays listed.
void failReads(const QByteArray &path, int error_number, bool persistent);
// The adapter's writes fail and leave this error number (0: none).
void failWrites(const QByteArray &path, int error_number);
// Called after each write the adapter took, with what was written (report id first).
void onWrite(const std::function<void(const QByteArray &path, const QByteArray &report)> &answer);
QList<QByteArray> written(const QByteArray &path);
// Reads waiting in hid_read_timeout right now.
int readsUnderWay();
// Handles open, enumerations not freed, and whether a handle was closed while a read on it was
// under way (hidapi frees the handle under the reading thread).
int openHandles();
int enumerationsHeld();
bool closedDuringRead();
} // namespace hid

// The pretend udev: one monitor at a time.
namespace udev {
void reset();
// Which step fails: the context, the monitor, or its start.
enum class Failure { None, Context, Monitor, Receiving };
void failAt(Failure failure);
// A device event: delivered when the monitor receives and its filter lets the subsystem through,
// as udev's own filter does.
void event(const char *action, const char *subsystem);
// Objects made and not yet released.
int live();
} // namespace udev

} // namespace standin
