#pragma once
// Answers the window's choice of adapter as a user does: looks at what is offered and selected,
// clicks a row, then OK (or cancels).

#include "promptrecorder.h"

#include <QStringList>

struct AdapterChoosing {
    // Filled when the choice is shown: the serial numbers offered, and the row selected first.
    QStringList serials;
    int preselected = -1;
    int shown = 0;

    // From now on, every choice is answered by clicking `row` (-1: leave the selection) and OK,
    // or Cancel when `cancel`.
    void answer(PromptRecorder &prompts, int row, bool cancel = false);
};
