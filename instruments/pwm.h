#pragma once
// The PWM page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class PWM : public PendingPage
{
    Q_OBJECT
public:
    explicit PWM(QWidget *parent = nullptr);
};
