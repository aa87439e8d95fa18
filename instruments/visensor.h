#pragma once
// The 功耗监视 page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"
#include <QDialog>

class VIsensor : public PendingPage
{
    Q_OBJECT
public:
    explicit VIsensor(QWidget *parent = nullptr);

    QPushButton *right_button1 = nullptr;

    // The current-watch window, made once with the page as its parent.
    QDialog *powershow = nullptr;

public slots:
    void OpenVIsensor() {}
};
