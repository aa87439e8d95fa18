#include "engines/memory/spiflashengine.h"

#include "link/protocol.h"

#include <QElapsedTimer>

#include <algorithm>

// The link module this file talks to.
constexpr ModuleHandle step_spiflash{"spiflash"};

using namespace spiflash;

namespace {
qint64 steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

const QString OverRange = QStringLiteral("地址+数据长度最大为16M");

QString SizeRefusal(int chip_size)
{
    return QStringLiteral("地址+数据长度超出芯片容量%1!").arg(QString::fromLatin1(SizeText(chip_size)));
}

// The parts of the erased span [span_start, span_end) outside the written range [start, end),
// as (address, length).
QList<QPair<qint64, qint64>> KeepRanges(qint64 span_start, qint64 start, qint64 end, qint64 span_end)
{
    QList<QPair<qint64, qint64>> ranges;
    if (start > span_start)
        ranges.append({span_start, start - span_start});
    if (span_end > end)
        ranges.append({end, span_end - end});
    return ranges;
}

bool AllErased(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (c != '\xFF')
            return false;
    }
    return true;
}

// (address, length) ranges sorted and joined where they touch or overlap.
QList<QPair<qint64, qint64>> Joined(QList<QPair<qint64, qint64>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<qint64, qint64>> joined;
    for (const auto &r : ranges) {
        if (!joined.isEmpty() && r.first <= joined.last().first + joined.last().second) {
            const qint64 end = qMax(joined.last().first + joined.last().second, r.first + r.second);
            joined.last().second = end - joined.last().first;
        } else {
            joined.append(r);
        }
    }
    return joined;
}
} // namespace

SpiFlashEngine::SpiFlashEngine(QObject *parent) : QObject(parent), clock(steadyMs)
{
    Transfer::Options options;
    options.reply_limit_ms = DataLimitMs;
    transfer.setOptions(options);
    connect(&transfer, &Transfer::replyMissing, this, &SpiFlashEngine::dataMissing);
}

void SpiFlashEngine::dataMissing()
{
    // The link's watch ends at the reply that acknowledges a read; a data report lost after it
    // is told as the link tells its own time-outs, and the job stays where it was.
    if (rcvClass && rcvClass->old_time.load() < 0)
        rcvClass->OverTime();
}

void SpiFlashEngine::reset()
{
    select_step = Idle;
    phase = Phase::None;
    transfer.stop();
    request_read = 0;
    answer.clear();
    address = ReadLength = ReadSum = 0;
    ReadList.clear();
    keep_reads.clear();
    steps.clear();
    step_index = 0;
    issued = latch_awaited = settled = false;
    erases.clear();
    image.clear();
    records.clear();
    verify_reads.clear();
    verify = restore = latch_checked = false;
    phase_done = phase_total = 0;
}

// The range check against the size of the chip last identified (none known: the address space).
static QString CheckRange(const QByteArray &id, qint64 end)
{
    if (end > AddressSpace)
        return OverRange;
    const int size = NoChip(id) ? 0 : ChipSize(id);
    if (size > 0 && end > size)
        return SizeRefusal(size);
    return {};
}

static QString CheckOpen(const QPointer<RcvData> &link)
{
    if (!link || !link->flag(step_spiflash).load())
        return QStringLiteral("设备未打开!");
    return {};
}

QString SpiFlashEngine::ReadID()
{
    if (QString refusal = CheckOpen(rcvClass); !refusal.isEmpty())
        return refusal;
    begin(ReadIdJob);
    emit hint(QStringLiteral("提示:读ID中"));
    emit progress(0, 0);
    phase = Phase::Identify;
    transact(protocol::WriteReadLine(1, 3), QByteArray(1, char(ReadIdentification)), 3, Purpose::ReadId);
    return {};
}

QString SpiFlashEngine::ReadOut(qint64 start, qint64 length)
{
    if (QString refusal = CheckOpen(rcvClass); !refusal.isEmpty())
        return refusal;
    if (length <= 0)
        return QStringLiteral("读取的数据长度不能设置为0!");
    if (QString refusal = CheckRange(id, start + length); !refusal.isEmpty())
        return refusal;
    begin(ReadJob);
    shown_from = start;
    range_limit = start + length;
    emit hint(QStringLiteral("提示:读取数据中"));
    emit progress(0, 0);
    setPhase(Phase::Identify, nullptr);
    return {};
}

