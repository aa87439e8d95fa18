#pragma once
// The compact table of automatic readouts under a stream page's plot, with the button that
// shows and hides it ("自动测量" / "隐藏测量"). The page says when its data or its view changed;
// the table then asks for its rows at most RefreshInterval later, and never while hidden.

#include <QStringList>
#include <QTableWidget>

#include <functional>

class QPushButton;
class QTimer;

class ReadoutTable : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 250; // ms: at most four refreshes a second

    // `columns`: the header texts; `rows` gives the rows, each as many cells as columns.
    ReadoutTable(const QStringList &columns, std::function<QList<QStringList>()> rows, QWidget *parent);

    QPushButton *button = nullptr; // "自动测量" / "隐藏测量", for the page's operation row

    // The data or the view changed: a refresh is due.
    void schedule();
    // Shows or hides the table, as the button does.
    void toggle();
    // The cell texts now on screen, row by row.
    QList<QStringList> texts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    const QStringList columns;
    std::function<QList<QStringList>()> rows;
    QTimer *timer;
};
