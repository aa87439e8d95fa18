/*
 * Stands in for the program's prompts. Each call is appended to `shown` with its kind and title or
 * text, and the answer comes from a queued script. When a queue is empty, a fixed default answers
 * instead.
 */
#include "promptrecorder.h"

#include <QDialog>

QStringList PromptRecorder::texts() const
{
    QStringList list;
    for (const Shown &s : shown)
        list << s.text;
    return list;
}

void PromptRecorder::message(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *)
{
    shown.append({QStringLiteral("message"), icon, title, text});
}

QMessageBox::StandardButton PromptRecorder::question(const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons, QWidget *)
{
    shown.append({QStringLiteral("question"), QMessageBox::Question, title, text});
    // on_question runs before the answer is taken, so it may still queue one.
    if (on_question)
        on_question(text);
    // With Yes then Cancel queued, the third question gets default_answer.
    return answers.isEmpty() ? default_answer : answers.dequeue();
}

void PromptRecorder::timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int, QWidget *)
{
    shown.append({QStringLiteral("timed"), icon, title, text});
}

QString PromptRecorder::openFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    shown.append({QStringLiteral("open"), QMessageBox::NoIcon, caption, {}});
    // Open and save dialogs share the file_names queue, consumed in call order.
    return file_names.isEmpty() ? QString() : file_names.dequeue();
}

QStringList PromptRecorder::openFileNames(QWidget *, const QString &caption, const QString &, const QString &)
{
    shown.append({QStringLiteral("open"), QMessageBox::NoIcon, caption, {}});
    return file_lists.isEmpty() ? QStringList() : file_lists.dequeue();
}

QString PromptRecorder::saveFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    shown.append({QStringLiteral("save"), QMessageBox::NoIcon, caption, {}});
    return file_names.isEmpty() ? QString() : file_names.dequeue();
}

QString PromptRecorder::saveFileChoice(QWidget *, const QString &caption, const QString &, const QString &filters,
                                       QString *selected_filter)
{
    shown.append({QStringLiteral("save"), QMessageBox::NoIcon, caption, {}});
    if (selected_filter)
        *selected_filter =
            save_filters.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0) : save_filters.dequeue();
    // The filter and the file name come from separate queues.
    return file_names.isEmpty() ? QString() : file_names.dequeue();
}

QColor PromptRecorder::color(const QColor &initial, QWidget *, const QString &title)
{
    shown.append({QStringLiteral("color"), QMessageBox::NoIcon, title, {}});
    // The initial colour comes back unchanged, as if accepted without a change.
    return initial;
}

bool PromptRecorder::openDocument(const QString &path)
{
    shown.append({QStringLiteral("document"), QMessageBox::NoIcon, {}, path});
    return document_opens;
}

int PromptRecorder::exec(QDialog &dialog)
{
    shown.append({QStringLiteral("dialog"), QMessageBox::NoIcon, dialog.windowTitle(), {}});
    // Without on_dialog, every dialog counts as rejected.
    return on_dialog ? on_dialog(dialog) : int(QDialog::Rejected);
}