QString SpiFlashEngine::Erase(Job kind, qint64 at)
{
    if (QString refusal = CheckOpen(rcvClass); !refusal.isEmpty())
        return refusal;
    if (kind != ChipEraseJob && (at < 0 || at >= AddressSpace))
        return OverRange;
    if (QString refusal = CheckRange(id, kind == ChipEraseJob ? 0 : at + 1); !refusal.isEmpty())
        return refusal;
    begin(kind);
    single_erase = at;
    range_limit = kind == ChipEraseJob ? 0 : at + 1;
    setPhase(Phase::Identify, nullptr);
    return {};
}

QString SpiFlashEngine::Write(Job kind, qint64 at, const QByteArray &data, bool verify_after)
{
    if (QString refusal = CheckOpen(rcvClass); !refusal.isEmpty())
        return refusal;
    if (data.isEmpty())
        return QStringLiteral("待写入的数据为空!");
    const qint64 end = at + data.size();
    if (QString refusal = CheckRange(id, end); !refusal.isEmpty())
        return refusal;
    begin(kind);
    range_limit = end;
    write_start = at;
    erases = ErasePlan(int(at), data.size());
    image_start = PlanStart(erases);
    image = QByteArray(PlanEnd(erases) - int(image_start), '\xFF');
    image.replace(int(at - image_start), data.size(), data);
    keep_reads = KeepRanges(image_start, at, end, PlanEnd(erases));
    erased_end = PlanEnd(erases);
    verify = kind == WriteAtJob && verify_after;
    shown_from = at;
    setPhase(Phase::Identify, nullptr);
    return {};
}

QString SpiFlashEngine::Burn(const FlashImage &files, bool verify_after)
{
    if (QString refusal = CheckOpen(rcvClass); !refusal.isEmpty())
        return refusal;
    if (files.isEmpty())
        return QStringLiteral("请先选择文件!");
    const qint64 end = qint64(files.data_start) + files.data.size();
    if (QString refusal = CheckRange(id, end); !refusal.isEmpty())
        return refusal;
    begin(BurnJob);
    range_limit = end;
    write_start = files.data_start;
    erases = ErasePlan(0, int(end));
    image_start = 0;
    image = QByteArray(PlanEnd(erases), '\xFF');
    image.replace(0, files.data_start, files.IndexArea());
    image.replace(files.data_start, files.data.size(), files.data);
    records = files.records;
    keep_reads = KeepRanges(0, 0, end, PlanEnd(erases));
    erased_end = PlanEnd(erases);
    verify = verify_after;
    shown_from = files.data_start;
    setPhase(Phase::Identify, nullptr);
    return {};
}

void SpiFlashEngine::Stop()
{
    if (select_step == Idle)
        return;
    if (!restore) {
        const bool writes = select_step == WriteJob || select_step == WriteAtJob || select_step == BurnJob;
        const int done = step_index + (issued ? 1 : 0); // steps sent, the one under way included
        const bool erased =
            writes && (phase == Phase::Index || phase == Phase::Data || (phase == Phase::Erasing && done > 0));
        if (!erased)
            return Abandon();
        // The step under way runs to its end; of the rest only the kept bytes are written.
        restore = true;
        verify = false;
        if (phase == Phase::Erasing) {
            const spiflash::Erase &last = erases[done - 1];
            erased_end = last.address + UnitOf(last.opcode)->size;
        }
        const QList<Step> rest = phase == Phase::Data ? keptParts(steps.mid(done)) : QList<Step>();
        steps = steps.mid(0, done) + rest;
        emit hint(QStringLiteral("提示:已停止,正在写回擦除区内原有数据"));
    }
    // The reply of the command cycle that the job waits for was lost (the link has told its
    // time-out): the chip's status tells where the cycle stands, and the write-back goes on
    // from there instead of waiting for a reply that does not come.
    if (reply_overdue && purpose != Purpose::Read && purpose != Purpose::ReadId) {
        transfer.stop();
        poll();
    }
}

void SpiFlashEngine::Abandon()
{
    if (select_step == Idle)
        return;
    ended(QStringLiteral("提示:"), false);
}

void SpiFlashEngine::begin(Job job)
{
    reset();
    select_step = job;
}

