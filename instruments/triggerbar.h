#pragma once
// The trigger controls of a stream page, one row: "触发" with the mode, the channel, the edge,
// the level (ADC only, in volts) and "返回实时" (back to the live view).

#include "instruments/trigger.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

class TriggerBar : public QWidget
{
    Q_OBJECT
public:
    // `channels`: the channel texts in channel order; `level`: whether there is a level box.
    TriggerBar(const QStringList &channels, bool level, QWidget *parent);

    TriggerMode mode() const;
    TriggerEdge edge() const;
    int channel() const;
    double level() const; // volts; 0 without a level box

    QComboBox *mode_box = nullptr;
    QComboBox *channel_box = nullptr;
    QComboBox *edge_box = nullptr;
    QDoubleSpinBox *level_box = nullptr;
    QPushButton *live_button = nullptr; // "返回实时"

signals:
    // The mode, channel, edge or level was changed.
    void changed();
    void liveAsked();
};
