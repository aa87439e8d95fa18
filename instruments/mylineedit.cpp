/*
 * Installs a validator: "-12.5", "-" and "" are accepted, "1.234" and "1e3" are not.
 */
#include "instruments/mylineedit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

MyLineEdit::MyLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*(\\.\\d{0,2})?")), this));
}