qint64 SpiFlashEngine::chipLimit() const
{
    return ChipEraseLimitMs(NoChip(id) ? 0 : ChipSize(id));
}

void SpiFlashEngine::setPhase(Phase next, const char *hint_text)
{
    phase = next;
    phase_done = 0;
    phase_total = 0;
    phase_started = clock();
    if (hint_text) {
        emit hint(QString::fromUtf8(hint_text));
        emit progress(0, 100);
    }
    switch (next) {
    case Phase::Identify:
        transact(protocol::WriteReadLine(1, 3), QByteArray(1, char(ReadIdentification)), 3, Purpose::ReadId);
        break;
    case Phase::Keep:
        for (const auto &r : keep_reads)
            phase_total += r.second;
        startRead(keep_reads.first().first, keep_reads.first().second);
        break;
    case Phase::Erasing: {
        if (select_step == ChipEraseJob || select_step == BlockEraseJob || select_step == SectorEraseJob) {
            static const char *const hints[] = {"提示:全片擦除中", "提示:块擦除中", "提示:扇区擦除中"};
            emit hint(QString::fromUtf8(hints[select_step - ChipEraseJob]));
            emit progress(0, 0);
            if (select_step == ChipEraseJob)
                startSteps({{QByteArray(1, char(ChipErase)), int(chipLimit()), 1}});
            else {
                const EraseUnit *unit = UnitOf(select_step == BlockEraseJob ? Block64Erase : SectorErase);
                startSteps({{Command(unit->opcode, int(single_erase)), unit->busy_limit_ms, 1}});
            }
            break;
        }
        QList<Step> list;
        for (const spiflash::Erase &e : erases)
            list.append({Command(e.opcode, e.address), UnitOf(e.opcode)->busy_limit_ms, 1});
        startSteps(list);
        break;
    }
    case Phase::Index: {
        QList<Step> list;
        for (int k = 0; k < records.size(); ++k)
            list.append({Command(PageProgram, k * SlotSize) + records[k], ProgramLimitMs, 1});
        startSteps(list);
        break;
    }
    case Phase::Data:
        startSteps(restore ? keptParts(dataSteps()) : dataSteps());
        break;
    case Phase::Verify:
        verify_reads = verifyRanges();
        startRead(verify_reads.first().first, verify_reads.first().second);
        break;
    case Phase::Reading:
    case Phase::None:
        break;
    }
}

QList<SpiFlashEngine::Step> SpiFlashEngine::dataSteps() const
{
    QList<Step> list;
    const qint64 end = range_limit;
    const qint64 span_end = image_start + image.size();
    const qint64 first = select_step == BurnJob ? write_start : write_start / PageSize * PageSize;
    const auto program = [&](qint64 at, qint64 stop, int kept) {
        const QByteArray bytes = image.mid(int(at - image_start), int(stop - at));
        list.append({Command(PageProgram, int(at)) + bytes, ProgramLimitMs, int(bytes.size()), at, kept});
    };
    // Pages of bytes kept from before the erase: only those that hold something.
    const auto keep = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at < to; at = (at / PageSize + 1) * PageSize) {
            const qint64 stop = qMin(to, (at / PageSize + 1) * PageSize);
            if (!AllErased(image.mid(int(at - image_start), int(stop - at))))
                program(at, stop, int(stop - at));
        }
    };
    if (select_step != BurnJob)
        keep(image_start, first);
    // The first page of a write also holds the kept bytes before the written ones.
    for (qint64 at = first; at < end; at += PageSize)
        program(at, qMin<qint64>(at + PageSize, end), int(qMax<qint64>(0, write_start - at)));
    keep(end, span_end);
    return list;
}

// What of `list` holds kept bytes of the erased units: for each page program, its kept bytes
// alone, where they are not all erased.
QList<SpiFlashEngine::Step> SpiFlashEngine::keptParts(const QList<Step> &list) const
{
    QList<Step> parts;
    for (const Step &s : list) {
        if (s.kept == 0 || s.address >= erased_end)
            continue;
        const QByteArray bytes = image.mid(int(s.address - image_start), s.kept);
        if (!AllErased(bytes))
            parts.append({Command(PageProgram, int(s.address)) + bytes, ProgramLimitMs, s.kept, s.address, s.kept});
    }
    return parts;
}

