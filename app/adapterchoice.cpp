/*
 * Shows the found adapters in a read-only table where one row at a time can be selected, and hands
 * back the one picked. The constructor fills one row per adapter. It preselects the row whose
 * AdapterKey equals `preferred`, or row 0 otherwise, and accepts on double-click or OK. chosen()
 * then maps the current row back into the copied adapter list.
 */
#include "app/adapterchoice.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

AdapterChoice::AdapterChoice(const QList<FoundAdapter> &adapters, const QString &preferred, QWidget *parent)
    : QDialog(parent), adapters(adapters)
{
    setWindowTitle(QStringLiteral("选择设备"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("发现多个设备,请选择要打开的设备:"), this));

    table = new QTableWidget(adapters.size(), 3, this);
    table->setHorizontalHeaderLabels({QStringLiteral("型号"), QStringLiteral("序列号"), QStringLiteral("路径")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int selected = 0;
    for (int row = 0; row < adapters.size(); ++row) {
        const HidDeviceInfo &info = adapters[row].info;
        const QString serial = info.serial_number.isEmpty() ? QStringLiteral("无") : info.serial_number;
        table->setItem(row, 0, new QTableWidgetItem(ModelText(info)));
        table->setItem(row, 1, new QTableWidgetItem(serial));
        table->setItem(row, 2, new QTableWidgetItem(info.path));
        // When several rows match, the last one wins, since the loop keeps overwriting `selected`.
        if (AdapterSession::AdapterKey(adapters[row]) == preferred)
            selected = row;
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->selectRow(selected);
    layout->addWidget(table);
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Height grows 30 pixels per adapter over a 120 base, so three adapters give a 560 × 210
    // dialog.
    resize(560, 120 + 30 * adapters.size());
}

FoundAdapter AdapterChoice::chosen() const
{
    // Falls back to the first adapter when no row is current (currentRow is -1); with an empty
    // list both lookups give a default-constructed FoundAdapter.
    return adapters.value(table->currentRow(), adapters.value(0));
}

QString AdapterChoice::ModelText(const HidDeviceInfo &info)
{
    if (!info.product.isEmpty())
        return info.product;
    // Without a product name, vendor and product ids become four-digit uppercase hex, e.g. 0x1a2b
    // and 0x3 give "1A2B:0003".
    return QStringLiteral("%1:%2")
        .arg(info.vendor_id, 4, 16, QLatin1Char('0'))
        .arg(info.product_id, 4, 16, QLatin1Char('0'))
        .toUpper();
}
