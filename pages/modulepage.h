#pragma once
// What the main window needs of every function page: a status signal, the current link to
// the adapter, a reply handler, and the steps that enable, show and reset the page.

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
    // Show the opened and the closed state; closing the device calls CloseSet, then init_states.
    virtual void OpenSet() {}
    virtual void CloseSet() {}
    // Closes, by the page's own toggles, whatever of it runs on the adapter (the buttons that read
    // "关闭" or "停止"), sending the close commands; no reply is awaited.
    virtual void CloseRunning() {}
    // The connected adapter: its USB identity (device type 1 or 2) and whether it is the first
    // model, which has no UART pin inversion.
    virtual void SetAdapter(int device_type, bool is_tavrik)
    {
        Q_UNUSED(device_type)
        Q_UNUSED(is_tavrik)
    }
    // The navigation list moved to another page: close the windows that stand beside this one.
    virtual void CloseUI() {}
    // Sets the page's settings as the settings file keeps them and keeps every later change
    // there; the main window calls it once, after making the page.
    virtual void RememberSettings() {}

public slots:
    virtual void DealData(const Report &report) = 0;

protected:
    // Sends one command line on the current link; nothing while no adapter is connected.
    void Send(const QByteArray &line)
    {
        if (RcvData *link = rcvClass)
            link->SendData(link->GetSend(line));
    }

signals:
    void signal(const QString &text);
};
