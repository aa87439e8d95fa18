// A program built from the link library alone, run without any widget library: a link with no
// adapter says on standard error why its write failed, and nothing aborts. Fails when the
// link said something else or nothing.

#include "link/rcvdata.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RcvData link(nullptr);
    QString said;
    QObject::connect(&link, &RcvData::notice, [&said](const QString &text, RcvData::Severity) {
        said = text;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    link.SendData(link.GetSend(QByteArrayLiteral("?V \r\n")));
    return said == QStringLiteral("设备未打开") ? 0 : 1;
}
