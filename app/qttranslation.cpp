/*
 * Tries Qt's own translations folder first, and the run folder's "translations" only when that
 * load fails.
 */
#include "app/qttranslation.h"

#include "session/runfolder.h"

#include <QLibraryInfo>

bool LoadQtTranslation(QTranslator &translator)
{
    const QString name = QStringLiteral("qtbase_zh_CN");
    return translator.load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath)) ||
           translator.load(name, runfolder::FilePath(QStringLiteral("translations")));
}
