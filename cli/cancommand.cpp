/*
 * Parses CAN frames from their log form, picks the bus's open line from the controller's bit-rate
 * presets, and runs the send and dump jobs. prepare() checks the bit rate against both controller
 * types and collects the frames from the command line. start() sends the first frame, and
 * DealData() advances one controller record at a time, each send guarded by a single-shot timer
 * that ends the job when no record arrives. Every ending passes through end(), which stops the
 * timer and the transfer and emits ended() at most once.
 */
#include "cli/cancommand.h"

#include "cli/console.h"
#include "engines/buses/canexport.h"
#include "engines/buses/canprotocol.h"
#include "link/protocol.h"
#include "link/rcvdata.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>

using namespace canprotocol;

std::optional<CanFrame> ParseCanFrame(const QString &text)
{
    // Three or eight hex digits, a '#', then 'R' or zero to eight hex pairs; '123#' therefore
    // matches with empty data, which prepare() refuses afterwards.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{3}|[0-9A-Fa-f]{8})#(R|([0-9A-Fa-f]{2}){0,8})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    CanFrame frame;
    frame.identifier = m.captured(1).toUInt(nullptr, 16);
    frame.extended = m.captured(1).size() == 8;
    // Three digits can still exceed the standard range ('FFF' gives 4095 > 0x7FF), so the range is
    // checked after the match.
    if ((!frame.extended && frame.identifier > 0x7FF) || frame.identifier > 0x1FFFFFFF)
        return std::nullopt;
    frame.remote = m.captured(2) == QLatin1String("R");
    if (!frame.remote)
        frame.data = QByteArray::fromHex(m.captured(2).toLatin1());
    return frame;
}

std::optional<QByteArray> CanOpenLine(int device_type, int rate)
{
    // A type 2 controller has its own preset table; the first preset whose rate equals the
    // requested one supplies the bit timing, opened in the first of canModes.
    for (const CanPreset &preset : device_type == 2 ? baudlistsum2 : baudlistsum1) {
        if (preset.rate == rate) {
            BitTiming timing;
            timing.bs1 = preset.bs1;
            timing.bs2 = preset.bs2;
            timing.brp = preset.brp;
            return OpenLine(canModes[0], timing);
        }
    }
    return std::nullopt;
}

CanCommand::CanCommand(const CliArguments &args, Console &console, QObject *parent) : BusCommand(args, console, parent)
{
    record_limit.setSingleShot(true);
    record_limit.setInterval(RecordLimitMs);
    connect(&record_limit, &QTimer::timeout, this, [this] {
        end(ExitTimedOut, QStringLiteral("time-out: the adapter did not report frame %1 as sent").arg(sent + 1));
    });
}

QByteArray CanCommand::openLine() const
{
    return CanOpenLine(device_type, bitrate).value_or(QByteArray());
}

QByteArray CanCommand::closeLine() const
{
    return CloseLine();
}

int CanCommand::prepare(QString *error)
{
    if (args.has("bitrate")) {
        bitrate = int(ParseNumber(args.value("bitrate")).value_or(0));
        // The rate must be a preset of both controller types, so a rate is refused here whichever
        // type the adapter turns out to be; an unparsable value becomes 0 before this check.
        if (!CanOpenLine(1, bitrate) || !CanOpenLine(2, bitrate)) {
            *error = QStringLiteral("--bitrate %1 is not a preset of the CAN page").arg(args.value("bitrate"));
            return ExitBadInput;
        }
    }
    if (args.action() == QLatin1String("dump")) {
        // words[0] is 'can' and words[1] 'dump', so any third word would be a frame a dump cannot
        // use.
        if (args.words.size() != 2) {
            *error = QStringLiteral("'can dump' takes no frames");
            return ExitBadInput;
        }
        if (args.has("count")) {
            // An unparsable count becomes 0 and is refused together with negative ones by the
            // check below.
            count = ParseNumber(args.value("count")).value_or(0);
            if (count <= 0) {
                *error = QStringLiteral("--count '%1' is not a number of frames").arg(args.value("count"));
                return ExitBadInput;
            }
        }
        return ExitDone;
    }
    for (const QString &text : args.words.mid(2)) {
        const std::optional<CanFrame> frame = ParseCanFrame(text);
        if (!frame) {
            *error = QStringLiteral("'%1' is not a frame (ID#DATA: 123#DEADBEEF, 1F334455#11, 123#R)").arg(text);
            return ExitBadInput;
        }
        // Remote frames and frames without data parse, but the send path only transmits data
        // frames of 1 to 8 bytes.
        if (frame->remote || frame->data.isEmpty()) {
            *error = QStringLiteral("'%1': the adapter sends data frames of 1 to 8 bytes").arg(text);
            return ExitBadInput;
        }
        frames << *frame;
    }
    if (frames.isEmpty()) {
        *error = QStringLiteral("'can send' needs a frame (ID#DATA)");
        return ExitBadInput;
    }
    return ExitDone;
}

