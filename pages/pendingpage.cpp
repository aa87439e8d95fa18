/*
 * Builds the placeholder page: the title enlarged by six points and bold, a centred notice below
 * it, and a stretch that keeps both at the top.
 */
#include "pages/pendingpage.h"

#include <QLabel>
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
    layout->addStretch(1);
}
