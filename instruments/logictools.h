#pragma once
// The logic pen's automatic readouts and software trigger. The readouts cover each selected
// trace between the A/B markers when both are set, else inside the visible x range, of the
// traces on screen: the live sweep, or the triggered window the display holds. The trigger
// watches the points as the sweep makes them; a triggered window (as wide as the view when
// the trigger was armed) is gathered as its points arrive and drawn on curves of its own while
// the live traces go on filling, hidden, until the user goes back to the live view.

#include "instruments/logicdata.h"
#include "instruments/trigger.h"
#include "support/plot.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <array>
#include <vector>

class LOGIC;
class ReadoutTable;
class TriggerBar;

class LogicTools : public QObject, public LogicTraces
{
    Q_OBJECT
public:
    explicit LogicTools(LOGIC &page);

    ReadoutTable *table = nullptr;
    TriggerBar *bar = nullptr;
    TriggerState state;
    std::array<Plot::Curve, LogicChannels> held; // the triggered window, drawn instead of the traces

    // The sweep's points for the live traces pass through here on their way to `traces`.
    LogicTraces &watch(LogicTraces &traces);
    // A paint pass decoded its reports: draws the triggered window as far as it came.
    void captured();
    // A new capture or a cleared plot: back to the live view, times counted afresh.
    void restart();

    // The trace on screen, for the readouts and the A/B measurement: held or live.
    const Plot::Curve &shown(int channel) const;

    // The readout rows: per selected channel, its text and the readout cells.
    QList<QStringList> rows() const;

    void clearAll() override;
    void append(int channel, double x, double y) override;

private:
    void settingsChanged();
    void backToLive();
    // Starts the window of a trigger at `position`, with the points of the live traces before it.
    void take(qint64 position);

    LOGIC &page;
    LogicTraces *live = nullptr;
    qint64 sweeps = 0;       // sweeps completed in this capture
    int trigger_channel = 0; // as chosen in the bar, read once a change, not once a point
    TriggerEdge trigger_edge = TriggerEdge::Rising;
    int previous_level = -1; // of the trigger channel's last point; -1 none yet
    bool held_changed = false;
};
