/*
 * Routes every user-facing prompt through one process-wide Prompts object: instance() returns an
 * installed replacement when one is set, and otherwise a DialogPrompts built on first use and kept
 * for the program's life. Each DialogPrompts method is a thin, blocking wrapper over the matching
 * Qt dialog or desktop call. Callers therefore see Qt's return values unchanged, such as an empty
 * string or list when a file dialog is cancelled.
 */
#include "support/prompts.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {
// Not owned, and cleared only by install(nullptr), so a replacement must outlive its installation.
Prompts *installed = nullptr;
}

Prompts &Prompts::instance()
{
    static DialogPrompts dialogs;
    return installed ? *installed : dialogs;
}

void Prompts::install(Prompts *prompts)
{
    installed = prompts;
}

void DialogPrompts::message(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton DialogPrompts::question(const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons, QWidget *parent)
{
    return QMessageBox::question(parent, title, text, buttons);
}

void DialogPrompts::timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int milliseconds,
                                 QWidget *parent)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // The box is the timer's context object, so the timer is dropped if the box goes away first; a
    // user who presses Ok sooner just ends exec early.
    QTimer::singleShot(milliseconds, &box, &QMessageBox::accept);
    box.exec();
}

QString DialogPrompts::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList DialogPrompts::openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                         const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString DialogPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString DialogPrompts::saveFileChoice(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filters, QString *selected_filter)
{
    // Overwrite confirmation is turned off, and the filter the user picked comes back through
    // selected_filter.
    return QFileDialog::getSaveFileName(parent, caption, dir, filters, selected_filter,
                                        QFileDialog::DontConfirmOverwrite);
}

QColor DialogPrompts::color(const QColor &initial, QWidget *parent, const QString &title)
{
    return QColorDialog::getColor(initial, parent, title);
}

bool DialogPrompts::openDocument(const QString &path)
{
    // The path is made absolute first, so a relative path is resolved against the current
    // directory before it becomes a file URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

int DialogPrompts::exec(QDialog &dialog)
{
    return dialog.exec();
}