// What the job reads back: the kept bytes it wrote back, always; with a verify also the index
// of a burn and every page of data.
QList<QPair<qint64, qint64>> SpiFlashEngine::verifyRanges() const
{
    QList<QPair<qint64, qint64>> ranges;
    const QList<Step> written = dataSteps();
    for (const Step &s : keptParts(written))
        ranges.append({s.address, s.kept});
    if (verify) {
        if (!records.isEmpty())
            ranges.append({0, write_start});
        for (const Step &s : written)
            ranges.append({s.address, s.weight});
    }
    return Joined(ranges);
}

void SpiFlashEngine::nextPhase()
{
    switch (phase) {
    case Phase::Identify:
        if (select_step == ReadIdJob)
            return finish(QStringLiteral("提示:读ID成功"));
        if (select_step == ReadJob) {
            setPhase(Phase::Reading, nullptr);
            return startRead(shown_from, range_limit - shown_from);
        }
        if (!keep_reads.isEmpty())
            return setPhase(Phase::Keep, "提示:读取擦除区内原有数据中");
        Q_FALLTHROUGH();
    case Phase::Keep:
        return setPhase(Phase::Erasing,
                        select_step >= ChipEraseJob && select_step <= SectorEraseJob ? nullptr : "提示:正在擦除中");
    case Phase::Erasing:
        if (select_step >= ChipEraseJob && select_step <= SectorEraseJob)
            return finish(QStringLiteral("提示:擦除成功"));
        if (!records.isEmpty() && !restore)
            return setPhase(Phase::Index, "提示:索引烧写中");
        Q_FALLTHROUGH();
    case Phase::Index:
        if (restore && !keptParts(dataSteps()).isEmpty())
            return setPhase(Phase::Data, nullptr);
        if (!restore && !dataSteps().isEmpty())
            return setPhase(Phase::Data, "提示:数据烧写中");
        Q_FALLTHROUGH();
    case Phase::Data:
        if (verifyRanges().isEmpty())
            return restore ? ended(QStringLiteral("提示:"), false) : finish(QStringLiteral("提示:数据烧写完成"));
        if (!restore)
            emit hint(QStringLiteral("提示:数据烧写完成"));
        return setPhase(Phase::Verify, restore  ? nullptr
                                       : verify ? "提示:正在读校验"
                                                : "提示:正在校验写回的原有数据");
    case Phase::Verify:
        return verified();
    case Phase::Reading:
        savedata = ReadList;
        finish(QStringLiteral("提示:读数据完成"));
        emit dataShown(savedata);
        return;
    case Phase::None:
        return;
    }
}

// Every range read back is as written.
void SpiFlashEngine::verified()
{
    if (restore)
        return ended(QStringLiteral("提示:已停止,擦除区内原有数据已写回"), false);
    if (!verify)
        return finish(QStringLiteral("提示:数据烧写完成"));
    const QByteArray shown = image.mid(int(shown_from - image_start), int(range_limit - shown_from));
    finish(QStringLiteral("提示:读校验成功"));
    if (!shown.isEmpty())
        emit dataShown(shown);
}

void SpiFlashEngine::ended(const QString &hint_text, bool ok)
{
    reset();
    emit progress(ok ? 100 : 0, 100);
    emit hint(hint_text);
    emit finished(ok);
}

void SpiFlashEngine::finish(const QString &hint_text)
{
    reset();
    emit hint(hint_text);
    emit progress(100, 100);
    emit finished(true);
}

void SpiFlashEngine::fail(const QString &hint_text, const QString &text, int progress_value)
{
    reset();
    emit progress(progress_value, 100);
    emit hint(hint_text);
    emit finished(false);
    // After the end: the window is idle again while the message is up.
    if (!text.isEmpty())
        emit message(text);
}

// Transactions: the header, "!W", the SPI bytes in chunks each acknowledged by "!D", then the
// bytes read back in data reports. Data reports count only after the last "!D" of their own
// request: those of an aborted read that are still on their way are not this job's.

void SpiFlashEngine::transact(const QByteArray &line, const QByteArray &spi, int read_count, Purpose p)
{
    if (!rcvClass)
        return fail(QStringLiteral("提示:设备未打开"));
    purpose = p;
    request_read = read_count;
    reply_overdue = false;
    answer.clear();
    transfer.start(rcvClass, line, spi, read_count);
}

