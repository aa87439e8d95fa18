/*
 * Pairs a fixed-width list with a stacked widget whose page indices match the row numbers. Each
 * row keeps a maker. A page added with a maker starts as a blank placeholder in the stack. page()
 * swaps in the made page at the same index the first time the row is shown or asked for. Selecting
 * a row shows its page and then re-emits the row number.
 */
#include "app/lefttabwidget.h"

#include "support/screenunit.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>

#include <utility>

LeftTabWidget::LeftTabWidget(QWidget *parent) : QWidget(parent)
{
    list = new QListWidget(this);
    stack = new QStackedWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    layout->addWidget(stack);

    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A window too short for every row scrolls the list; the bar widens it instead of
    // narrowing the rows.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The list is one square row wide, plus the scroll bar's width while it can scroll
        // (maximum > 0), so rows never shrink.
        list->setFixedWidth(rowHeight() + (maximum > 0 ? list->verticalScrollBar()->sizeHint().width() : 0));
    });
    list->setFocusPolicy(Qt::NoFocus);
    list->setTextElideMode(Qt::ElideNone);
    list->setWordWrap(true);
    list->setFixedWidth(rowHeight());
    stack->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget { background: white; outline: 0px; }"
                                       "QListWidget::item:selected { background: rgb(170, 170, 170); color: black;"
                                       " border-left: 2px solid rgb(9, 187, 7); }"));
    stack->setStyleSheet(QStringLiteral("QStackedWidget { background: white; }"));

    connect(list, &QListWidget::currentRowChanged, this, &LeftTabWidget::showRow);
}

int LeftTabWidget::rowHeight() const
{
    return ControlWidth();
}

void LeftTabWidget::addPage(const QString &text, QWidget *page)
{
    addRow(text, page, nullptr);
}

void LeftTabWidget::addPage(const QString &text, std::function<QWidget *()> make)
{
    addRow(text, new QWidget(stack), std::move(make));
}

void LeftTabWidget::addRow(const QString &text, QWidget *shown, std::function<QWidget *()> make)
{
    auto *item = new QListWidgetItem(text, list);
    item->setSizeHint(QSize(rowHeight(), rowHeight()));
    item->setTextAlignment(Qt::AlignCenter);
    stack->addWidget(shown);
    makers.append(std::move(make));
    // Only the first row becomes current by itself, which shows its page through showRow and makes
    // it if it has a maker.
    if (list->count() == 1)
        list->setCurrentRow(0);
}

QWidget *LeftTabWidget::page(int row)
{
    if (row < 0 || row >= makers.size())
        return nullptr;
    // Rows without a maker, or whose page is already made, return what the stack holds.
    if (!makers[row])
        return stack->widget(row);
    // The maker is cleared before it runs, so a nested page(row) during make() returns the
    // placeholder instead of making the page twice.
    const std::function<QWidget *()> make = std::exchange(makers[row], nullptr);
    QWidget *place = stack->widget(row);
    QWidget *made = make();
    // Inserting at `row` pushes the placeholder to row+1; removing and deleting it puts every
    // later index back.
    stack->insertWidget(row, made);
    stack->removeWidget(place);
    delete place;
    return made;
}

void LeftTabWidget::showRow(int row)
{
    if (QWidget *shown = page(row))
        stack->setCurrentWidget(shown);
    emit currentRowChanged(row);
}
