#include "app/about.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>

About::About(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于软件"));
    // A fifth of the primary screen each way; the dialog keeps its default size when there is no
    // primary screen.
    if (const QScreen *screen = QApplication::primaryScreen())
        resize(screen->geometry().width() / 5, screen->geometry().height() / 5);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(2);
    label2 = new QLabel(this);
    label4 = new QLabel(this);
    label6 = new QLabel(this);
    grid->addWidget(new QLabel(QStringLiteral("软件名称:"), this), 0, 0);
    grid->addWidget(label2, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("固件版本:"), this), 1, 0);
    grid->addWidget(label4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("产品序列号:"), this), 2, 0);
    grid->addWidget(label6, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tavrik 开发团队 版权所有"), this), 3, 0, 1, 2, Qt::AlignCenter);
}
