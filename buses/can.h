#pragma once
// The CAN page. Its controls come later; until then it shows its name.

#include "app/pendingpage.h"

class CAN : public PendingPage
{
    Q_OBJECT
public:
    explicit CAN(QWidget *parent = nullptr);

    QPushButton *open_button = nullptr;

    // Clock of the adapter's CAN controller in kHz, 0 until the model is known.
    int APB1CLK = 0;

public slots:
    void OpenCAN() {}
};
