#pragma once
// The DAC信号发生器 page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class SignalGenerator : public PendingPage
{
    Q_OBJECT
public:
    explicit SignalGenerator(QWidget *parent = nullptr);
};
