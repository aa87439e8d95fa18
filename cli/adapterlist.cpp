/*
 * Lists the adapters one at a time. start collects them, and next releases the previous one, opens
 * the next and asks its version. The answer, the link's time-out or a failed open each produce one
 * result line through show. show then queues next, so only one adapter is open at a time. The list
 * ends with ExitDone after the last adapter, or with ExitNoAdapter when none is found.
 */
#include "cli/adapterlist.h"

#include "cli/clioptions.h"
#include "cli/console.h"
#include "session/firmware.h"

#include <QJsonObject>

AdapterList::AdapterList(HidBackend *backend, Console &console, QObject *parent)
    : QObject(parent), session(backend), console(console)
{
    connect(&session, &AdapterSession::versionReceived, this, [this](const QByteArray &text) {
        const VersionReply reply = ParseVersionReply(text);
        // The model is found from the boot loader version. When the application version is empty,
        // the adapter runs only its loader, and the loader version is shown in its place.
        const AdapterModel *model = ModelByBoot(reply.boot);
        show(model ? QString::fromLatin1(model->name) : QStringLiteral("unknown"),
             reply.app.isEmpty() ? QStringLiteral("loader %1").arg(reply.boot) : reply.app);
    });
    connect(&session, &AdapterSession::linkTimedOut, this, [this] { show(QStringLiteral("?"), QStringLiteral("no answer")); });
}

void AdapterList::start()
{
    found = session.FindAdapters();
    if (found.isEmpty()) {
        console.error(QStringLiteral("no adapter found"));
        emit finished(ExitNoAdapter);
        return;
    }
    next();
}

void AdapterList::next()
{
    session.ReleaseDevice();
    // at starts at -1, so the first call opens index 0. With two adapters, at goes 0, 1, then 2,
    // which ends the list.
    if (++at >= found.size()) {
        emit finished(ExitDone);
        return;
    }
    QString error;
    if (!session.OpenAdapter(found[at], &error))
        return show(QStringLiteral("?"), error);
    session.Send_V_Command();
}

void AdapterList::show(const QString &model, const QString &firmware)
{
    const HidDeviceInfo &info = found[at].info;
    console.result(QStringLiteral("%1\t%2\t%3\t%4").arg(model, info.serial_number, info.path, firmware),
                   {{"model", model}, {"serial", info.serial_number}, {"path", info.path}, {"firmware", firmware}});
    // The next adapter once the session has left the signal that brought this answer.
    QMetaObject::invokeMethod(this, &AdapterList::next, Qt::QueuedConnection);
}
