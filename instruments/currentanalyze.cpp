/*
 * Builds the 能耗分析 dialog and keeps its table of alarm rows. Each watch slot pairs a MyLineEdit
 * with a MyCheckBox that is given the slot index and the dialog's currents and checks arrays. The
 * box's signal reaches setCurrents, which records that slot and emits the whole list.
 * AddCurrentItem writes rows at itemcount and drops the oldest row once WatchRows are filled,
 * while StartWatch zeroes the read-outs and empties the table through ClearTable.
 */
#include "instruments/currentanalyze.h"

#include "instruments/mycheckbox.h"
#include "instruments/mylineedit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

CurrentAnalyze::CurrentAnalyze(QWidget *parent) : QDialog(parent)
{
    init_ui();
}

void CurrentAnalyze::init_ui()
{
    setWindowTitle(QStringLiteral("能耗分析"));
    // The dialog takes a third of the primary screen's width and half its height; without a
    // primary screen it keeps its default size.
    if (const QScreen *screen = QApplication::primaryScreen())
        resize(screen->size().width() / 3, screen->size().height() / 2);
    auto *layout = new QVBoxLayout(this);

    auto *readouts = new QGroupBox(this);
    auto *row = new QHBoxLayout(readouts);
    // field adds a label and a read-only edit to the one read-out row and returns the edit; the
    // stretch after each pair spreads the three across the group.
    auto field = [&](const char *label) {
        row->addWidget(new QLabel(QString::fromUtf8(label), readouts));
        auto *edit = new QLineEdit(readouts);
        edit->setReadOnly(true);
        row->addWidget(edit);
        row->addStretch();
        return edit;
    };
    power_edit = field("当前功率:");
    energy_edit = field("累计耗能:");
    time_edit = field("监视时间:");
    layout->addWidget(readouts);

    auto *watch = new QGroupBox(QStringLiteral("电流监视(uA)"), this);
    auto *watch_layout = new QVBoxLayout(watch);
    auto *slot_grid = new QGridLayout;
    for (int i = 0; i < WatchSlots; ++i) {
        auto *edit = new MyLineEdit(watch);
        // The box gets the slot index, its edit and the dialog's arrays; its signal arrives at
        // setCurrents carrying that index.
        auto *box = new MyCheckBox(i, edit, currents, checks, watch);
        connect(box, &MyCheckBox::signal, this, &CurrentAnalyze::setCurrents);
        line_edits[size_t(i)] = edit;
        check_boxes[size_t(i)] = box;
        auto *pair = new QHBoxLayout;
        pair->addWidget(box);
        pair->addWidget(edit);
        // Slots go in rows of five: slot 7 lands at row 7 / 5 = 1, column 7 % 5 = 2.
        slot_grid->addLayout(pair, i / 5, i % 5);
    }
    watch_layout->addLayout(slot_grid);

    // The table starts with all WatchRows rows empty, so itemcount, not rowCount, tells how many
    // rows hold alarms.
    table = new QTableWidget(WatchRows, 3, watch);
    table->setHorizontalHeaderLabels({QStringLiteral("                     时间                     "),
                                      QStringLiteral("        监视电流值        "), QStringLiteral(" 方向 ")});
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section{background:skyblue;color: black;}"));
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    watch_layout->addWidget(table);
    layout->addWidget(watch, 1);
}

void CurrentAnalyze::setCurrents(int slot, double value, bool checked)
{
    // An unchecked report leaves the slot's last value in currents; only checks marks the slot as
    // off.
    if (checked)
        currents[size_t(slot)] = value;
    checks[size_t(slot)] = checked;
    emit signal(currents, checks);
}

void CurrentAnalyze::AddCurrentItem(double value, const QString &time, const QString &arrow)
{
    // With 100 alarms shown, row 0 is removed and an empty row is added at the end, so itemcount
    // drops to 99, the new alarm fills row 99 and the count returns to 100.
    if (itemcount >= WatchRows) {
        table->removeRow(0);
        table->setRowCount(WatchRows);
        --itemcount;
    }
    const QStringList cells{time, WatchValueText(value), arrow};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(itemcount, c, item);
    }
    table->scrollToItem(table->item(itemcount, 0));
    ++itemcount;
}

void CurrentAnalyze::StartWatch()
{
    for (QLineEdit *edit : {power_edit, energy_edit, time_edit})
        edit->setText(QStringLiteral("0"));
    ClearTable();
}

void CurrentAnalyze::ClearTable()
{
    // clearContents drops the items but keeps the rows; itemcount back at 0 makes the next alarm
    // fill row 0.
    table->clearContents();
    table->setRowCount(WatchRows);
    itemcount = 0;
}
