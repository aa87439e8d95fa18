#pragma once
// The SPI page. Its controls come later; until then it shows its name.

#include "app/pendingpage.h"

class SPI : public PendingPage
{
    Q_OBJECT
public:
    explicit SPI(QWidget *parent = nullptr);

    QPushButton *open_button = nullptr;

public slots:
    void OpenSPI() {}
};
