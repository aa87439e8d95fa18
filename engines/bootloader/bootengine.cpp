/*
 * Builds each bootloader operation as a static plan of BootStep exchanges and walks that plan over
 * a BootTransport. begin() stores the plan and resets the position, next() performs the step at
 * `at`, and answered() checks each reply against that step: it advances, retries a NACKed start or
 * fails. succeed() and fail() clear the plan and emit a signal. In auto mode, succeed() hands over
 * to continueAuto, which schedules the next stage through `pausing`. The start differs from the
 * others: the transport resets the target, and its ready signal writes the first frame.
 */
#include "engines/bootloader/bootengine.h"

#include <array>

// Only a null chip is refused.
std::optional<BootRefusal> ChipRefusal(const MyTarnmap *chip)
{
    if (chip)
        return std::nullopt;
    return BootRefusal{QStringLiteral("请先选择芯片!")};
}

std::optional<BootRefusal> CheckBeforeOperation(const BootSetup &setup, BootNeeds needs)
{
    if (!setup.device_open)
        return BootRefusal{QStringLiteral("设备未打开!")};
    if (const std::optional<BootRefusal> refusal = ChipRefusal(setup.chip))
        return refusal;
    if (needs.image && !setup.image_loaded)
        return BootRefusal{QStringLiteral("请先选择Hex文件!")};
    // The packet-size refusal is the only one marked as a warning.
    if (needs.packet_size) {
        const QString refusal = CheckPacketSize(setup.chip->PacketSize);
        if (!refusal.isEmpty())
            return BootRefusal{refusal, true};
    }
    return std::nullopt;
}

bool BootEngine::SaveReadback(const QString &path) const
{
    // An empty HEX text counts as nothing to write, and SaveHex is then not called.
    const QString hex = TargetImage::GetHex(readbackStarts(), readback());
    return !hex.isEmpty() && TargetImage::SaveHex(path, hex);
}

namespace {

// A Write step: the transport writes `bytes`, and answered() then requires an ACK for it.
BootStep write(BootOperation operation, FrameRole role, const QByteArray &bytes)
{
    BootStep step;
    step.kind = BootStep::Write;
    step.frame = {operation, role, bytes};
    return step;
}

BootStep opcode(BootOperation operation, quint8 code)
{
    return write(operation, FrameRole::Opcode, OpcodeFrame(code));
}

// An Answer step sends nothing; it only takes one more reply, which answered() requires to be an
// ACK.
BootStep answer(BootOperation operation)
{
    BootStep step;
    step.kind = BootStep::Answer;
    step.frame.operation = operation;
    return step;
}

// A Data step takes `count` bytes; `piece` and `pieceEnd` tell answered() where to store them and
// when to compare.
BootStep data(BootOperation operation, int count, int piece, bool pieceEnd, int progress)
{
    BootStep step;
    step.kind = BootStep::Data;
    step.frame.operation = operation;
    step.count = count;
    step.piece = piece;
    step.piece_end = pieceEnd;
    step.progress = progress;
    return step;
}

quint32 pieceStart(const TargetImage &image, int piece)
{
    // The start address is kept as hex text and parsed in base 16, e.g. "8000" gives 0x8000.
    return image.HexStartAddress.value(piece).toUInt(nullptr, 16);
}

int percent(qint64 done, qint64 sum)
{
    // Gives a whole percent of the bytes done, e.g. 300 of 1200 gives 25. A zero or negative sum
    // gives 0 instead of dividing.
    return sum > 0 ? int(done * 100 / sum) : 0;
}

} // namespace

