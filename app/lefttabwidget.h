#pragma once
// The navigation list on the left and the stacked function pages beside it.

#include <QWidget>

class QListWidget;
class QStackedWidget;

class LeftTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LeftTabWidget(QWidget *parent = nullptr);

    // Appends a row with its page; the row number is the page's index.
    void addPage(const QString &text, QWidget *page);

    QListWidget *list = nullptr;
    QStackedWidget *stack = nullptr;

signals:
    void currentRowChanged(int row);

private:
    int rowHeight() const;
};
