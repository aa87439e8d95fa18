#pragma once
// A programmer window opened from a bus page: while it is shown the adapter's replies come to
// it instead of the page. Closing it, by any means, clears its module flag and emits its name,
// after which the page takes its replies back.

#include "link/rcvdata.h"

#include <QDialog>
#include <QPointer>

class BusDialog : public QDialog
{
    Q_OBJECT
public:
    QPointer<RcvData> rcvClass;

public slots:
    virtual void DealData(const Report &report) = 0;

signals:
    void signal(const QString &text);

protected:
    // `flag`: the link module whose flag this window sets while it is in use.
    BusDialog(QWidget *page, ModuleHandle flag);
    void done(int result) override;

    const ModuleHandle flag;
};