// A linear search over ten entries; an operation without an entry, such as None, gets `none`,
// which has no begin text and empty success and failure texts.
const BootOperationTexts &BootTexts(BootOperation operation)
{
    static const BootOperationTexts none{nullptr, "", ""};
    static const std::array<std::pair<BootOperation, BootOperationTexts>, 10> texts{{
        {BootOperation::Start, {"提示:正在启动中", "提示:启动成功!", "提示:启动失败!"}},
        {BootOperation::Certification, {"提示:正在认证中", "提示:认证命令成功", "提示:认证命令失败"}},
        {BootOperation::Erase, {"提示:正在擦除中", "提示:擦除成功", "提示:擦除失败"}},
        {BootOperation::BlankCheck, {"提示:正在查空中", "提示:查空成功", "提示:查空失败"}},
        {BootOperation::Program, {"提示:正在烧录中", "提示:烧录成功", "提示:烧录失败"}},
        {BootOperation::Verify, {"提示:正在校验中", "提示:校验成功", "提示:校验失败"}},
        {BootOperation::ReadChip, {"提示:正在读芯片中", "提示:读芯片成功", "提示:读芯片失败"}},
        {BootOperation::ReadData, {nullptr, "提示:读数据成功", "提示:读数据失败"}},
        {BootOperation::WriteData, {nullptr, "提示:写数据成功", "提示:写数据失败"}},
        {BootOperation::Go, {nullptr, "提示:go命令成功", "提示:go命令失败"}},
    }};
    for (const auto &entry : texts) {
        if (entry.first == operation)
            return entry.second;
    }
    return none;
}

BootEngine::BootEngine(BootTransport *transport, const Options &options, QObject *parent)
    : QObject(parent), transport(transport), options(options)
{
    // Registered so that replies and operations can travel over queued signal connections.
    qRegisterMetaType<BootReply>();
    qRegisterMetaType<BootOperation>();
    connect(transport, &BootTransport::answered, this, &BootEngine::answered);
    // The reset's ready signal starts only a start run that has not written anything yet; at any
    // other time it is ignored.
    connect(transport, &BootTransport::ready, this, [this] {
        if (running == BootOperation::Start && at == 0)
            next();
    });
    // An abort while idle is dropped; otherwise the engine stops, which also ends auto mode,
    // before it tells listeners.
    connect(transport, &BootTransport::aborted, this, [this](const QString &error) {
        if (running == BootOperation::None)
            return;
        Stop();
        emit aborted(error);
    });
}

void BootEngine::setChip(int packetSize, bool certification)
{
    // Takes effect in plans built afterwards; a running plan keeps the frames it was built with.
    singlesenddatacount = packetSize;
    is_certification = certification;
}

void BootEngine::setImage(const std::optional<TargetImage> &image)
{
    target_image = image;
}

void BootEngine::setCertificationValues(const std::optional<QByteArray> &randoms,
                                        const std::optional<QByteArray> &passes)
{
    randoms_data = randoms;
    certifications_data = passes;
}

// ---- plans ----

QList<BootStep> BootEngine::StartPlan()
{
    return {write(BootOperation::Start, FrameRole::Start, StartFrame())};
}

QList<BootStep> BootEngine::CertificationPlan(const QByteArray &randoms, const QByteArray &passes)
{
    // CertificationFrame returns empty for a value of the wrong size, which empties the whole
    // plan, so run() refuses and nothing is sent.
    const QByteArray random = CertificationFrame(randoms);
    const QByteArray pass = CertificationFrame(passes);
    if (random.isEmpty() || pass.isEmpty())
        return {};
    const BootOperation op = BootOperation::Certification;
    return {opcode(op, BootOpcode::Certification), write(op, FrameRole::Random, random),
            write(op, FrameRole::Pass, pass)};
}

QList<BootStep> BootEngine::ErasePlan(const TargetImage &image, BootBus bus)
{
    QList<BootStep> plan;
    // Each chunk costs two steps, the erase opcode and its page-list frame. With CAN's 125 pages
    // per chunk, 300 pages make three chunks and six steps.
    for (const QByteArray &chunk : EraseChunks(image.ExtentstEraseBuffer, bus)) {
        plan << opcode(BootOperation::Erase, BootOpcode::Erase)
             << write(BootOperation::Erase, FrameRole::Erase, EraseFrame(chunk));
    }
    return plan;
}

QList<BootStep> BootEngine::BlankCheckPlan(const TargetImage &image)
{
    const BootOperation op = BootOperation::BlankCheck;
    QList<BootStep> plan;
    // Four steps per piece: opcode, start address, length, and one extra ACK that closes that
    // piece's check.
    for (int p = 0; p < image.hex_buf.size(); ++p) {
        plan << opcode(op, BootOpcode::BlankCheck) << write(op, FrameRole::Address, AddressFrame(pieceStart(image, p)))
             << write(op, FrameRole::Length, LengthFrame(quint32(image.hex_buf[p].size()))) << answer(op);
    }
    return plan;
}

