#pragma once
// What the main window needs of every function page: a status signal, the current link to
// the adapter, a reply handler, and the steps that enable and reset the page.

#include "link/rcvdata.h"

#include <QPointer>
#include <QWidget>

class ModulePage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The link of the current connection; set by the main window when the adapter is ready.
    QPointer<RcvData> rcvClass;

    // Enables the page once the adapter is connected.
    virtual void start_init() = 0;
    // Returns the page to its unconnected state.
    virtual void init_states() = 0;

public slots:
    virtual void DealData(const Report &report) = 0;

signals:
    void signal(const QString &text);
};
