#pragma once
// The 功耗监视 page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class QDialog;

class VIsensor : public PendingPage
{
    Q_OBJECT
public:
    explicit VIsensor(QWidget *parent = nullptr);

    // The current-watch window, made once with the page as its parent.
    QDialog *powershow = nullptr;

    // Leaving the page closes the current-watch window.
    void CloseUI() override;
};
