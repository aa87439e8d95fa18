#pragma once
// The check box of a watch slot. It knows its slot number and its value field, and refers to
// the watch list of its dialog to refuse a value that another checked slot already watches.

#include "instruments/currentwatch.h"

#include <QCheckBox>

class MyLineEdit;

class MyCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    MyCheckBox(int number, MyLineEdit *line_edit, const WatchValues &currents, const WatchChecks &checks,
               QWidget *parent = nullptr);

    const int number;
    MyLineEdit *const line_edit;

    // A click with the new checked state: refuses an empty or repeated value, else reports it.
    void setCurrent(bool checked);

signals:
    void signal(int slot, double value, bool checked);

private:
    const WatchValues &currents;
    const WatchChecks &checks;
};
