#pragma once
// The adapter's side of the link: takes command reports as the adapter's firmware does and
// answers with the reports the adapter would send. Each function of the adapter adds its
// commands here; what the adapter sends is handed to the sink given at construction. One bus
// or stream function is in use at a time: one that opens leaves the one in use before it.

#include "sim/simclock.h"
#include "sim/simfunction.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class SimAdapter : public SimPort
{
public:
    enum class Model { Tavrik, Orvel, Tavrik2 };
    struct Identity {
        Model model;
        const char *name; // as given after --simulate=
        quint16 vendor_id;
        quint16 product_id;
        const char *boot;  // boot version, tells the program the model
        quint32 app_start; // where the loader writes the application
        quint32 flash_end; // first address past the flash
    };
    static const Identity &identity(Model model);
    // The model named "tavrik", "orvel" or "tavrik2"; false for any other name.
    static bool modelByName(const QString &name, Model *model);

    using Sink = std::function<void(const QByteArray &report)>;
    SimAdapter(Model model, Sink sink);
    ~SimAdapter() override;

    const Identity &identity() const { return identity(model); }

    // One 65-byte command report from the host.
    void handle(const QByteArray &report);

    // Called when the application accepts "?U": the adapter leaves the bus and comes back in
    // its loader (the backend plays the cable).
    std::function<void()> onRestart;
    bool inLoader() const { return app_version.isEmpty(); }

    // The word the application requires after "?U" before it restarts in its loader. The
    // adapter's firmware fixes it; the program sends the same word unless told otherwise.
    static constexpr const char *GuardWord = "5AA5C33C";

    // The loader's check value over the image it took, as the adapter's CRC unit computes it:
    // CRC-32 with the polynomial 0x04C11DB7, start value 0xFFFFFFFF, each little-endian 32-bit
    // word XORed into the register and shifted through it bit by bit, most significant bit
    // first; no reflection, no final XOR. The loader takes whole words only; bytes after the
    // last whole word are not counted.
    static quint32 checkValue(const QByteArray &image);

    // True while a function streams; stream() then sends what has come due on the clock.
    bool streaming() const;
    void stream();

    // Puts the chips of every function, also of those added later, on `clock` (the steady
    // clock until then).
    void setClock(SimClock &clock);

    // Version fields of the "!V" reply; an empty application version means only the loader runs.
    QString app_version = QStringLiteral("1.0.3.1");
    QString serial_number = QStringLiteral("TVK2026120001");

    // A 65-byte input report: report id 0, the text, the data, zero fill.
    static QByteArray replyReport(const QByteArray &text, const QByteArray &data = {});

    void reply(const QByteArray &text, const QByteArray &data = {}) override { sink(replyReport(text, data)); }
    void sendData(const QByteArray &bytes, int per_report = 52) override;

    // Adds a function of the adapter; the adapter owns it.
    template <typename F, typename... Args> F &add(Args &&...args)
    {
        functions.push_back(std::make_unique<F>(std::forward<Args>(args)...));
        functions.back()->setClock(*clock);
        return static_cast<F &>(*functions.back());
    }

    // The function of type F (the adapter has one of each), or nullptr. A simulated device on
    // one of its buses reaches it here, on the thread that writes to the adapter.
    template <typename F> F *function() const
    {
        for (const auto &f : functions) {
            if (auto *found = dynamic_cast<F *>(f.get()))
                return found;
        }
        return nullptr;
    }

private:
    void replyVersion();
    void enterLoader(const QList<QByteArray> &fields);
    // The loader's side of a firmware update; false for lines it does not take.
    bool loaderCommand(const QList<QByteArray> &fields, const QByteArray &afterLine);
    void configure(const QByteArray &line);
    void startDataPhase(qint64 count, int read_count);
    void takeChunk(const QByteArray &line, const QByteArray &afterLine);
    // The function in use: the adapter runs one at a time.
    SimFunction *openFunction() const;

    Model model;
    Sink sink;
    SimClock *clock = &SimClock::real();
    std::vector<std::unique_ptr<SimFunction>> functions;

    // The data phase of "?W 0 n" / "?WR 0 0 n r": bytes announced, bytes taken so far.
    qint64 phase_count = 0;
    int phase_read = 0;
    QByteArray phase_bytes;

    // The image the loader is taking: words announced, bytes so far, end mark seen.
    qint64 loader_expected = -1;
    QByteArray loader_image;
    bool loader_end_mark = false;
};
