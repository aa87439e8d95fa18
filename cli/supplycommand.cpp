/*
 * Checks one voltage word, hands it to a SupplySetting over the opened link, and ends when the
 * setting reports finished. It ends with the set voltage as the result when the link's
 * supply_voltage text matches it, otherwise as a refusal. end() is guarded by `over`, so only the
 * first of finish, refusal or interrupt emits ended(). abandon() sets `over` without emitting
 * anything.
 */
#include "cli/supplycommand.h"

#include "cli/console.h"
#include "session/supplysetting.h"

#include <QJsonObject>

int SupplyCommand::prepare(QString *error)
{
    volts = args.action();
    bool ok = false;
    const double value = volts.toDouble(&ok);
    // The words must be the command and one voltage: "supply 3.3" passes, while "supply 0.5",
    // "supply x" or a third word fails.
    if (args.words.size() != 2 || !ok || value < 1.0 || value > 5.0) {
        *error = QStringLiteral("'supply' needs one voltage from 1.0 to 5.0");
        return ExitBadInput;
    }
    return ExitDone;
}

void SupplyCommand::start(RcvData *opened)
{
    link = opened;
    setting = new SupplySetting(link, this);
    connect(setting, &SupplySetting::status, this, [this](const QString &text) { console.detail(text); });
    connect(setting, &SupplySetting::finished, this, [this] {
        // The typed voltage is put through VoltageText so that it is compared with the link's text
        // in the same form.
        const QString set = VoltageText(volts.toDouble());
        // A time-out is told by the link right after this: it ends the job as a time-out first.
        if (QString::fromLatin1(link->supply_voltage) != set) {
            QMetaObject::invokeMethod(
                this,
                [this] { end(ExitChipRefused, QStringLiteral("the adapter did not take the supply voltage %1 V").arg(volts)); },
                Qt::QueuedConnection);
            return;
        }
        console.result(QStringLiteral("supply %1 V").arg(set), {{"command", "supply"}, {"volts", set.toDouble()}});
        end(ExitDone);
    });
    setting->Send(volts);
}

void SupplyCommand::interrupt()
{
    if (setting)
        setting->StopWaiting();
    end(ExitInterrupted);
}

void SupplyCommand::abandon()
{
    over = true;
    if (setting)
        setting->StopWaiting();
}

void SupplyCommand::end(int code, const QString &text)
{
    if (over)
        return;
    over = true;
    emit ended(code, text);
}
