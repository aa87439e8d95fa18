/*
 * Shows received text in one QString, with `starts` holding the index where each displayed line
 * begins. An append extends `starts` from the last line on, and relayout rebuilds it only when the
 * column count changes. Painting turns the scroll bar value into a line index and draws
 * fixed-width glyph cells. A single-shot timer merges bursts of appends into one scroll and
 * repaint. The selection is a pair of character indexes into `text`.
 */
#include "buses/receivearea.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

namespace {
// Space left of the text, in pixels.
constexpr qreal Margin = 2;
// A screen full of text takes about half a millisecond to draw, so appended text is put on
// screen at most this often (ms), not once per append: at once after a quiet spell, else when
// this much time has passed since the last time.
constexpr int ShowInterval = 200;

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Adds the line starts of `text` found from the start of its last line, starts.last(), on.
void extendLineStarts(const QString &text, int columns, QVector<int> &starts)
{
    // Requires `starts` to be non-empty, with its last entry being the start of the last line.
    const int size = text.size();
    int start = starts.last();
    // A "\n" appended after a line ending in "\r" completes that line end.
    if (start > 0 && start < size && text[start - 1] == QLatin1Char('\r') && text[start] == QLatin1Char('\n'))
        starts.last() = ++start;
    int i = start;
    while (i < size) {
        const QChar c = text[i];
        if (isLineEnd(c)) {
            // A "\r\n" pair is skipped as one line end; a lone "\r" at the end of the text is
            // completed by the check above.
            i += (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
            starts.append(i);
            start = i;
            continue;
        }
        // Wrapping happens only when another character arrives. At 4 columns, "abcdefghij" gives
        // {0,4,8}; "abcd" stays {0}; "abcd\n" gives {0,5}, with no empty wrapped line.
        if (i - start == columns) {
            starts.append(i);
            start = i;
        }
        ++i;
    }
}
} // namespace

namespace receivearea {

QVector<int> LineStarts(const QString &text, int columns)
{
    QVector<int> starts{0};
    extendLineStarts(text, columns, starts);
    return starts;
}

} // namespace receivearea

ReceiveArea::ReceiveArea(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Opaque, so that moving its slider does not repaint the widgets behind it.
    verticalScrollBar()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    since_shown.start();
    // relayout sets the glyphs, metrics and columns before anything is drawn; `since_shown` is
    // already running for the first showLater.
    relayout();
}

void ReceiveArea::appendText(const QString &more)
{
    text += more;
    extendLineStarts(text, column_count, starts);
    showLater();
}

void ReceiveArea::clear()
{
    text.clear();
    // The selection is reset too, because its indexes point into the cleared text.
    starts = {0};
    select_from = select_to = 0;
    showLater();
}

QString ReceiveArea::selectedText() const
{
    // The selection can run backwards when dragged up or left, so it is normalised here.
    return text.mid(qMin(select_from, select_to), qAbs(select_to - select_from));
}

void ReceiveArea::selectAll()
{
    select_from = 0;
    select_to = text.size();
    viewport()->update();
}

void ReceiveArea::copy() const
{
    if (select_from != select_to)
        QGuiApplication::clipboard()->setText(selectedText());
}

void ReceiveArea::relayout()
{
    raw_font = QRawFont::fromFont(font());
    // Non-printable codes 0 to 255 map to the space glyph; value(0) gives glyph 0 if the font has
    // none.
    glyphs.resize(256);
    for (int code = 0; code < 256; ++code) {
        const QChar c(code);
        glyphs[code] = raw_font.glyphIndexesForString(c.isPrint() ? QString(c) : QStringLiteral(" ")).value(0);
    }
    const QFontMetrics metrics(font());
    char_width = metrics.horizontalAdvance(QLatin1Char('0'));
    line_height = metrics.lineSpacing();
    // Example: a 404 px viewport with 8 px cells gives (404 - 4) / 8 = 50 columns. Starts are
    // rebuilt only when this number changes, but the view always scrolls to the end.
    const int columns = qMax(1, int((viewport()->width() - 2 * Margin) / char_width));
    if (columns != column_count) {
        column_count = columns;
        starts = receivearea::LineStarts(text, column_count);
    }
    showEnd();
}

void ReceiveArea::showLater()
{
    if (!show_timer.isActive())
        show_timer.start(int(qBound<qint64>(0, ShowInterval - since_shown.elapsed(), ShowInterval)), this);
}

void ReceiveArea::showEnd()
{
    QScrollBar *bar = verticalScrollBar();
    const int rows = qMax(1, int(viewport()->height() / line_height));
    bar->setPageStep(rows);
    // Example: 100 lines with 20 visible rows gives the range 0..80, so the maximum value puts the
    // newest line on the last row.
    bar->setRange(0, qMax(0, starts.size() - rows));
    bar->setValue(bar->maximum());
    viewport()->update();
}

int ReceiveArea::lineEnd(int line) const
{
    const int start = starts[line];
    int end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    // Trailing line-end characters are cut off, so they are neither drawn nor selectable.
    while (end > start && isLineEnd(text[end - 1]))
        --end;
    return end;
}

void ReceiveArea::drawCells(QPainter &painter, int from, int to, const QPointF &at) const
{
    // Each character takes one cell at (i - from) × char_width. Characters from 256 up get a space
    // glyph in the run and are then drawn over it with drawText and font fallback. A surrogate
    // pair is drawn from its high half and still takes two cells.
    QVector<quint32> indexes(to - from);
    QVector<QPointF> positions(to - from);
    QVector<int> others; // characters beyond Latin-1 (Chinese text), drawn with the fonts that have them
    for (int i = from; i < to; ++i) {
        const ushort code = text[i].unicode();
        if (code >= 256)
            others.append(i);
        indexes[i - from] = glyphs[code < 256 ? code : ' '];
        positions[i - from] = QPointF((i - from) * char_width, 0);
    }
    QGlyphRun run;
    run.setRawFont(raw_font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(at, run);
    for (int k = 0; k < others.size(); ++k) {
        const int i = others[k];
        const QChar c = text[i];
        if (c.isLowSurrogate())
            continue; // drawn with its high half
        const bool pair = c.isHighSurrogate() && i + 1 < to && text[i + 1].isLowSurrogate();
        painter.drawText(at + QPointF((i - from) * char_width, 0), text.mid(i, pair ? 2 : 1));
    }
}

// Characters are drawn as glyphs in fixed cells, without text shaping: drawing a line as text
// costs several times as much.
void ReceiveArea::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const qreal ascent = raw_font.ascent();
    const int selectStart = qMin(select_from, select_to);
    const int selectEnd = qMax(select_from, select_to);
    const int first = verticalScrollBar()->value();
    // One row more than fits is drawn, to cover a partly visible line, and the count is capped at
    // the last line.
    const int last = qMin(starts.size() - 1, first + int(viewport()->height() / line_height) + 1);
    for (int line = first; line <= last; ++line) {
        const int start = starts[line];
        const int end = lineEnd(line);
        const qreal top = (line - first) * line_height;
        // The pen is reset for each line because the selection pass below changes it.
        painter.setPen(palette().color(QPalette::Text));
        drawCells(painter, start, end, QPointF(Margin, top + ascent));
        // The selection is clipped to this line's drawable part; it is filled and its text is
        // drawn again in the highlight colours.
        const int from = qMax(selectStart, start);
        const int to = qMin(selectEnd, end);
        if (from < to) {
            const QRectF cells(Margin + (from - start) * char_width, top, (to - from) * char_width, line_height);
            painter.fillRect(cells, palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
            drawCells(painter, from, to, QPointF(cells.left(), top + ascent));
        }
    }
}

void ReceiveArea::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ReceiveArea::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void ReceiveArea::scrollContentsBy(int, int)
{
    // No pixels are scrolled: paintEvent reads the scroll bar value, so the whole viewport is
    // repainted.
    viewport()->update();
}

void ReceiveArea::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

int ReceiveArea::positionAt(const QPoint &point) const
{
    const int line =
        qBound(0, verticalScrollBar()->value() + qFloor(qreal(point.y()) / line_height), starts.size() - 1);
    // The column is rounded to the nearest cell boundary, so a click on the right half of a
    // character lands after it. A point past the line's end goes to that end.
    const int column = qBound(0, qRound((point.x() - Margin) / char_width), lineEnd(line) - starts[line]);
    return starts[line] + column;
}

void ReceiveArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press starts an empty selection; moving with the left button held extends it.
    select_from = select_to = positionAt(event->pos());
    viewport()->update();
}

void ReceiveArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    select_to = positionAt(event->pos());
    viewport()->update();
}

void ReceiveArea::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Copy is disabled while the selection is empty.
    menu.addAction(QStringLiteral("复制"), this, &ReceiveArea::copy)->setEnabled(select_from != select_to);
    menu.addAction(QStringLiteral("全选"), this, &ReceiveArea::selectAll);
    menu.exec(event->globalPos());
}

void ReceiveArea::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == show_timer.timerId()) {
        // A QBasicTimer repeats until stopped, so it is stopped first. Restarting `since_shown`
        // here lets showLater measure the next delay.
        show_timer.stop();
        since_shown.start();
        showEnd();
        emit shown();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
