#pragma once
// The I2C page. Its controls come later; until then it shows its name.

#include "app/pendingpage.h"

class I2C : public PendingPage
{
    Q_OBJECT
public:
    explicit I2C(QWidget *parent = nullptr);

    QPushButton *open_button = nullptr;

public slots:
    void OpenI2C() {}
};
