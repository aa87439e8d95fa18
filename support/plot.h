#pragma once
// The program's plot: one QCustomPlot with an optional right-aligned rich-text label above it.
// Curves are fed incrementally (points appended at the end, old ones dropped at the front) and
// the widget redraws at a bounded rate, at most once per RedrawInterval while changes arrive.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCPGraph;
class QCPItemLine;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCustomPlot;
class QLabel;
class QTimer;

class Plot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RedrawInterval = 40; // ms

    explicit Plot(QWidget *parent = nullptr);

    // One curve of the plot, a line through its points in the order given (keys ascending).
    class Curve
    {
    public:
        Curve() = default;
        bool isValid() const { return graph != nullptr; }
        int size() const;
        bool isEmpty() const { return size() == 0; }
        double keyAt(int index) const;
        double valueAt(int index) const;

        void append(double key, double value);
        void append(const double *keys, const double *values, int count);
        // Drops the `count` oldest points.
        void dropFront(int count);
        // Gives point i the key i × spacing (a uniformly sampled curve that scrolled).
        void setUniformKeys(double spacing);
        // Replaces every point; for small curves such as markers.
        void setPoints(const QVector<double> &keys, const QVector<double> &values);
        void clear();
        void setVisible(bool visible);
        bool isVisible() const;

    private:
        friend class Plot;
        explicit Curve(QCPGraph *graph) : graph(graph) {}
        QCPGraph *graph = nullptr;
    };

    // A point on a curve with an arrow from a text label whose bottom centre stands above it.
    class Marker
    {
    public:
        Marker() = default;
        // Puts the point at `fraction` (0 … 1) of the curve's key range and shows it.
        void show(double fraction, const QString &text);
        void hide();
        bool isVisible() const;

    private:
        friend class Plot;
        QCPGraph *graph = nullptr;
        QCPItemTracer *tracer = nullptr;
        QCPItemLine *arrow = nullptr;
        QCPItemText *label = nullptr;
    };

    // A uniformly sampled series reduced for drawing: its samples, counted from the first since
    // the last clear, fall into blocks of `block` samples (a block a pixel column), and the
    // drawing of a window of the newest m samples holds of each block its lowest and its highest
    // sample in the order they came, plus the window's first and last sample. A block once
    // complete never changes, so appending costs O(1) and a window's points O(m / block + block),
    // however long the window.
    class Envelope
    {
    public:
        // Starts over with blocks of `samples` (at least 1), keeping up to `kept` samples.
        void reset(int samples, int kept);
        void clear();
        void append(double value);
        int block() const { return block_size; }
        qint64 blocks() const { return block_count; } // complete blocks so far
        // The points of the window of the newest m samples (m no more than kept and appended):
        // keys are i × spacing for window index i; valueAt(i) gives the value of window index i.
        void window(int m, double spacing, const std::function<double(int)> &valueAt, QVector<double> *keys,
                    QVector<double> *values) const;

    private:
        struct Block {
            qint64 low_at = 0, high_at = 0; // sample numbers
            double low = 0.0, high = 0.0;
            // Widens the block to the sample `value` numbered `at`.
            void take(qint64 at, double value);
        };
        std::vector<Block> ring; // complete blocks, a ring of `capacity`
        int capacity = 0;
        qint64 first_block = 0;   // number of the oldest block kept
        qint64 block_count = 0;   // complete blocks so far
        Block current;
        qint64 total = 0;         // samples appended
        int block_size = 1;
    };

    enum Symbol { NoSymbol, Circle, Hexagon };
    Curve addCurve(const QColor &colour, Symbol symbol = NoSymbol, const QColor &symbol_fill = QColor());
    Marker addMarker(const Curve &curve, const QColor &colour);

    void setAxisLabels(const QString &x, const QString &y);
    void setTitle(const QString &title);
    void setGrid(bool on);
    // The visible ranges, exactly as given (no margin).
    void setRanges(double x_lower, double x_upper, double y_lower, double y_upper);
    QRectF ranges() const; // x, y, width, height in data coordinates
    // Pan and zoom with the mouse along the given orientations.
    void setMouseAxes(Qt::Orientations orientations);
    // Panning or zooming either plot along x moves both.
    void linkXAxis(Plot &other);
    void setBackground(const QColor &colour);
    QColor background() const;

    // The rich-text line above the plot; its row is there from the start once reserved, so
    // that the plot does not move when a text first appears.
    void reserveLabel();
    void setLabel(const QString &rich_text);
    QString label() const;

    // The plot area in scene (widget) coordinates, and the mapping of a scene position to data.
    QRectF sceneRect() const;
    QPointF toData(const QPointF &scene) const;
    QPointF toScene(const QPointF &data) const;

    // A dashed vertical line across the plot area at `key` (a trigger point), or none.
    void markKey(double key, const QColor &colour);
    void unmarkKey();
    bool keyMarked() const;
    double markedKey() const;

    // A context-menu entry on the plot.
    void addMenuAction(const QString &text, std::function<void()> action);

    // The samples of a pixel column when `samples` span the plot area's width (at least 1).
    int columnBlock(int samples) const;

    // Redraws within RedrawInterval; further requests until then are merged into that one.
    // A hidden plot redraws when it is shown again.
    void requestReplot();
    // The same when only the curves' points changed: the redraw then draws the curves (and
    // the markers) alone, over the background, grid, axes and titles of the last redraw.
    void requestCurvesReplot();
    // Redraws now what was asked for (after a pass that changed every curve, or for a benchmark).
    void replotNow();

    QCustomPlot *widget() const { return plot; }

signals:
    void mouseMoved(const QPointF &scene);
    // The plot became visible (its page was brought to the front).
    void shown();
    void mouseClicked(Qt::MouseButton button, const QPointF &scene);
    // The visible x range changed (panned, zoomed or set).
    void viewChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *text_label;
    QCustomPlot *plot;
    QTimer *redraw;
    QCPItemStraightLine *key_mark;
    QColor background_colour = Qt::white;
    bool replot_pending = false; // asked for while hidden
    bool curves_only = true;     // no request since the last redraw was for more than the curves
};
