/*
 * Builds the single row of trigger controls for a stream page and reads their state back as
 * trigger values. The mode and edge boxes are filled in the order of TriggerModeTexts and
 * TriggerEdgeTexts, so a box's current index is the enum value. Any change to a box emits changed,
 * and the live button emits liveAsked; the owner reads mode(), channel(), edge() and level() when
 * it handles these.
 */
#include "instruments/triggerbar.h"

#include "support/screenunit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TriggerBar::TriggerBar(const QStringList &channels, bool level, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("触发"), this));
    mode_box = new QComboBox(this);
    // Items go in array order, so index 0 is TriggerMode::Off and the casts in mode() and edge()
    // hold only while this order matches the enums.
    for (const char *text : TriggerModeTexts)
        mode_box->addItem(QString::fromUtf8(text));
    channel_box = new QComboBox(this);
    channel_box->addItems(channels);
    edge_box = new QComboBox(this);
    for (const char *text : TriggerEdgeTexts)
        edge_box->addItem(QString::fromUtf8(text));
    for (QComboBox *box : {mode_box, channel_box, edge_box}) {
        row->addWidget(box);
        // qOverload picks the int form of currentIndexChanged, so all three boxes report through
        // the same changed signal.
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &TriggerBar::changed);
    }
    if (level) {
        row->addWidget(new QLabel(QStringLiteral("电平"), this));
        level_box = new QDoubleSpinBox(this);
        level_box->setRange(0.0, 6.5535);
        level_box->setDecimals(4);
        level_box->setSingleStep(0.1);
        level_box->setSuffix(QStringLiteral("V"));
        level_box->setValue(1.0);
        // With keyboard tracking off, valueChanged fires only when typing is finished, not on each
        // keystroke, so changed is emitted once for a typed level.
        level_box->setKeyboardTracking(false);
        row->addWidget(level_box);
        connect(level_box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TriggerBar::changed);
    }
    live_button = new QPushButton(QStringLiteral("返回实时"), this);
    live_button->setFixedWidth(ControlWidth());
    row->addWidget(live_button);
    row->addStretch();
    connect(live_button, &QPushButton::clicked, this, &TriggerBar::liveAsked);
}

TriggerMode TriggerBar::mode() const
{
    return TriggerMode(mode_box->currentIndex());
}

TriggerEdge TriggerBar::edge() const
{
    return TriggerEdge(edge_box->currentIndex());
}

int TriggerBar::channel() const
{
    return channel_box->currentIndex();
}

double TriggerBar::level() const
{
    // level_box stays null when the bar was built with level false, and 0.0 is returned then.
    return level_box ? level_box->value() : 0.0;
}
