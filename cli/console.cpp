/*
 * Writes a job's lines to standard output or standard error, prefixing each with the adapter name
 * when one is set. Progress is shown either as a bar redrawn in place on a terminal or as
 * occasional plain lines.
 */
#include "cli/console.h"

#include <QJsonDocument>

void Console::line(FILE *stream, const QString &text)
{
    // A bar drawn in place has no newline yet, so it is ended first. Otherwise this error or note
    // would be glued onto the bar.
    if (stream == err)
        endProgress();
    // JSON results on standard output carry the adapter inside the object, so they get no text
    // prefix.
    const QString prefix = adapter.isEmpty() || (stream == out && json) ? QString() : adapter + QStringLiteral(": ");
    const QByteArray bytes = (prefix + text).toUtf8();
    std::fprintf(stream, "%s\n", bytes.constData());
    std::fflush(stream);
}

void Console::result(const QString &text, const QJsonObject &object)
{
    if (json) {
        QJsonObject told = object;
        if (!adapter.isEmpty())
            told.insert(QStringLiteral("adapter"), adapter);
        line(out, QString::fromUtf8(QJsonDocument(told).toJson(QJsonDocument::Compact)));
    }
    else
        line(out, text);
}

void Console::error(const QString &text)
{
    line(err, QStringLiteral("tavrik-cli: ") + text);
}

void Console::note(const QString &text)
{
    if (!quiet)
        line(err, text);
}

void Console::detail(const QString &text)
{
    if (verbose && !quiet)
        line(err, text);
}

void Console::progress(const ProgressState &state)
{
    if (quiet)
        return;
    if (terminal) {
        // Redraws are throttled to one per 100 ms, but the final state (done reaching total) is
        // always drawn.
        if (bar_shown && drawn.isValid() && drawn.elapsed() < 100 && state.done < state.total)
            return;
        drawn.start();
        // "\r" returns to the start of the line and "\033[K" clears what a longer previous bar
        // left behind.
        std::fprintf(err, "\r%s\033[K", ProgressBarLine(state).toUtf8().constData());
        std::fflush(err);
        bar_shown = true;
        return;
    }
    // Example: 37% gives tenth 3, so a line appears only when the tenth or the stage changes. The
    // initial last_tenth of -1 lets the first call always print.
    const int tenth = ProgressPercent(state) / 10;
    if (state.stage == last_stage && tenth == last_tenth)
        return;
    last_stage = state.stage;
    last_tenth = tenth;
    line(err, ProgressPlainLine(state));
}

void Console::endProgress()
{
    if (!bar_shown)
        return;
    bar_shown = false;
    std::fputc('\n', err);
    std::fflush(err);
}
