#pragma once
// The bit-timing calculator: lists every BS1 / BS2 / BRP that gives the wanted bit rate on the
// adapter's CAN clock within the chosen error and above the chosen sample point; the row the
// user picks goes back to the CAN page.

#include "buses/bittiming.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class BitTimingModel;

class CANBAUD : public QDialog
{
    Q_OBJECT
public:
    // `clock_khz` is the CAN page's APB1CLK: 42000, 72000, or 0 while the model is unknown.
    explicit CANBAUD(int clock_khz, QWidget *parent = nullptr);

    int APB1CLK;
    int bs1 = 0;
    int bs2 = 0;
    int brp = 0;

    QLabel *clock_label = nullptr;
    QSpinBox *baud_spin = nullptr;
    QComboBox *sample_combo = nullptr;
    QComboBox *error_combo = nullptr;
    QPushButton *calc_button = nullptr;
    QTableView *table = nullptr;
    BitTimingModel *results = nullptr;
    QPushButton *ok_button = nullptr;
    QPushButton *cancel_button = nullptr;

public slots:
    void Calculate();
    void SignalClick(const QModelIndex &index);
    void DoubleClick(const QModelIndex &index);
    void Ensure();
    void Cancel();

signals:
    void signal(const QList<int> &values);

private:
    void init_ui();
    void addEvents();
    bool choose(const QModelIndex &index);
};
