#pragma once
// Everything the program puts in front of the user outside its windows goes through here:
// message boxes, questions, file dialogs, the colour chooser, self-closing notices, and
// documents opened in the system's viewer. Tests install a recorder instead of the dialogs.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class Prompts
{
public:
    virtual ~Prompts() = default;

    // The service in use; the Qt dialogs unless a replacement has been installed.
    static Prompts &instance();
    // Installs a replacement (not owned); nullptr restores the Qt dialogs.
    static void install(Prompts *prompts);

    virtual void message(QMessageBox::Icon icon, const QString &title, const QString &text,
                         QWidget *parent = nullptr) = 0;
    virtual QMessageBox::StandardButton question(const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons, QWidget *parent = nullptr) = 0;
    // A notice that closes by itself after the given time.
    virtual void timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int milliseconds,
                              QWidget *parent = nullptr) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // Several existing files; none when cancelled.
    virtual QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // A save dialog that names the filter chosen (the caller adds the suffix) and asks nothing
    // about an existing file (the caller asks once the name is final).
    virtual QString saveFileChoice(QWidget *parent, const QString &caption, const QString &dir, const QString &filters,
                                   QString *selected_filter) = 0;
    virtual QColor color(const QColor &initial, QWidget *parent, const QString &title) = 0;
    // Opens a file with the system's default application; false when that fails.
    virtual bool openDocument(const QString &path) = 0;
    // Shows one of the program's own dialogs modally and returns its result.
    virtual int exec(QDialog &dialog) = 0;
};

// The production service: real Qt dialogs.
class DialogPrompts : public Prompts
{
public:
    void message(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent) override;
    QMessageBox::StandardButton question(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons, QWidget *parent) override;
    void timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int milliseconds,
                      QWidget *parent) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileChoice(QWidget *parent, const QString &caption, const QString &dir, const QString &filters,
                           QString *selected_filter) override;
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override;
    bool openDocument(const QString &path) override;
    int exec(QDialog &dialog) override;
};
