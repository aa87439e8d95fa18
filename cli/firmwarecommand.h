#pragma once
// "firmware check": the adapter's running firmware against the firmware file for its model in
// the HexFile folder beside the program (or installed beside its bin folder).

#include "cli/buscommand.h"

class FirmwareCommand : public BusCommand
{
    Q_OBJECT
public:
    using BusCommand::BusCommand;

    bool needsBus() const override { return false; }
    void setAdapter(int, const QByteArray &version) override { reply = version; }
    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override { emit ended(ExitInterrupted, {}); }
    void abandon() override {}
    ProgressState progress() const override { return {}; }

public slots:
    void DealData(const Report &) override {}

private:
    QByteArray reply;
};

// The run folder's HexFile folder.
QString FirmwareFolder();
