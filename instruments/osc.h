#pragma once
// The ADC波形显示 page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class OSC : public PendingPage
{
    Q_OBJECT
public:
    explicit OSC(QWidget *parent = nullptr);
};
