#pragma once
// "can send ID#DATA..." and "can dump": frames on the adapter's CAN bus in the log format of the
// common Linux CAN tools. A send (data frames, as the CAN page sends) waits for the controller's own record of each frame (sent and
// acknowledged by a node, or failed); a dump prints every frame the controller receives until
// Ctrl-C or --count frames.

#include "cli/buscommand.h"
#include "link/transfer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

// A frame as the log lines write it: "123#DEADBEEF", "1F334455#11", "123#R".
struct CanFrame {
    quint32 identifier = 0;
    bool extended = false;
    bool remote = false;
    QByteArray data;
};
// Three hex digits make a standard identifier (up to 7FF), eight an extended one; up to eight
// data bytes in hex pairs, or "R" for a remote frame. Nothing for anything else.
std::optional<CanFrame> ParseCanFrame(const QString &text);
// The bus's open line at a bit-rate preset of the adapter's controller (type 1 or 2), or nothing
// when the controller has no preset of that rate.
std::optional<QByteArray> CanOpenLine(int device_type, int rate);

class CanCommand : public BusCommand
{
    Q_OBJECT
public:
    CanCommand(const CliArguments &args, Console &console, QObject *parent = nullptr);

    ModuleHandle bus() const override { return ModuleHandle{"can"}; }
    // The frames stay with the bus module: no programmer takes the bus.
    ModuleHandle programmer() const override { return ModuleHandle{"can"}; }
    QByteArray openLine() const override;
    QByteArray closeLine() const override;
    void setAdapter(int type, const QByteArray &) override { device_type = type; }

    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override { end(ExitInterrupted); }
    void abandon() override;
    ProgressState progress() const override { return {}; }

    // How long a send waits for the record of its frame.
    static constexpr int RecordLimitMs = 2000;

public slots:
    void DealData(const Report &report) override;

private:
    void sendNext();
    void end(int code, const QString &text = {});

    int device_type = 1;
    int bitrate = 1000;
    QList<CanFrame> frames; // to send
    int sent = 0;
    qint64 count = 0; // frames a dump prints, 0: until Ctrl-C
    qint64 printed = 0;
    RcvData *link = nullptr;
    Transfer transfer{{0, Transfer::Pacing::AllOnAccept, true}};
    QTimer record_limit;
    bool over = false;
};
