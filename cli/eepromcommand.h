#pragma once
// "eeprom read | write | verify" on the EEPROM jobs. The chip is a part of the table (--chip) or
// described by its size and page (--size, --page); the bus is opened on the chip's bus address.
// A verify, and a write whose read-back differed, compare here to tell the first differing
// address and the count.

#include "cli/buscommand.h"
#include "engines/memory/eepromjob.h"

class EepromCommand : public BusCommand
{
    Q_OBJECT
public:
    EepromCommand(const CliArguments &args, Console &console, QObject *parent = nullptr);

    ModuleHandle bus() const override { return ModuleHandle{"i2c"}; }
    ModuleHandle programmer() const override { return ModuleHandle{"i2ceeprom"}; }
    QByteArray openLine() const override;
    QByteArray closeLine() const override;

    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override;
    void abandon() override;
    ProgressState progress() const override;
    qint64 bytes() const override { return count; }

public slots:
    void DealData(const Report &report) override;

private:
    void readEnded(bool ok, const QString &message);
    void writeEnded(bool ok, const QString &message);
    void startRead(int count);
    void end(int code, const QString &text = {});

    EepromReadJob read_job;
    EepromWriteJob write_job;
    eeprom::Chip chip;
    QByteArray bus_address = "50";
    int address = 0;
    int count = 0;
    QString path;
    QByteArray data;
    RcvData *link = nullptr;
    bool over = false;
    qint64 started_ms = 0;
};

// The chip for --size and --page: one address byte and block bits up to 2 KiB, two above.
// Nothing when the size is not a power of two from 128 to 65536 bytes or the page does not divide it.
std::optional<eeprom::Chip> DescribedChip(int size, int page);
