#pragma once
// The 逻辑笔 page. Its controls come later; until then it shows its name.

#include "pages/pendingpage.h"

class LOGIC : public PendingPage
{
    Q_OBJECT
public:
    explicit LOGIC(QWidget *parent = nullptr);
};
