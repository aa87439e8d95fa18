#pragma once
// The pin assignment pictures of the three adapter models, one tab each.

#include <QDialog>

class QTabWidget;

class PinsShow : public QDialog
{
    Q_OBJECT
public:
    explicit PinsShow(QWidget *parent = nullptr);

    QTabWidget *tabs = nullptr;
};
