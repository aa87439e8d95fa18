/*
 * Turns a click on a watch slot's box into a signal carrying the slot, its value and the new
 * state, after checking the value against the watch list the box refers to.
 */
#include "instruments/mycheckbox.h"

#include "instruments/mylineedit.h"
#include "support/prompts.h"

MyCheckBox::MyCheckBox(int number, MyLineEdit *line_edit, const WatchValues &currents, const WatchChecks &checks,
                       QWidget *parent)
    : QCheckBox(parent), number(number), line_edit(line_edit), currents(currents), checks(checks)
{
    connect(this, &QCheckBox::clicked, this, &MyCheckBox::setCurrent);
}

void MyCheckBox::setCurrent(bool checked)
{
    const std::optional<double> value = WatchValue(line_edit->text());
    // A field WatchValue cannot read leaves the box unchecked, whichever way it was clicked, and
    // nothing is signalled.
    if (!value) {
        setChecked(false);
        return;
    }
    if (checked) {
        for (int j = 0; j < WatchSlots; ++j) {
            // The slot itself is skipped, so only another checked slot with the same value refuses
            // the check.
            if (j != number && checks[size_t(j)] && currents[size_t(j)] == value) {
                Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"),
                                            QStringLiteral("监视列表中已存在"), this);
                setChecked(false);
                return;
            }
        }
    }
    // The field can be edited only while its box is unchecked.
    line_edit->setEnabled(!checked);
    emit signal(number, *value, checked);
}
