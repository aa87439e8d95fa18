#pragma once
// Runs the driver installer beside the program on a worker thread and reports how it ended.
// The installer runs in its own folder; the program's working directory is untouched.

#include <QThread>

#include <atomic>

class ResetDrive : public QThread
{
    Q_OBJECT
public:
    // installer_dir: the folder of the installer in the run folder.
    explicit ResetDrive(const QString &installer_dir, QObject *parent = nullptr);

    // The installer for this platform, as program and arguments run in installer_dir.
    static QStringList InstallerCommand();

    // The result of an installer that did its work.
    static const QString Success;
    // What the user is told about a result: the result itself and, after a failure, how to
    // install the driver by hand.
    static QString ResultMessage(const QString &result, const QString &installer_dir);

    // Ends the installer at once (with the password prompt it may wait on); no result follows.
    // Safe to call from the GUI thread at any time.
    void Cancel();

signals:
    // Success, or the reason the installer failed.
    void done(const QString &result);
    void cancelRequested();

protected:
    void run() override;

private:
    QString installer_dir;
    std::atomic<bool> cancelled{false};
};
