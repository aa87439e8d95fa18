#include "instruments/logic.h"

LOGIC::LOGIC(QWidget *parent) : PendingPage(QStringLiteral("逻辑笔"), parent) {}
