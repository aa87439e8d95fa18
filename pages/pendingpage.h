#pragma once
// A function page whose controls are not built yet: it shows its name and a notice, runs
// nothing on the adapter and ignores every report.

#include "pages/modulepage.h"

class PendingPage : public ModulePage
{
    Q_OBJECT
public:
    explicit PendingPage(const QString &title, QWidget *parent = nullptr);

    void start_init() override {}
    void init_states() override {}

public slots:
    void DealData(const Report &) override {}
};
