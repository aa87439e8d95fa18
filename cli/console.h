#pragma once
// Where a job's words go: results on standard output (a line of text, or one JSON object per
// result with --json), notes, progress and errors on standard error. One console per adapter, so
// that jobs on several adapters can each say whose result a line is.

#include "cli/progressline.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <cstdio>

class Console
{
public:
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool terminal = false; // standard error is a terminal: the bar is redrawn in place
    // The adapter whose job this console tells, when jobs run on several: its serial number (or
    // path) goes before every line ("TVK2026120001: ") and into every JSON object. Empty for one.
    QString adapter;
    FILE *out = stdout;
    FILE *err = stderr;

    // A result: the text, or with --json the object.
    void result(const QString &text, const QJsonObject &object);
    // Always shown: what went wrong.
    void error(const QString &text);
    // Shown unless quiet.
    void note(const QString &text);
    // Shown when verbose.
    void detail(const QString &text);
    // Shown unless quiet, at a bounded rate: on a terminal the bar at most every 100 ms, else a
    // line at each new tenth.
    void progress(const ProgressState &state);
    // Ends a bar drawn in place, so that the next line starts on its own.
    void endProgress();

private:
    void line(FILE *stream, const QString &text);

    QElapsedTimer drawn;
    bool bar_shown = false;
    QString last_stage;
    int last_tenth = -1;
};