void SpiFlashEngine::DealData(const Report &report)
{
    if (select_step == Idle || !transfer.active())
        return;
    // A reply late past the link's watch (which has said so) is still awaited: the adapter may be
    // finishing the data of a read that was stopped, and answers once it is done. The chip's own
    // waits have their limits; "结束指令" ends the job at any time.
    if (report.isOverTime()) {
        reply_overdue = true;
        return;
    }
    if (const QString error = ReplyError(report); !error.isEmpty()) {
        fail(QStringLiteral("提示:"), error);
        return;
    }
    switch (transfer.take(report).step) {
    case Transfer::Step::Written:
        if (request_read == 0)
            transactionDone();
        return;
    case Transfer::Step::Data:
        if (purpose == Purpose::Read)
            return takeReadData(report);
        answer += report.data();
        if (!transfer.active())
            transactionDone();
        return;
    case Transfer::Step::Ignored:
    case Transfer::Step::Failed:
    case Transfer::Step::Accepted:
    case Transfer::Step::Acknowledged:
        return;
    }
}

void SpiFlashEngine::transactionDone()
{
    switch (purpose) {
    case Purpose::Status:
        return onStatus(answer.isEmpty() ? 0xFF : quint8(answer[0]));
    case Purpose::WriteEnable:
        if (!latch_checked)
            return poll();
        if (step_index >= steps.size())
            return nextPhase();
        return issue();
    case Purpose::Command:
        return poll();
    case Purpose::ReadId: {
        id = answer.left(3);
        // A chip still busy with an erase that was stopped answers only the status read: its
        // identification reads FF FF FF until it is done. A status of FF is no chip at all.
        if (id == QByteArray(3, '\xFF') && !settled) {
            settled = true;
            wait_since = clock();
            return poll();
        }
        emit identified(id);
        if (NoChip(id)) {
            const QString text = (select_step == ReadJob
                                      ? QStringLiteral("未检测到flash芯片(ID %1),不能读出,请检查连接!")
                                      : QStringLiteral("未检测到flash芯片(ID %1),不能擦除或写入,请检查连接!"))
                                     .arg(QString::fromLatin1(IdText(id)));
            return fail(QStringLiteral("提示:未检测到flash芯片"), select_step == ReadIdJob ? QString() : text);
        }
        if (const int size = ChipSize(id); size > 0 && range_limit > size)
            return fail(QStringLiteral("提示:"), SizeRefusal(size));
        return nextPhase();
    }
    case Purpose::Read:
        return;
    }
}

// Reads: requests of at most 0x50000 bytes, 52 bytes a data report, only the last report of a
// request may be shorter.

void SpiFlashEngine::startRead(qint64 start, qint64 length)
{
    address = start;
    ReadLength = length;
    ReadSum = 0;
    ReadList.clear();
    ReadList.reserve(int(length));
    requestRead();
}

void SpiFlashEngine::requestRead()
{
    const int count = int(qMin<qint64>(ReadLength - ReadSum, ReadRequestMax));
    request_read = count;
    transact(ReadLine(count), Command(ReadData, int(address + ReadSum)), count, Purpose::Read);
}

void SpiFlashEngine::takeReadData(const Report &report)
{
    const QByteArray bytes = report.data();
    const qint64 request_start = ReadSum / ReadRequestMax * ReadRequestMax;
    const qint64 wanted = request_start + request_read - ReadSum;
    ReadList += bytes.left(int(wanted));
    ReadSum += qMin<qint64>(bytes.size(), wanted);
    if (phase == Phase::Keep) {
        phase_done += qMin<qint64>(bytes.size(), wanted);
    } else {
        phase_done = ReadSum;
        phase_total = ReadLength;
        emit hint(QStringLiteral("提示:已读数据%1/%2").arg(ReadSum, 0, 16).arg(ReadLength, 0, 16));
    }
    if (ReadSum == ReadLength)
        return readDone();
    if (ReadSum == request_start + request_read)
        return requestRead();
    if (phase != Phase::Keep)
        emit progress(int(ReadSum * 100 / ReadLength), 100);
    if (bytes.size() < ReadReportBytes) {
        fail(QStringLiteral("提示:读校验失败"), QStringLiteral("读校验失败,数据长度不匹配!"));
    }
}