QList<BootStep> BootEngine::ProgramPlan(const TargetImage &image, int packetSize)
{
    const BootOperation op = BootOperation::Program;
    // An invalid packet size gives an empty plan, so Burn() refuses before anything is sent.
    if (!IsValidPacketSize(packetSize))
        return {};
    QList<BootStep> plan;
    qint64 done = 0;
    for (int p = 0; p < image.hex_buf.size(); ++p) {
        const QByteArray &piece = image.hex_buf[p];
        // Each piece is cut into packets at consecutive addresses, e.g. 600 bytes at packet size
        // 256 give 256, 256 and 88. Progress counts bytes across all pieces against sumlistLength.
        for (const BootPacket &packet : Packets(pieceStart(image, p), piece.size(), packetSize)) {
            done += packet.length;
            BootStep frame = write(op, FrameRole::Data, DataFrame(piece.mid(packet.offset, packet.length)));
            frame.progress = percent(done, image.sumlistLength);
            plan << opcode(op, BootOpcode::WriteMemory) << write(op, FrameRole::Address, AddressFrame(packet.address))
                 << frame;
        }
    }
    return plan;
}

QList<BootStep> BootEngine::ReadPlan(const TargetImage &image, int packetSize, BootOperation op)
{
    if (!IsValidPacketSize(packetSize))
        return {};
    QList<BootStep> plan;
    qint64 done = 0;
    for (int p = 0; p < image.hex_buf.size(); ++p) {
        const QList<BootPacket> packets = Packets(pieceStart(image, p), image.hex_buf[p].size(), packetSize);
        // Four steps per packet. The last packet's Data step is marked as the piece's end, which
        // is where a verify compares the whole piece.
        for (int k = 0; k < packets.size(); ++k) {
            const BootPacket &packet = packets[k];
            done += packet.length;
            plan << opcode(op, BootOpcode::ReadMemory) << write(op, FrameRole::Address, AddressFrame(packet.address))
                 << write(op, FrameRole::Count, CountFrame(packet.length))
                 << data(op, packet.length, p, k == packets.size() - 1, percent(done, image.sumlistLength));
        }
    }
    return plan;
}

QList<BootStep> BootEngine::CrcPlan(const TargetImage &image)
{
    const BootOperation op = BootOperation::Verify;
    QList<BootStep> plan;
    for (int p = 0; p < image.hex_buf.size(); ++p) {
        // The target answers each piece with 4 bytes, which are compared with that piece's
        // checkvalue. A progress of -1 leaves the bar alone.
        plan << opcode(op, BootOpcode::CrcCheck) << write(op, FrameRole::Address, AddressFrame(pieceStart(image, p)))
             << write(op, FrameRole::Length, LengthFrame(quint32(image.hex_buf[p].size()))) << data(op, 4, p, true, -1);
    }
    return plan;
}

QList<BootStep> BootEngine::ReadDataPlan(quint32 address)
{
    const BootOperation op = BootOperation::ReadData;
    // Reads one 4-byte word. Piece -1 is never used as an index, because answered() emits ReadData
    // values directly.
    return {opcode(op, BootOpcode::ReadMemory), write(op, FrameRole::Address, AddressFrame(address)),
            write(op, FrameRole::Count, CountFrame(4)), data(op, 4, -1, false, -1)};
}

QList<BootStep> BootEngine::WriteDataPlan(quint32 address, quint32 value)
{
    const BootOperation op = BootOperation::WriteData;
    return {opcode(op, BootOpcode::WriteMemory), write(op, FrameRole::Address, AddressFrame(address)),
            write(op, FrameRole::Word, WordFrame(value))};
}

QList<BootStep> BootEngine::GoPlan(quint32 address)
{
    const BootOperation op = BootOperation::Go;
    return {opcode(op, BootOpcode::Go), write(op, FrameRole::Address, AddressFrame(address)), answer(op)};
}