void CanCommand::start(RcvData *opened)
{
    link = opened;
    if (args.action() == QLatin1String("send"))
        sendNext();
}

void CanCommand::sendNext()
{
    // `sent` indexes the frame in flight; DealData() only calls this again while `sent` is below
    // frames.size().
    const CanFrame &frame = frames[sent];
    const std::vector<QByteArray> records =
        FrameRecords(FrameHeader(frame.remote ? 1 : 0, frame.extended ? 1 : 0, frame.identifier), frame.data);
    // The record wait starts before the transfer, so it covers writing the frame too; its time-out
    // text names frame sent + 1, the one in flight.
    record_limit.start();
    transfer.start(link, protocol::WriteLine(RecordsTotal(frame.data.size())), QList<QByteArray>(records.cbegin(), records.cend()));
}

void CanCommand::DealData(const Report &report)
{
    // Nothing is handled once the job is over; the module's time-out report is ignored because
    // record_limit measures the wait for a record.
    if (over || report.isOverTime())
        return;
    // Reports the transfer consumes belong to writing the current frame; only the rest can be
    // controller records.
    if (transfer.take(report).step != Transfer::Step::Ignored)
        return;
    if (!report.startsWith("?D") || report.dataCount() != ReportedRecordSize)
        return;
    const QByteArray record = report.data();
    if (record.size() != ReportedRecordSize)
        return;
    // A nonzero first byte marks a frame the controller received; zero marks the controller's
    // record of a frame it sent.
    const bool received = record[0] != 0;
    if (received) {
        // The timestamp is taken on arrival here, in microseconds since the epoch.
        QString line = QString::fromLatin1(canexport::LogLine(reinterpret_cast<const quint8 *>(record.constData()),
                                                              QDateTime::currentMSecsSinceEpoch() * 1000));
        line.chop(1); // the console ends the line
        if (args.action() == QLatin1String("dump")) {
            console.result(line, {{"frame", line}});
            // With a count of 0 the dump never ends here, only through interrupt().
            if (count > 0 && ++printed >= count)
                end(ExitDone);
        } else {
            console.detail(QStringLiteral("received %1").arg(line));
        }
        return;
    }
    // Records of sent frames seen during a dump are skipped.
    if (args.action() != QLatin1String("send"))
        return;
    record_limit.stop();
    // A nonzero byte 16 means the frame was not acknowledged; the frame's text is words[2 + sent]
    // because frames were parsed from words[2] on, in order.
    if (record[16] != 0)
        return end(ExitChipRefused, QStringLiteral("frame %1 (%2) was not acknowledged on the bus")
                                        .arg(sent + 1)
                                        .arg(args.words[2 + sent]));
    if (++sent < frames.size())
        return sendNext();
    console.result(QStringLiteral("sent %1 frame%2").arg(sent).arg(sent == 1 ? "" : "s"), {{"command", "can send"}, {"frames", sent}});
    end(ExitDone);
}

void CanCommand::abandon()
{
    // Unlike end(), nothing is emitted; setting `over` makes late reports and any later end() do
    // nothing.
    over = true;
    record_limit.stop();
    transfer.stop();
}

void CanCommand::end(int code, const QString &text)
{
    // Keeps a second ending from emitting again, e.g. Ctrl-C after a dump has reached its count.
    if (over)
        return;
    over = true;
    record_limit.stop();
    transfer.stop();
    emit ended(code, text);
}
