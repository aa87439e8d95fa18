#pragma once
// The navigation list on the left and the stacked function pages beside it. A page may be made
// only when it is first shown or asked for: until then an empty widget holds its place.

#include <QVector>
#include <QWidget>

#include <functional>

class QListWidget;
class QStackedWidget;

class LeftTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LeftTabWidget(QWidget *parent = nullptr);

    // Appends a row with its page; the row number is the page's index.
    void addPage(const QString &text, QWidget *page);
    // Appends a row whose page `make` makes when the row is first shown or its page asked for.
    void addPage(const QString &text, std::function<QWidget *()> make);
    // The page of that row, made now when it was not yet.
    QWidget *page(int row);

    QListWidget *list = nullptr;
    QStackedWidget *stack = nullptr;

signals:
    void currentRowChanged(int row);

private:
    int rowHeight() const;
    // A row showing `shown` until `make`, when given, makes its page.
    void addRow(const QString &text, QWidget *shown, std::function<QWidget *()> make);
    void showRow(int row);
    QVector<std::function<QWidget *()>> makers; // per row; empty once its page is made
};
