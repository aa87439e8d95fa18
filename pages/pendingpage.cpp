#include "pages/pendingpage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PendingPage::PendingPage(const QString &title, QWidget *parent) : ModulePage(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("此功能页面正在开发中。"), this), 0, Qt::AlignHCenter);
    buttons = new QWidget(this);
    new QHBoxLayout(buttons);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QPushButton *PendingPage::addToggle(const QString &idleText)
{
    auto *button = new QPushButton(idleText, buttons);
    button->setEnabled(false);
    buttons->layout()->addWidget(button);
    return button;
}
