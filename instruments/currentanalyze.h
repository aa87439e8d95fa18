#pragma once
// The 能耗分析 window of the power monitor: present power, accumulated energy and monitoring
// time, ten watch slots of current values in µA, and the table of the newest 100 alarms.

#include "instruments/currentwatch.h"

#include <QDialog>

#include <array>

class MyCheckBox;
class MyLineEdit;
class QLineEdit;
class QTableWidget;

class CurrentAnalyze : public QDialog
{
    Q_OBJECT
public:
    explicit CurrentAnalyze(QWidget *parent = nullptr);

    WatchValues currents{};
    WatchChecks checks{};
    int itemcount = 0;

    QLineEdit *power_edit = nullptr;  // after "当前功率:"
    QLineEdit *energy_edit = nullptr; // after "累计耗能:"
    QLineEdit *time_edit = nullptr;   // after "监视时间:"
    std::array<MyCheckBox *, WatchSlots> check_boxes{};
    std::array<MyLineEdit *, WatchSlots> line_edits{};
    QTableWidget *table = nullptr;

    // A slot's report [slot, value, checked]: takes it into the list and passes the list on.
    void setCurrents(int slot, double value, bool checked);
    // One alarm row; the oldest goes when 100 are filled.
    void AddCurrentItem(double value, const QString &time, const QString &arrow);
    // A confirmed start of the power monitor: the read-outs show "0", the table is emptied.
    void StartWatch();

signals:
    void signal(const WatchValues &currents, const WatchChecks &checks);

private:
    void init_ui();
    void ClearTable();
};
