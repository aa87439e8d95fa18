#pragma once
// The value field of a watch slot: decimal numbers in standard notation with at most two
// decimals, a minus sign allowed.

#include <QLineEdit>

class MyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget *parent = nullptr);
};