void SpiFlashEngine::readDone()
{
    if (phase == Phase::Verify) {
        const QPair<qint64, qint64> range = verify_reads.takeFirst();
        if (ReadList != image.mid(int(range.first - image_start), int(range.second))) {
            if (restore)
                return fail(QStringLiteral("提示:写回的原有数据校验失败"),
                            QStringLiteral("擦除区内原有数据写回后读出不一致(地址0x%1起),这些数据可能已丢失!")
                                .arg(range.first, 0, 16));
            return fail(QStringLiteral("提示:读校验失败"), {}, 100);
        }
        if (!verify_reads.isEmpty())
            return startRead(verify_reads.first().first, verify_reads.first().second);
        return nextPhase();
    }
    if (phase != Phase::Keep)
        return nextPhase();
    const QPair<qint64, qint64> range = keep_reads.takeFirst();
    image.replace(int(range.first - image_start), ReadList.size(), ReadList);
    if (!keep_reads.isEmpty())
        return startRead(keep_reads.first().first, keep_reads.first().second);
    nextPhase();
}

// The command cycle: every erase or program is preceded by a status poll, the chip must be
// ready, and a write enable goes out before the command unless the latch is already set. After
// the command the chip must finish within the step's limit and drop its latch: a latch still set
// means the chip ignored the command (its blocks are protected). Only the job's first write
// enable is followed by a status read that waits for the latch (a chip that never sets it would
// ignore every command without a trace); after that the status read that ends each step is the
// only one.

void SpiFlashEngine::startSteps(QList<Step> list)
{
    steps = std::move(list);
    step_index = 0;
    phase_total = 0;
    for (const Step &s : steps)
        phase_total += s.weight;
    startStep();
}

void SpiFlashEngine::startStep()
{
    issued = false;
    latch_awaited = false;
    wait_since = clock();
    poll();
}

void SpiFlashEngine::poll()
{
    transact(protocol::WriteReadLine(1, 1), QByteArray(1, char(ReadStatus)), 1, Purpose::Status);
}

void SpiFlashEngine::onStatus(quint8 status)
{
    if (phase == Phase::Identify) {
        if (status == 0xFF || Classify(status) != Status::Busy)
            return transact(protocol::WriteReadLine(1, 3), QByteArray(1, char(ReadIdentification)), 3, Purpose::ReadId);
        if (clock() - wait_since > chipLimit())
            return fail(QStringLiteral("提示:芯片一直忙,操作超时失败"));
        return poll();
    }
    switch (Classify(status)) {
    case Status::Busy:
        if (clock() - wait_since > steps[step_index].limit_ms)
            return fail(QStringLiteral("提示:芯片一直忙,操作超时失败"));
        return poll();
    case Status::Ready:
        // The status that ends a step also starts the next one: no second poll.
        if (issued && !stepDone())
            return;
        if (step_index >= steps.size()) // stopped between two steps
            return nextPhase();
        if (latch_awaited) {
            if (clock() - wait_since > LatchLimitMs)
                return fail(QStringLiteral("提示:写使能未生效,操作失败"));
            return poll();
        }
        latch_awaited = !latch_checked;
        wait_since = clock();
        return transact(protocol::WriteLine(1), QByteArray(1, char(WriteEnable)), 0, Purpose::WriteEnable);
    case Status::ReadyLatched:
        if (issued)
            return fail(QStringLiteral("提示:芯片未执行擦除或写入(写保护?),操作失败"));
        latch_checked = true;
        if (step_index >= steps.size())
            return nextPhase();
        return issue();
    }
}

void SpiFlashEngine::issue()
{
    issued = true;
    wait_since = clock();
    if (phase == Phase::Erasing && erases.size() > 0)
        emit progress(step_index * 100 / steps.size(), 100);
    transact(protocol::WriteLine(steps[step_index].bytes.size()), steps[step_index].bytes, 0, Purpose::Command);
}

bool SpiFlashEngine::stepDone()
{
    phase_done += steps[step_index].weight;
    if (phase == Phase::Index || phase == Phase::Data)
        emit progress(int(phase_done * 100 / qMax<qint64>(phase_total, 1)), 100);
    if (++step_index < steps.size()) {
        issued = false;
        latch_awaited = false;
        wait_since = clock();
        return true;
    }
    nextPhase();
    return false;
}
