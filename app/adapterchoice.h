#pragma once
// The choice of adapter when "打开设备" finds more than one: a row per adapter with its model,
// serial number and path; the one chosen last time is selected when it is among them.

#include "session/adaptersession.h"

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QTableWidget;

class AdapterChoice : public QDialog
{
    Q_OBJECT
public:
    // `preferred`: the key (AdapterSession::AdapterKey) of the adapter to select first.
    AdapterChoice(const QList<FoundAdapter> &adapters, const QString &preferred, QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
    QDialogButtonBox *buttons = nullptr;

    // The adapter of the selected row.
    FoundAdapter chosen() const;

    // What the model column shows: the adapter's product name, or its USB identity without one.
    static QString ModelText(const HidDeviceInfo &info);

private:
    QList<FoundAdapter> adapters;
};
