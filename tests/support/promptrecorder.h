#pragma once
// Stands in for every dialog while a test runs: logs what would have been shown and answers
// questions and file dialogs from a script, so no test ever waits on a modal box.

#include "support/prompts.h"

#include <QList>

#include <functional>
#include <QQueue>
#include <QStringList>

class PromptRecorder : public Prompts
{
public:
    struct Shown {
        QString kind; // "message", "question", "timed", "open", "save", "color", "document", "dialog"
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
    };

    PromptRecorder() { Prompts::install(this); }
    ~PromptRecorder() override { Prompts::install(nullptr); }

    QList<Shown> shown;
    // Answers given in turn; when empty, questions are answered with default_answer.
    QQueue<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton default_answer = QMessageBox::No;
    QQueue<QString> file_names;
    // The filters chosen in save dialogs that name theirs, in turn; when empty, the first offered.
    QQueue<QString> save_filters;
    bool document_opens = true;
    // Runs while a dialog of the program would be shown; its return value is the result.
    std::function<int(QDialog &)> on_dialog;
    // Runs while a question is up, before it is answered (what happens meanwhile: a cable pulled).
    std::function<void(const QString &text)> on_question;
    // Answers of the several-files dialog, in turn; when empty, it is cancelled.
    QQueue<QStringList> file_lists;

    QStringList texts() const;
    void clear() { shown.clear(); }

    void message(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *) override;
    QMessageBox::StandardButton question(const QString &title, const QString &text, QMessageBox::StandardButtons,
                                         QWidget *) override;
    void timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int, QWidget *) override;
    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
    QStringList openFileNames(QWidget *, const QString &caption, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
    QString saveFileChoice(QWidget *, const QString &caption, const QString &, const QString &filters,
                           QString *selected_filter) override;
    QColor color(const QColor &initial, QWidget *, const QString &title) override;
    bool openDocument(const QString &path) override;
    int exec(QDialog &dialog) override;
};