// ---- operations ----

bool BootEngine::StartBoot()
{
    if (!begin(BootOperation::Start, StartPlan()))
        return false;
    // The target is reset first; its ready() writes the start frame.
    transport->resetTarget();
    return true;
}

bool BootEngine::run(BootOperation operation, const QList<BootStep> &steps)
{
    if (!begin(operation, steps))
        return false;
    next();
    return true;
}

bool BootEngine::Certification()
{
    // Missing random or pass values refuse the operation without sending anything.
    if (!randoms_data || !certifications_data)
        return false;
    return run(BootOperation::Certification, CertificationPlan(*randoms_data, *certifications_data));
}

bool BootEngine::Erase()
{
    // No image means a refusal; run() also refuses an empty plan.
    return target_image && run(BootOperation::Erase, ErasePlan(*target_image, options.bus));
}

bool BootEngine::CheckEmpty()
{
    return target_image && run(BootOperation::BlankCheck, BlankCheckPlan(*target_image));
}

bool BootEngine::Burn()
{
    return target_image && run(BootOperation::Program, ProgramPlan(*target_image, singlesenddatacount));
}

bool BootEngine::Verify()
{
    if (!target_image)
        return false;
    // crc_verify chooses between the target's checksum of each piece and reading every packet
    // back.
    return run(BootOperation::Verify, options.crc_verify
                                          ? CrcPlan(*target_image)
                                          : ReadPlan(*target_image, singlesenddatacount, BootOperation::Verify));
}

bool BootEngine::ReadChip()
{
    return target_image &&
           run(BootOperation::ReadChip, ReadPlan(*target_image, singlesenddatacount, BootOperation::ReadChip));
}

bool BootEngine::ReadData(quint32 address)
{
    return run(BootOperation::ReadData, ReadDataPlan(address));
}

bool BootEngine::WriteData(quint32 address, quint32 value)
{
    return run(BootOperation::WriteData, WriteDataPlan(address, value));
}

bool BootEngine::Go(quint32 address)
{
    return run(BootOperation::Go, GoPlan(address));
}

bool BootEngine::AutoBurn(int cycles)
{
    if (!target_image || cycles < 1)
        return false;
    // Stop() clears any earlier run and resets iscontinueburn, so the auto-mode fields must be set
    // after it.
    Stop();
    iscontinueburn = true;
    sumburncount = cycles;
    sumburncountsucc = 0;
    return StartBoot();
}

void BootEngine::Stop()
{
    // Cancels a pending auto-mode stage or start retry so that it cannot fire after the stop.
    pausing.cancel();
    if (transport)
        transport->cancel();
    running = BootOperation::None;
    plan.clear();
    at = 0;
    resendstart = 0;
    iscontinueburn = false;
}

// ---- the walk ----

bool BootEngine::begin(BootOperation operation, const QList<BootStep> &steps)
{
    // An empty plan, or a transport that has been destroyed (a null QPointer), is refused and
    // nothing changes.
    if (steps.isEmpty() || !transport)
        return false;
    pausing.cancel();
    transport->cancel();
    running = operation;
    plan = steps;
    at = 0;
    resendstart = 0;
    // Only runs that collect read-back bytes reset the buffer, so read data, write data and the
    // other operations keep the last readback.
    if (operation == BootOperation::Verify || operation == BootOperation::ReadChip) {
        comparebuffer = QList<QByteArray>();
        // A file loaded meanwhile does not change what this run compares with or names.
        job_image = target_image;
    }
    return true;
}

void BootEngine::next()
{
    // begun and the 0% progress go out only for the first step, not when a NACKed start frame is
    // written again (resendstart above 0).
    if (at == 0 && resendstart == 0) {
        emit begun(running);
        if (running == BootOperation::Program || running == BootOperation::Verify || running == BootOperation::ReadChip)
            emit progressed(0);
    }
    const BootStep &step = plan[at];
    switch (step.kind) {
    case BootStep::Write:
        transport->writeFrame(step.frame);
        break;
    case BootStep::Answer:
        transport->awaitAnswer(step.frame.operation);
        break;
    case BootStep::Data:
        transport->awaitData(step.frame.operation, step.count);
        break;
    }
}

