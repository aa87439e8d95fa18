#pragma once
// The bootloader programming sequence without widgets: start, certification, erase, blank
// check, program, verify, read chip, read and write data, go, and the automatic cycles. A
// dialog (or a command-line front end) gives it the chip, the image and a transport for its
// bus, calls one operation at a time and shows what the signals report.
//
// Every operation is a plan: the list of exchanges it makes with the target (write a frame and
// take its ACK, take a further answer, collect data bytes), built from the image and the chip
// before anything is sent. The engine walks the plan one exchange at a time; a NACK fails the
// operation, a transport that gives up aborts it, and Stop ends it.

#include "engines/bootloader/bootframes.h"
#include "engines/bootloader/boottransport.h"
#include "engines/bootloader/mytarnmap.h"
#include "engines/bootloader/targetimage.h"
#include "engines/pendingaction.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// The status texts of an operation in the programmer windows; `begin` is nullptr where the
// status stays as it was when the operation begins.
struct BootOperationTexts {
    const char *begin;
    const char *success;
    const char *failure;
};
const BootOperationTexts &BootTexts(BootOperation operation);

// What a programmer knows before an operation: whether the adapter's bus is open, the chosen
// chip (none: nullptr) and whether a HEX image is loaded.
struct BootSetup {
    bool device_open = false;
    const MyTarnmap *chip = nullptr;
    bool image_loaded = false;
};
// What an operation needs beyond an open bus and a chosen chip.
struct BootNeeds {
    bool image = false;
    bool packet_size = false; // the chip's packet size is checked first
};
// Why an operation may not start, and whether that is told as a warning or as information.
struct BootRefusal {
    QString text;
    bool warning = false;
};
// The chip must be chosen: "请先选择芯片!".
std::optional<BootRefusal> ChipRefusal(const MyTarnmap *chip);
// The first check an operation fails, in the order: bus open, chip chosen, image loaded, packet
// size; nothing when it may start.
std::optional<BootRefusal> CheckBeforeOperation(const BootSetup &setup, BootNeeds needs);

// One exchange of a plan.
struct BootStep {
    enum Kind {
        Write,  // write `frame`, take its ACK
        Answer, // take the further answer of the operation
        Data,   // collect `count` bytes of `piece`
    };
    Kind kind = Write;
    BootFrame frame;
    int count = 0;
    int piece = -1;         // Data: the image piece the bytes belong to
    bool piece_end = false; // Data: the piece's last packet
    int progress = -1;      // percent to show once the step has its answer; -1 leaves the bar
};

class BootEngine : public QObject
{
    Q_OBJECT
public:
    struct Options {
        BootBus bus = BootBus::I2C;
        int start_repeats = 1;   // start frames written again after a NACK, at every start
        int interval_time = 0;   // ms between the stages of auto mode
        bool crc_verify = false; // verify by the target's CRC-32 of each piece (CAN)
    };
    // Pause before a start frame is written again after a NACK.
    static constexpr int delay_time = 1;

    BootEngine(BootTransport *transport, const Options &options, QObject *parent = nullptr);

    // The chip in use: its packet size and whether auto mode passes its certification.
    void setChip(int packetSize, bool certification);
    // The image to work on; none until a file is loaded.
    void setImage(const std::optional<TargetImage> &image);
    const std::optional<TargetImage> &image() const { return target_image; }
    // The random value and the pass (32 bytes each) that the certification sends, or none when
    // the typed values are not valid.
    void setCertificationValues(const std::optional<QByteArray> &randoms, const std::optional<QByteArray> &passes);

    // The plans; empty when the operation cannot be framed (no image, a packet size outside 1
    // to 256, values missing). Pure: they depend on their arguments only.
    static QList<BootStep> StartPlan();
    static QList<BootStep> CertificationPlan(const QByteArray &randoms, const QByteArray &passes);
    static QList<BootStep> ErasePlan(const TargetImage &image, BootBus bus);
    static QList<BootStep> BlankCheckPlan(const TargetImage &image);
    static QList<BootStep> ProgramPlan(const TargetImage &image, int packetSize);
    // Read every packet back (verify by comparison, read chip): Data steps per packet.
    static QList<BootStep> ReadPlan(const TargetImage &image, int packetSize, BootOperation operation);
    static QList<BootStep> CrcPlan(const TargetImage &image);
    static QList<BootStep> ReadDataPlan(quint32 address);
    static QList<BootStep> WriteDataPlan(quint32 address, quint32 value);
    static QList<BootStep> GoPlan(quint32 address);

    // The operations. Each ends whatever runs, then begins; false (and nothing sent) when its
    // plan is empty.
    bool StartBoot();
    bool Certification();
    bool Erase();
    bool CheckEmpty();
    bool Burn();
    bool Verify();
    bool ReadChip();
    bool ReadData(quint32 address);
    bool WriteData(quint32 address, quint32 value);
    bool Go(quint32 address);
    // `cycles` times start, certification (when the chip wants it), erase, blank check,
    // program and verify. A failure ends the cycle and auto mode: an operation started by hand
    // afterwards runs alone.
    bool AutoBurn(int cycles);
    // Ends the operation and auto mode; the transport sends nothing more.
    void Stop();

    BootOperation operation() const { return running; }
    bool autoMode() const { return iscontinueburn; }
    int cyclesDone() const { return sumburncountsucc; }
    // The bytes read back by the last verify or read chip, one list per piece, and the start
    // texts of those pieces (the image the run was made with).
    const QList<QByteArray> &readback() const { return comparebuffer; }
    QStringList readbackStarts() const { return job_image ? job_image->HexStartAddress : QStringList(); }
    // Writes the bytes read back by the last read chip as a HEX file at `path`; false when there
    // is nothing to write or the file cannot be written.
    bool SaveReadback(const QString &path) const;

signals:
    // An operation writes its first frame (after the target's reset, for the start).
    void begun(BootOperation operation);
    void progressed(int percent);
    void succeeded(BootOperation operation);
    // A NACK, or read-back bytes that differ from the image.
    void failed(BootOperation operation);
    // The transport gave up (`error` the adapter's text, empty for a time-out); the engine has
    // stopped as Stop does.
    void aborted(const QString &error);
    // The read data's word, the first byte received the least significant.
    void valueRead(quint32 value);
    // Auto mode completed a cycle; finished once `done` reaches the cycles wanted.
    void cycleDone(int done, bool finished);
    // Auto mode reached the certification without valid values: nothing was sent, auto mode
    // stays as it was.
    void certificationRefused();

private:
    // Makes the plan the running one; run() also writes its first frame.
    bool begin(BootOperation operation, const QList<BootStep> &plan);
    bool run(BootOperation operation, const QList<BootStep> &plan);
    void next();
    void answered(const BootReply &reply);
    void fail();
    void succeed();
    // Runs `action` after `ms` milliseconds, at once for 0; Stop cancels it.
    void pause(int ms, std::function<void()> action);
    // The stage that follows `done` in auto mode.
    void continueAuto(BootOperation done);

    QPointer<BootTransport> transport;
    Options options;
    PendingAction pausing;

    int singlesenddatacount = 0;
    bool is_certification = false;
    std::optional<TargetImage> target_image;
    std::optional<TargetImage> job_image; // the image of the running verify or read chip
    std::optional<QByteArray> randoms_data;
    std::optional<QByteArray> certifications_data;

    BootOperation running = BootOperation::None;
    QList<BootStep> plan;
    int at = 0; // the step under way
    int resendstart = 0;
    QList<QByteArray> comparebuffer;

    bool iscontinueburn = false;
    int sumburncount = 0;
    int sumburncountsucc = 0;
};
