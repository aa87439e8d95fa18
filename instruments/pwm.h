#pragma once
// The PWM page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class PWM : public PendingPage
{
    Q_OBJECT
public:
    explicit PWM(QWidget *parent = nullptr);

    QPushButton *channel0_button = nullptr;
    QPushButton *channel1_button = nullptr;
    QPushButton *channel2_button = nullptr;

public slots:
    void OpenChannel0() {}
    void OpenChannel1() {}
    void OpenChannel2() {}
};