void BootEngine::answered(const BootReply &reply)
{
    // Replies that arrive after a stop, or past the plan's end, are ignored.
    if (running == BootOperation::None || at >= plan.size())
        return;
    const BootStep &step = plan[at];
    if (reply.kind == BootReply::Nack) {
        // A NACK to the start frame is retried up to start_repeats times, each after delay_time
        // ms; with start_repeats 1, a second NACK fails.
        if (running == BootOperation::Start && resendstart < options.start_repeats) {
            ++resendstart;
            pause(delay_time, [this] { next(); });
            return;
        }
        return fail();
    }
    if (step.kind == BootStep::Data) {
        // A Data step needs data of exactly `count` bytes; any other reply fails.
        if (reply.kind != BootReply::Data || reply.data.size() != step.count)
            return fail();
        if (running == BootOperation::ReadData) {
            // The step asks for 4 bytes and the size was checked above, so ReadValue has a value
            // here.
            emit valueRead(*ReadValue(reply.data));
        } else {
            // Grows the list until `piece` is a valid index; a piece's bytes accumulate packet by
            // packet.
            while (comparebuffer.size() <= step.piece)
                comparebuffer.append(QByteArray());
            comparebuffer[step.piece] += reply.data;
            if (running == BootOperation::Verify && step.piece_end) {
                // Compared only at the piece's end, once all its packets are in. A read chip only
                // keeps the bytes.
                const bool equal = options.crc_verify
                                       ? ReadValue(reply.data) == job_image->checkvalue.value(step.piece)
                                       : comparebuffer[step.piece] == job_image->hex_buf.value(step.piece);
                if (!equal)
                    return fail();
            }
        }
    } else if (reply.kind != BootReply::Ack) {
        return fail();
    }
    if (step.progress >= 0)
        emit progressed(step.progress);
    // Advances and performs the next step; after the last step the operation succeeds.
    if (++at < plan.size())
        return next();
    succeed();
}

void BootEngine::fail()
{
    const BootOperation operation = running;
    transport->cancel();
    running = BootOperation::None;
    plan.clear();
    at = 0;
    // A failed stage ends auto mode: nothing that follows runs on by itself.
    iscontinueburn = false;
    emit failed(operation);
}

void BootEngine::succeed()
{
    const BootOperation operation = running;
    running = BootOperation::None;
    plan.clear();
    at = 0;
    emit succeeded(operation);
    // succeeded goes out before the next auto stage is scheduled, so listeners see each stage end
    // first.
    if (iscontinueburn)
        continueAuto(operation);
}

void BootEngine::pause(int ms, std::function<void()> action)
{
    // A zero or negative delay runs the action at once, inside the caller's call.
    if (ms <= 0) {
        action();
        return;
    }
    pausing.start(ms, std::move(action));
}

void BootEngine::continueAuto(BootOperation done)
{
    switch (done) {
    case BootOperation::Start:
        // certificationRefused is emitted whenever Certification() refuses, for example because
        // stored values are missing.
        if (is_certification) {
            pause(options.interval_time, [this] {
                if (!Certification())
                    emit certificationRefused();
            });
            return;
        }
        pause(options.interval_time, [this] { Erase(); });
        return;
    case BootOperation::Certification:
        pause(options.interval_time, [this] { Erase(); });
        return;
    case BootOperation::Erase:
        pause(options.interval_time, [this] { CheckEmpty(); });
        return;
    case BootOperation::BlankCheck:
        pause(options.interval_time, [this] { Burn(); });
        return;
    case BootOperation::Program:
        pause(options.interval_time, [this] { Verify(); });
        return;
    case BootOperation::Verify: {
        // A cycle counts only once verify has succeeded. For example, AutoBurn(3) emits
        // cycleDone(3, true) after the third verify and starts nothing more.
        ++sumburncountsucc;
        const bool finished = sumburncountsucc >= sumburncount;
        if (finished)
            iscontinueburn = false;
        emit cycleDone(sumburncountsucc, finished);
        if (!finished)
            pause(options.interval_time, [this] { StartBoot(); });
        return;
    }
    default:
        return;
    }
}
