#pragma once
// The receive display of the terminal pages: read-only text in a fixed-pitch font, wrapped at
// the column count and at line ends. An append looks at the appended text and the last line
// only, however much text is shown already, and a repaint draws only the visible lines.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QRawFont>
#include <QString>
#include <QVector>

namespace receivearea {
// Where each shown line of `text` starts at `columns` characters per line. A "\r\n" pair, a lone
// "\r" or a lone "\n" ends a line (and is not shown); a full line goes on in the next one. The
// last line may be empty (text ending in a line end).
QVector<int> LineStarts(const QString &text, int columns);
} // namespace receivearea

class QPainter;

class ReceiveArea : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReceiveArea(QWidget *parent = nullptr);

    // Adds text at the end. The newest line is scrolled into view and drawn once the event loop
    // runs, at most ten times a second for all text appended meanwhile, and shown() follows (for
    // an empty text too).
    void appendText(const QString &more);
    void clear();
    // Everything appended since the last clear.
    QString toPlainText() const { return text; }
    int textLength() const { return text.size(); }

    // Characters per line: as many as fit the viewport's width.
    int columns() const { return column_count; }
    const QVector<int> &lineStarts() const { return starts; }

    QString selectedText() const;
    void selectAll();
    void copy() const;

signals:
    // Appended text has been scrolled into view and is being drawn.
    void shown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void relayout();
    void showLater();
    // Scrolls to the newest line and repaints.
    void showEnd();
    int lineEnd(int line) const;
    int positionAt(const QPoint &point) const;
    void drawCells(QPainter &painter, int from, int to, const QPointF &at) const;

    QBasicTimer show_timer;
    QElapsedTimer since_shown;
    QString text;
    QVector<int> starts{0};
    int column_count = 1;
    int char_width = 1;
    int line_height = 1;
    QRawFont raw_font;
    QVector<quint32> glyphs; // of the characters 0 to 255, blanks for those not printable
    int select_from = 0;     // where the selection was started and where it reaches
    int select_to = 0;
};
