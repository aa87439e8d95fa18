/*
 * Connects a link's notice signal to a box titled "提示". The warning severity gets the warning icon
 * and any other severity the information icon; the link is the context object, so the connection
 * ends with it.
 */
#include "pages/linknotices.h"

#include "link/rcvdata.h"
#include "support/prompts.h"

namespace {
QMessageBox::Icon BoxIcon(RcvData::Severity severity)
{
    switch (severity) {
    case RcvData::Warning:
        return QMessageBox::Warning;
    case RcvData::Information:
        break;
    }
    return QMessageBox::Information;
}
} // namespace

void ShowLinkNotices(RcvData &link)
{
    QObject::connect(&link, &RcvData::notice, &link, [](const QString &text, RcvData::Severity severity) {
        Prompts::instance().message(BoxIcon(severity), QStringLiteral("提示"), text);
    });
}
