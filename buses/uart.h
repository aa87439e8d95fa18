#pragma once
// The UART page. Its controls come later; until then it shows its name.

#include "app/pendingpage.h"

class UART : public PendingPage
{
    Q_OBJECT
public:
    explicit UART(QWidget *parent = nullptr);

    QPushButton *open_button = nullptr;

    // The first adapter model has no pin inversion on its UART.
    bool is_tavrik = false;
    void SetModel(bool tavrik) { is_tavrik = tavrik; }

public slots:
    void OpenSerial() {}
};
