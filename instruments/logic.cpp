#include "instruments/logic.h"

#include <QPushButton>

LOGIC::LOGIC(QWidget *parent) : PendingPage(QStringLiteral("逻辑笔"), parent)
{
    button1 = addToggle(QStringLiteral("开始"));
}
