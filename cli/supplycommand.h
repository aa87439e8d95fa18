#pragma once
// "supply VOLTS": the target supply voltage, set as the supply dialog sets it.

#include "cli/buscommand.h"

class SupplySetting;

class SupplyCommand : public BusCommand
{
    Q_OBJECT
public:
    using BusCommand::BusCommand;

    bool needsBus() const override { return false; }
    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override;
    void abandon() override;
    ProgressState progress() const override { return {}; }

public slots:
    void DealData(const Report &) override {}

private:
    void end(int code, const QString &text = {});

    QString volts;
    RcvData *link = nullptr;
    SupplySetting *setting = nullptr;
    bool over = false;
};
