#pragma once
// The adapter's side of the link: takes command reports as the adapter's firmware does and
// answers with the reports the adapter would send. Each function of the adapter adds its
// commands here; what the adapter sends is handed to the sink given at construction.

#include <QByteArray>
#include <QString>

#include <functional>

class SimAdapter
{
public:
    enum class Model { Tavrik, Orvel, Tavrik2 };
    struct Identity {
        Model model;
        const char *name;    // as given after --simulate=
        quint16 vendor_id;
        quint16 product_id;
        const char *boot;    // boot version, tells the program the model
    };
    static const Identity &identity(Model model);
    // The model named "tavrik", "orvel" or "tavrik2"; false for any other name.
    static bool modelByName(const QString &name, Model *model);

    using Sink = std::function<void(const QByteArray &report)>;
    SimAdapter(Model model, Sink sink);

    const Identity &identity() const { return identity(model); }

    // One 65-byte command report from the host.
    void handle(const QByteArray &report);

    // Version fields of the "!V" reply; an empty application version means only the loader runs.
    QString app_version = QStringLiteral("1.0.3.1");
    QString serial_number = QStringLiteral("TVK2026120001");

    // A 65-byte input report: report id 0, the text, the data, zero fill.
    static QByteArray replyReport(const QByteArray &text, const QByteArray &data = {});

private:
    void reply(const QByteArray &text, const QByteArray &data = {}) { sink(replyReport(text, data)); }
    void replyVersion();

    Model model;
    Sink sink;
};
