/*
 * Scripts the answer to the adapter choice dialog. The choice is made by mouse clicks on the real
 * widgets, after recording the offered serial numbers and the preselected row.
 */
#include "adapterchoosing.h"

#include "app/adapterchoice.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

void AdapterChoosing::answer(PromptRecorder &prompts, int row, bool cancel)
{
    prompts.on_dialog = [this, row, cancel](QDialog &dialog) {
        auto *choice = qobject_cast<AdapterChoice *>(&dialog);
        // Other dialogs are rejected without being counted.
        if (!choice)
            return int(QDialog::Rejected);
        ++shown;
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        QTableWidget *table = choice->table;
        serials.clear();
        for (int r = 0; r < table->rowCount(); ++r)
            serials << table->item(r, 1)->text();
        // With no selection, value(0) yields an invalid index whose row is -1.
        preselected = table->selectionModel()->selectedRows().value(0).row();
        if (row >= 0) {
            const QRect cell = table->visualItemRect(table->item(row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        }
        const auto button = cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok;
        QTest::mouseClick(choice->buttons->button(button), Qt::LeftButton);
        // The result is whatever the button click set on the dialog.
        return dialog.result();
    };
}
