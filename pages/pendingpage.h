#pragma once
// A function page whose controls are not built yet: it shows its name and a notice, holds the
// buttons the main window looks at when it shuts modules down, and ignores every report.

#include "pages/modulepage.h"

class QPushButton;

class PendingPage : public ModulePage
{
    Q_OBJECT
public:
    explicit PendingPage(const QString &title, QWidget *parent = nullptr);

    void start_init() override {}
    void init_states() override {}

    // An open/close button showing the page's idle text; it is never enabled here.
    QPushButton *addToggle(const QString &idleText);

public slots:
    void DealData(const Report &) override {}

private:
    QWidget *buttons;
};
