#pragma once
// "list": every attached adapter with its model, serial number, path and firmware, one result
// each. Each adapter is opened in turn and asked its version.

#include "session/adaptersession.h"

class Console;

class AdapterList : public QObject
{
    Q_OBJECT
public:
    AdapterList(HidBackend *backend, Console &console, QObject *parent = nullptr);
    void start();

signals:
    void finished(int code);

private:
    void next();
    void show(const QString &model, const QString &firmware);

    AdapterSession session;
    Console &console;
    QList<FoundAdapter> found;
    int at = -1;
};
