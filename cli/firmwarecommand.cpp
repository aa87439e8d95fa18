/*
 * Answers "firmware check" without using the bus. prepare accepts only the two command words, and
 * setAdapter stores the adapter's raw version reply. start parses that reply, finds the model from
 * its boot version, looks up the model's hex file in the run folder's HexFile folder and compares
 * that file's version with the one the adapter runs. The result goes to the console as a text line
 * and as fields, and then ended reports the exit code.
 */
#include "cli/firmwarecommand.h"

#include "cli/console.h"
#include "session/firmware.h"
#include "session/runfolder.h"

#include <QDir>
#include <QJsonObject>

QString FirmwareFolder()
{
    return runfolder::FilePath(QStringLiteral("HexFile"));
}

int FirmwareCommand::prepare(QString *error)
{
    if (args.words.size() != 2) {
        *error = QStringLiteral("'firmware check' takes no file");
        return ExitBadInput;
    }
    return ExitDone;
}

void FirmwareCommand::start(RcvData *)
{
    const VersionReply version = ParseVersionReply(reply);
    const AdapterModel *model = ModelByBoot(version.boot);
    if (!model)
        return emit ended(ExitNoAdapter, QStringLiteral("the adapter's boot version %1 names no known model").arg(version.boot));
    const QString folder = FirmwareFolder();
    const QString file = HexFileOfModel(GetFileName(folder), QLatin1String(model->key));
    if (file.isEmpty())
        return emit ended(ExitBadInput, QStringLiteral("no firmware file for %1 in '%2'").arg(QLatin1String(model->name), folder));
    const QString available = HexFileVersion(file, QLatin1String(model->key));
    // Plain string equality: any difference in the version text counts as an update, not only a
    // newer file.
    const bool current = available == version.app;
    console.result(QStringLiteral("%1 %2: firmware %3, %4 %5")
                       .arg(QLatin1String(model->name), version.psn, version.app, file,
                            current ? QStringLiteral("is the same") : QStringLiteral("offers %1").arg(available)),
                   {{"command", "firmware check"},
                    {"model", QLatin1String(model->name)},
                    {"serial", version.psn},
                    {"firmware", version.app},
                    {"file", QDir(folder).filePath(file)},
                    {"available", available},
                    {"update", !current}});
    emit ended(ExitDone, {});
}
