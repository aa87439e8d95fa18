#pragma once
// The run folder: where the program finds what it ships beside itself (Images, HexFile,
// products, driver, the manual and the release note), whatever the working directory.

#include <QString>

namespace runfolder {

// The run folder of an executable in `exe_dir`: that folder when it holds "Images" (a build or
// an unpacked copy), else the installed data folder `<prefix>/share/tavrik` beside the
// `<prefix>/bin` that holds the executable, else `exe_dir` itself.
QString Locate(const QString &exe_dir);

// The run folder in use; the working directory until Set is called.
QString Path();
void Set(const QString &folder);
// A file or folder of the run folder.
QString FilePath(const QString &name);

// Where the program writes (the settings file, "logging"): the run folder when it is writable,
// else the user's data folder, as for an installed program whose run folder is read-only.
QString WritableFolder();
// "logging" in the writable folder, created when missing.
QString LoggingFolder();

} // namespace runfolder
