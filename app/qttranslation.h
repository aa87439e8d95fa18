#pragma once
// Qt's own Chinese texts (standard buttons, file and colour dialogs), so that they speak the
// interface's language.

#include <QTranslator>

// Loads Qt's Chinese translation into `translator`, from Qt's translations folder or else from
// "translations" in the run folder; false when neither holds it.
bool LoadQtTranslation(QTranslator &translator);
