#pragma once
// The ADC page's automatic readouts and software trigger. The readouts cover the part of the
// curves on screen inside the visible x range: the live windows, or the triggered window the
// display holds. The trigger looks at the samples as they are decoded; a triggered window is
// copied as its samples arrive (the buffers go on filling underneath) and takes the place of
// the live windows on screen, for the cursor and in the CSV export too, with the trigger point
// marked, until the user goes back to the live view. It starts a tenth of its length before
// the trigger, or at the capture's first sample when that is later.

#include "instruments/oscdata.h"
#include "instruments/trigger.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <array>

class OSC;
class ReadoutTable;
class TriggerBar;

class OscTools : public QObject
{
    Q_OBJECT
public:
    explicit OscTools(OSC &page);

    ReadoutTable *table = nullptr;
    TriggerBar *bar = nullptr;
    TriggerState state;

    // The page decoded `appended` samples per channel (before it draws).
    void captured(const std::array<int, OscChannels> &appended);
    // Draws the triggered window when the display holds one; false in the live view.
    bool drawFrozen();
    // The buffers were emptied, or the display duration changed: back to the live view.
    void cleared();
    void durationChanged();

    // Sample numbers count the samples of a channel since the page was made.
    qint64 total = 0;
    // The triggered window as far as it has come: channel k's samples from `held_first` on.
    std::array<SampleRing, OscChannels> held;
    qint64 held_first = 0;
    // What the page shows and reads: the held window while there is one, else the live ones.
    const SampleRing &shown(int k) const;
    int shownLength(int k) const;

    // The readout rows: per channel of the capture, its text and the readout cells.
    QList<QStringList> rows() const;

private:
    void settingsChanged();
    void backToLive();
    // Copies the samples of the triggered window that arrived since the last copy.
    void fillWindow();

    OSC &page;
    bool held_changed = false;
};
