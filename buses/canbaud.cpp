/*
 * Runs the bit-timing calculator dialog. The clock given at construction, the wanted rate, a
 * sample-point floor and an error ceiling go to bittiming::Search on each Calculate, and its rows
 * fill BitTimingModel. A click stores the row's BS1, BS2 and BRP in the dialog's fields. A double
 * click or OK sends them through signal as a list in that order and closes, while Cancel closes
 * without sending. The table stays disabled until the first calculation, and with a clock of 0 no
 * search runs.
 */
#include "buses/canbaud.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "support/prompts.h"

// The result rows: 15 at first, and from the tenth result on one more per result.
class BitTimingModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<bittiming::Row> found)
    {
        // Resetting the whole model replaces the old results in one step, since the row count can
        // grow or shrink between searches.
        beginResetModel();
        rows = std::move(found);
        endResetModel();
    }
    // Rows past the results are padding and give null, which data shows as an empty cell and
    // choose treats as no choice.
    const bittiming::Row *row(int r) const { return r >= 0 && size_t(r) < rows.size() ? &rows[size_t(r)] : nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Six padding rows always follow the results, with at least 15 rows in all: 9 results give
        // 15 rows, and 10 give 16.
        return parent.isValid() ? 0 : std::max(15, int(rows.size()) + 6);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Alignment is answered before the row check, so padding rows are centred too.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        const bittiming::Row *r = row(index.row());
        if (role != Qt::DisplayRole || !r)
            return {};
        switch (index.column()) {
        case 0:
            return QString::number(r->bs1);
        case 1:
            return QString::number(r->bs2);
        case 2:
            return QString::number(r->brp);
        case 3:
            return QString::asprintf("%.2f", r->sample_point);
        case 4:
            return bittiming::RateText(r->rate);
        default:
            return bittiming::ErrorText(r->error);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const headers[] = {"BS1", "BS2", "BRP", "Sample Point", "Baud Rate", "Error"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromLatin1(headers[section]);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    std::vector<bittiming::Row> rows;
};

CANBAUD::CANBAUD(int clock_khz, QWidget *parent) : QDialog(parent), APB1CLK(clock_khz)
{
    init_ui();
    addEvents();
}

void CANBAUD::init_ui()
{
    setWindowTitle(QStringLiteral("波特率计算器"));
    auto *layout = new QVBoxLayout(this);

    auto *inputs = new QHBoxLayout;
    inputs->addWidget(new QLabel(QStringLiteral("APBCLK:"), this));
    // Integer division shows whole MHz: 42000 kHz reads 42 MHz, and an unknown clock of 0 reads 0
    // MHz.
    clock_label = new QLabel(QString::number(APB1CLK / 1000) + QStringLiteral(" MHz"), this);
    inputs->addWidget(clock_label);
    inputs->addWidget(new QLabel(QStringLiteral("BaudRate:"), this));
    baud_spin = new QSpinBox(this);
    baud_spin->setRange(5, 1000);
    baud_spin->setValue(1000);
    baud_spin->setSuffix(QStringLiteral("Kbps"));
    inputs->addWidget(baud_spin);
    inputs->addWidget(new QLabel(QStringLiteral("SamplePoint:"), this));
    sample_combo = new QComboBox(this);
    // Each entry's index is what Calculate passes back to SampleLimit, so this list's order must
    // match that table.
    for (int i = 0; i < 6; ++i)
        sample_combo->addItem(QStringLiteral(">=%1%").arg(bittiming::SampleLimit(i)));
    inputs->addWidget(sample_combo);
    inputs->addWidget(new QLabel(QStringLiteral("Error:"), this));
    error_combo = new QComboBox(this);
    // As with the sample list, the index chosen here goes straight to ErrorLimit in Calculate.
    for (int j = 0; j < 10; ++j)
        error_combo->addItem(QStringLiteral("<=%1%").arg(bittiming::ErrorLimit(j)));
    inputs->addWidget(error_combo);
    calc_button = new QPushButton(QStringLiteral("计算"), this);
    inputs->addWidget(calc_button);
    layout->addLayout(inputs);

    results = new BitTimingModel(this);
    table = new QTableView(this);
    table->setModel(results);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background-color:skyblue;color:black;}"));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Disabled until Calculate runs, so no padding row can be picked from the empty table.
    table->setEnabled(false);
    layout->addWidget(table);

    layout->addWidget(new QLabel(
        QStringLiteral("采样点设置推荐:波特率大于800K时设置为75%,大于500K时设置为80%,小于等于500K时设置为87.5%"),
        this));
    layout->addWidget(
        new QLabel(QStringLiteral("波特率选择说明:最好选择误差值为0的波特率参数,或者误差尽量小的参数"), this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_button = new QPushButton(QStringLiteral("确定"), this);
    cancel_button = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
}

void CANBAUD::addEvents()
{
    connect(calc_button, &QPushButton::clicked, this, &CANBAUD::Calculate);
    connect(table, &QTableView::clicked, this, &CANBAUD::SignalClick);
    connect(table, &QTableView::doubleClicked, this, &CANBAUD::DoubleClick);
    connect(ok_button, &QPushButton::clicked, this, &CANBAUD::Ensure);
    connect(cancel_button, &QPushButton::clicked, this, &CANBAUD::Cancel);
}

void CANBAUD::Calculate()
{
    // Without a known adapter model there is no clock to search with, so only a notice shows and
    // the table keeps its earlier rows.
    if (APB1CLK == 0) {
        Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"),
                                    QString::fromUtf8(bittiming::UnknownClockText), this);
        return;
    }
    table->setEnabled(true);
    results->setRows(bittiming::Search(APB1CLK, baud_spin->value(),
                                       bittiming::SampleLimit(sample_combo->currentIndex()),
                                       bittiming::ErrorLimit(error_combo->currentIndex())));
}

bool CANBAUD::choose(const QModelIndex &index)
{
    const bittiming::Row *r = results->row(index.row());
    // A padding row gives no result and leaves the earlier choice as it was.
    if (!r)
        return false;
    bs1 = r->bs1;
    bs2 = r->bs2;
    brp = r->brp;
    return true;
}

void CANBAUD::SignalClick(const QModelIndex &index)
{
    // A single click only records the row; nothing is emitted until OK or a double click.
    choose(index);
}

void CANBAUD::DoubleClick(const QModelIndex &index)
{
    if (!choose(index))
        return;
    emit signal({bs1, bs2, brp});
    close();
}

void CANBAUD::Ensure()
{
    // All three still at zero is taken as no row chosen, so OK then closes without sending
    // anything.
    if (bs1 != 0 || bs2 != 0 || brp != 0)
        emit signal({bs1, bs2, brp});
    close();
}

void CANBAUD::Cancel()
{
    // Closes without emitting signal, so the chosen values go nowhere.
    close();
}
