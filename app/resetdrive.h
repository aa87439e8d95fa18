#pragma once
// Runs the driver installer beside the program on a worker thread and reports "Succ" when it
// has ended. The installer runs in its own folder; the program's working directory is untouched.

#include <QThread>

class ResetDrive : public QThread
{
    Q_OBJECT
public:
    // installer_dir: the folder of the installer, resolved against the start-up directory.
    explicit ResetDrive(const QString &installer_dir, QObject *parent = nullptr);

    // The installer for this platform, as program and arguments run in installer_dir.
    static QStringList InstallerCommand();

signals:
    void done(const QString &result);

protected:
    void run() override;

private:
    QString installer_dir;
};
