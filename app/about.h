#pragma once
// The about dialog: program title, firmware version and serial number of the adapter.

#include <QDialog>

class QLabel;

class About : public QDialog
{
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);

    QLabel *label2 = nullptr; // program title
    QLabel *label4 = nullptr; // firmware version
    QLabel *label6 = nullptr; // serial number
};
