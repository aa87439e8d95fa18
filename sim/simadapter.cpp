#include "sim/simadapter.h"

#include <QList>

#include <array>

namespace {
// Tavrik enumerates with the first ID pair, the later models with the second.
const std::array<SimAdapter::Identity, 3> identities{{
    {SimAdapter::Model::Tavrik, "tavrik", 0x0483, 0x5750, "0.1.1.0"},
    {SimAdapter::Model::Orvel, "orvel", 0x30CC, 0xAE01, "0.1.2.0"},
    {SimAdapter::Model::Tavrik2, "tavrik2", 0x30CC, 0xAE01, "0.1.3.0"},
}};
} // namespace

const SimAdapter::Identity &SimAdapter::identity(Model model)
{
    return identities[size_t(model)];
}

bool SimAdapter::modelByName(const QString &name, Model *model)
{
    for (const Identity &id : identities) {
        if (name.compare(QLatin1String(id.name), Qt::CaseInsensitive) == 0) {
            *model = id.model;
            return true;
        }
    }
    return false;
}

SimAdapter::SimAdapter(Model model, Sink sink) : model(model), sink(std::move(sink)) {}

QByteArray SimAdapter::replyReport(const QByteArray &text, const QByteArray &data)
{
    QByteArray report(65, '\0');
    const QByteArray body = (text + data).left(64);
    report.replace(1, body.size(), body);
    return report;
}

void SimAdapter::handle(const QByteArray &report)
{
    const QByteArray text = report.mid(1);
    const int lineEnd = text.indexOf("\r\n");
    const QByteArray line = lineEnd < 0 ? text : text.left(lineEnd);
    const QByteArray command = line.split(' ').value(0);

    if (command == "?V") {
        replyVersion();
        return;
    }
    // Anything this adapter does not know is answered as the firmware does.
    const char letter = command.size() > 1 ? command[1] : '?';
    reply(QByteArray("!") + letter + " CMD_INVALID \r\n");
}

void SimAdapter::replyVersion()
{
    QByteArray text = "!V BOOT" + QByteArray(identity().boot);
    if (!app_version.isEmpty())
        text += " APP" + app_version.toLatin1();
    text += " PSN" + serial_number.toLatin1() + " \r\n";
    reply(text);
}
