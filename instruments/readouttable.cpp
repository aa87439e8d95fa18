#include "instruments/readouttable.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

ReadoutTable::ReadoutTable(const QStringList &columns, std::function<QList<QStringList>()> rows, QWidget *parent)
    : QTableWidget(0, columns.size(), parent), columns(columns), rows(std::move(rows))
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();

    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(RefreshInterval);
    connect(timer, &QTimer::timeout, this, &ReadoutTable::refresh);

    button = new QPushButton(QStringLiteral("自动测量"), parent);
    connect(button, &QPushButton::clicked, this, &ReadoutTable::toggle);
}

void ReadoutTable::schedule()
{
    // A hidden table refreshes when it is shown.
    if (isVisible() && !timer->isActive())
        timer->start();
}

void ReadoutTable::toggle()
{
    const bool show = isHidden();
    // The header texts are given when the table is first shown: a header measures its texts in
    // bold, and the bold CJK face (some 3 MB) need not be loaded for a table never shown.
    if (show && !horizontalHeaderItem(0))
        setHorizontalHeaderLabels(columns);
    button->setText(show ? QStringLiteral("隐藏测量") : QStringLiteral("自动测量"));
    setVisible(show);
    if (!show)
        timer->stop();
}

QList<QStringList> ReadoutTable::texts() const
{
    QList<QStringList> all;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c)
            cells << (item(r, c) ? item(r, c)->text() : QString());
        all << cells;
    }
    return all;
}

void ReadoutTable::showEvent(QShowEvent *event)
{
    QTableWidget::showEvent(event);
    refresh();
}

void ReadoutTable::refresh()
{
    timer->stop();
    if (!isVisible())
        return;
    const QList<QStringList> all = rows();
    setRowCount(all.size());
    for (int r = 0; r < all.size(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            const QString text = all[r].value(c);
            if (QTableWidgetItem *cell = item(r, c))
                cell->setText(text);
            else
                setItem(r, c, new QTableWidgetItem(text));
        }
    }
    // As high as its rows, no more.
    int height = horizontalHeader()->height() + 2 * frameWidth();
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    setFixedHeight(height);
}
