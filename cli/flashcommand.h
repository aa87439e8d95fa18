#pragma once
// "flash id | read | write | verify | erase" on the SPI flash engine. Every job first reads the
// chip's identification: it tells the chip is there and its size, against which the range is
// checked. A verify reads the range back and compares it here, so a mismatch is told with its
// first address and count; so is a write whose own read-back failed.

#include "cli/buscommand.h"
#include "engines/memory/flashimage.h"
#include "engines/memory/spiflashengine.h"

class FlashCommand : public BusCommand
{
    Q_OBJECT
public:
    FlashCommand(const CliArguments &args, Console &console, QObject *parent = nullptr);

    ModuleHandle bus() const override { return ModuleHandle{"spi"}; }
    ModuleHandle programmer() const override { return ModuleHandle{"spiflash"}; }
    QByteArray openLine() const override;
    QByteArray closeLine() const override;

    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override;
    void abandon() override;
    ProgressState progress() const override;
    qint64 bytes() const override { return data.isEmpty() ? length.value_or(0) : data.size(); }

public slots:
    void DealData(const Report &report) override;

private:
    enum class Stage { Identify, Main, Recheck, Over };

    void onFinished(bool ok);
    void identified();
    void mainDone();
    void mainFailed();
    // Reads the range the job covers back and ends with the result of comparing it.
    void startCompare(Stage next);
    void compared();
    void end(int code, const QString &text = {});
    void started(const QString &refusal);

    SpiFlashEngine engine;
    Stage stage = Stage::Identify;
    bool stopping = false;
    QString last_hint;
    QString last_message;

    qint64 offset = 0;
    std::optional<qint64> length;
    QString path;
    QByteArray data;           // what a write or verify puts or expects at `offset`
    spiflash::FlashImage image; // --image: the files as the flash file image
    bool verify = true;
};
