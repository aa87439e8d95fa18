#pragma once
// "boot i2c|spi|can program|verify|read|erase HEX" on the bootloader engine: the chip is a
// product of the run folder's chip maps (--chip), the HEX file the image whose pages the job
// covers. Every job first brings the target into its loader (the reset the chip map names, the
// supply restored after a power-down) with the start frame. A program erases the image's pages,
// programs and verifies unless --no-verify is given; a read writes what the image's ranges hold
// on the chip to a HEX file.

#include "cli/buscommand.h"
#include "engines/bootloader/bootengine.h"
#include "engines/bootloader/mytarnmap.h"

#include <memory>

class BootCommand : public BusCommand
{
    Q_OBJECT
public:
    BootCommand(const CliArguments &args, Console &console, QObject *parent = nullptr);

    ModuleHandle bus() const override;
    ModuleHandle programmer() const override;
    QByteArray openLine() const override;
    QByteArray closeLine() const override;
    void setAdapter(int type, const QByteArray &) override { device_type = type; }

    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override;
    void abandon() override;
    ProgressState progress() const override;
    qint64 bytes() const override { return total; }

public slots:
    void DealData(const Report &report) override;

private:
    void succeeded(BootOperation operation);
    void failed(BootOperation operation);
    void aborted(const QString &error);
    void run(bool (BootEngine::*operation)());
    void end(int code, const QString &text = {});

    BootBus kind = BootBus::I2C;
    QString operation_name; // program, verify, read, erase
    MyTarnmap chip;
    QString hex_path;
    QString out_path;
    QByteArray bus_address = "38";
    int spi_clock = 0;
    int bitrate = 1000;
    quint32 can_id = 0x123;
    int device_type = 1;
    bool verify = true;

    BootTransport *transport = nullptr;
    BootEngine *engine = nullptr;
    qint64 total = 0;
    int percent = 0;
    bool over = false;
};

// The run folder's chip maps for a bus ("I2C", "SPI", "CAN").
QString ProductsFolder(const QString &bus);
