#pragma once
// The flash jobs over the link: read the identification, read a range, erase, write a range
// (keeping the bytes of the erased units around it), burn a file image, each optionally followed
// by a verify read. Every job starts by identifying the chip. Bytes kept from before an erase are
// always written back, even when the job is stopped, and always read back and compared. No
// widgets: the flash window drives and shows it, and so can any other front end. Replies come in
// through DealData; what the user should see goes out through the signals.

#include "link/rcvdata.h"
#include "link/transfer.h"
#include "engines/memory/flashimage.h"
#include "engines/memory/flashplan.h"

#include <QObject>
#include <QPointer>

#include <functional>

class SpiFlashEngine : public QObject
{
    Q_OBJECT
public:
    // The jobs, numbered as the window's `select_step`.
    enum Job {
        Idle = 0,
        ReadIdJob,
        ReadJob,
        WriteJob,
        ChipEraseJob,
        BlockEraseJob,
        SectorEraseJob,
        BurnJob,
        WriteAtJob
    };
    enum class Phase { None, Identify, Keep, Erasing, Index, Data, Verify, Reading };
    using Clock = std::function<qint64()>; // monotonic milliseconds

    // How long the chip may keep the latch clear after a write enable, or stay busy programming.
    static constexpr int LatchLimitMs = 1000;
    static constexpr int ProgramLimitMs = 1000;
    // How long a read's data may pause once the adapter has acknowledged the read.
    static constexpr int DataLimitMs = 1000;

    explicit SpiFlashEngine(QObject *parent = nullptr);

    QPointer<RcvData> rcvClass;
    void setClock(Clock clock) { this->clock = std::move(clock); }

    // Each starts a job and returns the empty text, or returns why it did not start (nothing sent).
    QString ReadID();
    QString ReadOut(qint64 address, qint64 length);
    QString Erase(Job kind, qint64 address); // ChipEraseJob, BlockEraseJob or SectorEraseJob
    // Writes `data` at `address`; kind WriteJob never verifies, WriteAtJob does when asked.
    QString Write(Job kind, qint64 address, const QByteArray &data, bool verify);
    QString Burn(const spiflash::FlashImage &image, bool verify);
    // Ends the job. Once an erase of a write or burn is out, the job first writes back the bytes
    // it kept from the erased units (and reads them back), then ends as stopped; a stop while it
    // does so changes nothing, unless the reply it waits for was lost: then the chip's status is
    // read and the write-back goes on. Otherwise it ends at once and nothing is sent. Nothing
    // happens while idle.
    void Stop();
    // True while a stopped job writes back the bytes it kept.
    bool restoring() const { return restore; }
    // Ends the job at once, even while it writes back kept bytes: those not yet written are lost.
    void Abandon();

    Job select_step = Idle;
    Phase phase = Phase::None;
    QByteArray id;       // the identification last read
    QByteArray savedata; // the bytes of the last plain read

    // Bytes of the current phase done and to do, and when it began (for the rate).
    qint64 phase_done = 0;
    qint64 phase_total = 0;
    qint64 phase_started = 0;
    qint64 now() const { return clock(); }

public slots:
    void DealData(const Report &report);

signals:
    void hint(const QString &text);
    void progress(int value, int maximum); // maximum 0: busy, without a value
    void message(const QString &text);     // for a message box
    void identified(const QByteArray &id);
    void dataShown(const QByteArray &bytes); // a read or a verify to be shown
    void finished(bool ok);

private:
    enum class Purpose { Status, WriteEnable, Command, ReadId, Read };
    struct Step {
        QByteArray bytes; // the SPI bytes: opcode, address, data
        int limit_ms;
        int weight; // bytes it counts for in the progress
        qint64 address = 0; // of a page program: where its data go
        int kept = 0;       // of a page program: how many of its first data bytes were kept
    };

    void reset();
    void begin(Job job);
    void setPhase(Phase next, const char *hint_text);
    void nextPhase();
    void fail(const QString &hint_text, const QString &message = {}, int progress_value = 0);
    void finish(const QString &hint_text);
    qint64 chipLimit() const;

    void dataMissing();
    void transact(const QByteArray &line, const QByteArray &spi, int read_count, Purpose purpose);
    void transactionDone();

    void startRead(qint64 address, qint64 length);
    void requestRead();
    void takeReadData(const Report &report);
    void readDone();

    void startSteps(QList<Step> list);
    void startStep();
    void poll();
    void onStatus(quint8 status);
    // Counts the step done; true when another step of the phase follows (else the next phase has
    // begun).
    bool stepDone();
    void issue();

    QList<Step> dataSteps() const;
    QList<Step> keptParts(const QList<Step> &list) const;
    QList<QPair<qint64, qint64>> verifyRanges() const;
    void startVerifyRead();
    void verified();
    void ended(const QString &hint_text, bool ok);

    Clock clock;

    // The transaction under way. A reply late past the link's watch is still awaited (the chip's
    // waits have their own limits); its limit is for the data of a read, which the watch does
    // not cover.
    Transfer transfer;
    Purpose purpose = Purpose::Status;
    int request_read = 0;
    QByteArray answer;

    // Reads.
    qint64 address = 0;
    qint64 ReadLength = 0;
    qint64 ReadSum = 0;
    QByteArray ReadList; // bytes received of the whole read
    QList<QPair<qint64, qint64>> keep_reads;

    // The command cycle.
    QList<Step> steps;
    int step_index = 0;
    bool issued = false;
    bool latch_awaited = false;
    bool latch_checked = false; // the chip has set its latch once in this job
    bool settled = false; // the identification has waited for a busy chip
    bool reply_overdue = false; // the link has told that the awaited reply did not come in time
    qint64 wait_since = 0;

    // The job's plan.
    qint64 range_limit = 0;  // the written or erased range must end by here (chip size)
    qint64 single_erase = 0; // address of a block or sector erase
    QList<spiflash::Erase> erases;
    qint64 write_start = 0;    // first written byte
    qint64 image_start = 0;    // the image covers the erased span (or the written range)
    QByteArray image;          // what the span holds once written: kept bytes and new data
    QList<QByteArray> records; // index records of a burn
    qint64 erased_end = 0;     // a stopped job writes back what it kept below here
    QList<QPair<qint64, qint64>> verify_reads; // ranges still to read back and compare
    qint64 shown_from = 0;                     // first byte read or verified that is shown
    bool verify = false;                       // the user's data are read back and shown
    bool restore = false;                      // stopped: writing back the kept bytes
};
