#include "support/plot.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// A line graph that draws its visible points itself on linear axes: the plot's curves hold
// thousands of points, and mapping them to pixels in one tight pass costs a fraction of the
// general path. Up to a few points a pixel column it draws the polyline through the same
// pixel positions the general path computes, a horizontal run of points as one stroke; when
// the visible points outnumber the columns several times it draws each column once: its
// first, lowest, highest and last point, the picture the full polyline gives, in one pass
// with no copies.
class DenseGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        QCPAxis *keys = mKeyAxis.data();
        QCPAxis *values = mValueAxis.data();
        if (!keys || !values || mDataContainer->isEmpty() || !mScatterStyle.isNone() || mLineStyle != lsLine ||
            mBrush.style() != Qt::NoBrush || keys->orientation() != Qt::Horizontal ||
            keys->scaleType() != QCPAxis::stLinear || values->scaleType() != QCPAxis::stLinear ||
            keys->rangeReversed() || values->rangeReversed()) {
            QCPGraph::draw(painter);
            return;
        }
        const QCPGraphDataContainer::const_iterator begin = mDataContainer->findBegin(keys->range().lower);
        const QCPGraphDataContainer::const_iterator end = mDataContainer->findEnd(keys->range().upper);
        if (end - begin < 2) { // a lone point: the general path decides what it shows
            QCPGraph::draw(painter);
            return;
        }
        const int columns = keys->axisRect()->width();
        if (end - begin < 4 * columns)
            drawPoints(painter, begin, end);
        else
            drawColumns(painter, begin, end, columns);
    }

private:
    // Each point where the axes put it, with the axes' own arithmetic, so that every point
    // lands on the pixel the general path gives it.
    void drawPoints(QCPPainter *painter, QCPGraphDataContainer::const_iterator begin,
                    QCPGraphDataContainer::const_iterator end)
    {
        const QCPRange key_range = mKeyAxis->range();
        const QCPRange value_range = mValueAxis->range();
        const QRect area = mKeyAxis->axisRect()->rect();
        const double key_width = area.width();
        const double key_left = area.left();
        const double value_height = area.height();
        const double value_bottom = area.bottom();
        QPen pen = mPen;
        // A 1 px pen drawn as the hairline it is on screen, as the general path does.
        if (qFuzzyCompare(pen.widthF(), 1.0))
            pen.setWidth(0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->setAntialiasing(false);
        std::vector<QPointF> line(size_t(end - begin));
        size_t n = 0;
        for (auto it = begin; it != end; ++it) {
            // A value that is not a number leaves a gap, as in the general path.
            if (!std::isfinite(it->value)) {
                painter->drawPolyline(line.data(), int(n));
                n = 0;
                continue;
            }
            const QPointF point((it->key - key_range.lower) / key_range.size() * key_width + key_left,
                                value_bottom - (it->value - value_range.lower) / value_range.size() * value_height);
            // A level held over many points (a logic trace between edges, a steady voltage)
            // is one horizontal stroke: its inner points are left out, its pixels stay the same.
            if (n >= 2 && line[n - 1].y() == point.y() && line[n - 2].y() == point.y())
                line[n - 1] = point;
            else
                line[n++] = point;
        }
        painter->drawPolyline(line.data(), int(n));
    }

    void drawColumns(QCPPainter *painter, QCPGraphDataContainer::const_iterator begin,
                     QCPGraphDataContainer::const_iterator end, int columns)
    {
        QCPAxis *keys = mKeyAxis.data();
        QCPAxis *values = mValueAxis.data();
        // Linear axes: pixel = origin + coordinate × scale.
        const double key_scale = keys->coordToPixel(1.0) - keys->coordToPixel(0.0);
        const double key_origin = keys->coordToPixel(0.0);
        const double value_scale = values->coordToPixel(1.0) - values->coordToPixel(0.0);
        const double value_origin = values->coordToPixel(0.0);
        QVector<QPointF> line;
        line.reserve(4 * columns + 16);
        int column = 0;
        double first = 0, low = 0, high = 0, last = 0;
        bool open = false;
        // Values stay data coordinates within a column and become pixels when it is done.
        auto flush = [&] {
            line.append(QPointF(column, value_origin + first * value_scale));
            if (low != high) {
                line.append(QPointF(column, value_origin + low * value_scale));
                line.append(QPointF(column, value_origin + high * value_scale));
            }
            line.append(QPointF(column, value_origin + last * value_scale));
        };
        for (auto it = begin; it != end; ++it) {
            const double x = key_origin + it->key * key_scale;
            const double y = it->value;
            const int at = int(x); // the point left of the view may share column 0
            if (open && at == column) {
                low = std::min(low, y);
                high = std::max(high, y);
                last = y;
                continue;
            }
            if (open)
                flush();
            column = at;
            first = low = high = last = y;
            open = true;
        }
        flush();
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        // Column by column the line is mostly vertical strokes: smoothing buys nothing there.
        painter->setAntialiasing(false);
        painter->drawPolyline(line.constData(), line.size());
    }
};

// The lowest paint buffer, kept opaque: it starts as the plot's background instead of
// transparent. The plot's background is always a plain colour.
class OpaqueBuffer : public QCPPaintBufferPixmap
{
public:
    OpaqueBuffer(const QSize &size, double ratio, const QBrush &background)
        : QCPPaintBufferPixmap(size, ratio), background(background)
    {
    }
    void clear(const QColor &) override { mBuffer.fill(background.color()); }
    const QPixmap &pixmap() const { return mBuffer; }

private:
    const QBrush &background;
};

// The buffer of the curves, opaque too: it starts as a copy of the buffer below (background and
// grid) whenever the curves are drawn, so that it holds everything beneath the axes and a
// repaint starts from it instead of blending it over the buffer below. The pixels are copied
// into the buffer it has: sharing the pixmap below would make the painter detach it, a new
// image of the plot's size allocated, faulted in and freed again at every redraw.
class CurveBuffer : public QCPPaintBufferPixmap
{
public:
    CurveBuffer(const QSize &size, double ratio, const OpaqueBuffer &below)
        : QCPPaintBufferPixmap(size, ratio), below(below)
    {
    }
    void clear(const QColor &) override {}
    QCPPainter *startPainting() override
    {
        QCPPainter *painter = QCPPaintBufferPixmap::startPainting();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawPixmap(0, 0, below.pixmap());
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return painter;
    }

private:
    const OpaqueBuffer &below;
};

// The plot's layers in three buffers: background and grid; the curves and markers (redrawn
// alone when only their points changed); the axes and titles. Only the last two are copied
// to the window on a repaint.
class OpaquePlot : public QCustomPlot
{
public:
    explicit OpaquePlot(QWidget *parent) : QCustomPlot(parent)
    {
        layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
        layer(QStringLiteral("main"))->setMode(QCPLayer::lmBuffered);
        // The plot keeps the buffers it has and adds any others above them.
        auto *base = new OpaqueBuffer(viewport().size(), bufferDevicePixelRatio(), mBackgroundBrush);
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(base));
        mPaintBuffers.append(
            QSharedPointer<QCPAbstractPaintBuffer>(new CurveBuffer(viewport().size(), bufferDevicePixelRatio(), *base)));
        connect(this, &QCustomPlot::afterReplot, this, [this] { resized = false; });
    }

    // Lays the axes out for the plot's present size while the redraw of a resize is still
    // due, so that pixel positions and widths are those the next paint shows.
    void settleLayout()
    {
        if (resized)
            updateLayout();
    }

protected:
    // A resized plot redraws its buffers once, when its window's layout has settled (a window
    // being shown resizes it several times), or before that when it is painted.
    void resizeEvent(QResizeEvent *) override
    {
        setViewport(rect());
        if (resized)
            return;
        resized = true;
        QTimer::singleShot(0, this, [this] {
            if (resized)
                replot(rpQueuedRefresh);
        });
    }

    // From the curves' buffer up: it covers the whole widget with the background already.
    void paintEvent(QPaintEvent *) override
    {
        if (resized)
            replot(rpQueuedRefresh);
        QCPPainter painter(this);
        if (!painter.isActive())
            return;
        for (int i = mPaintBuffers.size() > 1 ? 1 : 0; i < mPaintBuffers.size(); ++i)
            mPaintBuffers.at(i)->draw(&painter);
    }

private:
    bool resized = false; // the buffers' redraw for the present size is still due
};

// The plot laid out for its present size (OpaquePlot::settleLayout).
const QCustomPlot *Settled(QCustomPlot *plot)
{
    static_cast<OpaquePlot *>(plot)->settleLayout();
    return plot;
}
} // namespace

void Plot::Envelope::reset(int samples, int kept)
{
    block_size = std::max(1, samples);
    capacity = kept / block_size + 2;
    ring.assign(size_t(capacity), Block());
    clear();
}

void Plot::Envelope::clear()
{
    first_block = 0;
    block_count = 0;
    total = 0;
}

void Plot::Envelope::Block::take(qint64 at, double value)
{
    if (value < low) {
        low = value;
        low_at = at;
    }
    if (value > high) {
        high = value;
        high_at = at;
    }
}

void Plot::Envelope::append(double value)
{
    const qint64 at = total++;
    if (at % block_size == 0)
        current = {at, at, value, value};
    else
        current.take(at, value);
    if (total % block_size == 0) {
        ring[size_t(block_count % capacity)] = current;
        ++block_count;
        first_block = std::max<qint64>(first_block, block_count - capacity);
    }
}

void Plot::Envelope::window(int m, double spacing, const std::function<double(int)> &valueAt, QVector<double> *keys,
                            QVector<double> *values) const
{
    keys->clear();
    values->clear();
    if (m <= 0)
        return;
    const qint64 start = total - m; // sample number of window index 0
    // At most the first sample, two of the cut block, two of each whole block, two of the
    // block in progress and the last sample: written in place, trimmed at the end.
    const int most = int(2 * (m / block_size + 3));
    keys->resize(most);
    values->resize(most);
    double *key_at = keys->data();
    double *value_at = values->data();
    int n = 0;
    auto add = [&](qint64 at, double value) {
        const double key = double(at - start) * spacing;
        if (n > 0 && key_at[n - 1] == key)
            return;
        key_at[n] = key;
        value_at[n] = value;
        ++n;
    };
    auto addBlock = [&](const Block &b) {
        if (b.low_at <= b.high_at) {
            add(b.low_at, b.low);
            add(b.high_at, b.high);
        } else {
            add(b.high_at, b.high);
            add(b.low_at, b.low);
        }
    };
    add(start, valueAt(0));
    // The block the window starts in, cut at the window's start, from the samples themselves.
    const qint64 first_whole = (start + block_size - 1) / block_size;
    const qint64 cut_end = std::min<qint64>(first_whole * block_size, total);
    if (cut_end > start + 1) {
        Block cut{start, start, valueAt(0), valueAt(0)};
        for (qint64 at = start + 1; at < cut_end; ++at)
            cut.take(at, valueAt(int(at - start)));
        addBlock(cut);
    }
    for (qint64 b = std::max(first_whole, first_block); b < block_count; ++b)
        addBlock(ring[size_t(b % capacity)]);
    if (total % block_size != 0 && block_count * block_size >= start)
        addBlock(current);
    add(total - 1, valueAt(m - 1));
    keys->resize(n);
    values->resize(n);
}

int Plot::Curve::size() const
{
    return graph->data()->size();
}

double Plot::Curve::keyAt(int index) const
{
    return graph->data()->at(index)->key;
}

double Plot::Curve::valueAt(int index) const
{
    return graph->data()->at(index)->value;
}

void Plot::Curve::append(double key, double value)
{
    graph->data()->add(QCPGraphData(key, value));
}

void Plot::Curve::append(const double *keys, const double *values, int count)
{
    // Point by point: a batch whose keys equal the last key would otherwise be put in front.
    QCPGraphDataContainer &data = *graph->data();
    for (int i = 0; i < count; ++i)
        data.add(QCPGraphData(keys[i], values[i]));
}

void Plot::Curve::dropFront(int count)
{
    QCPGraphDataContainer &data = *graph->data();
    if (count >= data.size())
        data.clear();
    else if (count > 0)
        data.removeBefore(data.at(count)->key);
}

void Plot::Curve::setUniformKeys(double spacing)
{
    int i = 0;
    for (QCPGraphData &point : *graph->data())
        point.key = spacing * i++;
}

void Plot::Curve::setPoints(const QVector<double> &keys, const QVector<double> &values)
{
    graph->setData(keys, values, true);
}

void Plot::Curve::clear()
{
    graph->data()->clear();
}

void Plot::Curve::setVisible(bool visible)
{
    graph->setVisible(visible);
}

bool Plot::Curve::isVisible() const
{
    return graph->visible();
}

void Plot::Marker::show(double fraction, const QString &text)
{
    const QCPGraphDataContainer &data = *graph->data();
    double key = 0.0;
    if (!data.isEmpty()) {
        const double first = data.constBegin()->key;
        const double last = (data.constEnd() - 1)->key;
        key = first + qBound(0.0, fraction, 1.0) * (last - first);
    }
    tracer->setGraph(graph);
    tracer->setGraphKey(key);
    tracer->updatePosition();
    label->setText(text);
    // The label stands centred above its point, moved sideways as far as it takes to stay
    // whole inside the plot area at either edge.
    const QRect area = Settled(tracer->parentPlot())->axisRect()->rect();
    const QRect text_rect = QFontMetrics(label->font()).boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignCenter, text);
    const double half = (text_rect.width() + label->padding().left() + label->padding().right()) / 2.0;
    const double x = tracer->position->pixelPosition().x();
    double shift = 0.0;
    if (x + half > area.right())
        shift = area.right() - (x + half);
    if (x + shift - half < area.left())
        shift = area.left() - (x - half);
    label->position->setCoords(shift, -40);
    tracer->setVisible(true);
    arrow->setVisible(true);
    label->setVisible(true);
}

void Plot::Marker::hide()
{
    // Off its curve while hidden, so that an empty curve is never traced.
    tracer->setGraph(nullptr);
    tracer->setVisible(false);
    arrow->setVisible(false);
    label->setVisible(false);
}

bool Plot::Marker::isVisible() const
{
    return label->visible();
}

Plot::Plot(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    text_label = new QLabel(this);
    text_label->setTextFormat(Qt::RichText);
    text_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text_label->hide();
    plot = new OpaquePlot(this);
    plot->setNoAntialiasingOnDrag(true);
    // The plot fills its whole area itself: nothing beneath it is painted first.
    plot->setAttribute(Qt::WA_OpaquePaintEvent);
    layout->addWidget(text_label);
    layout->addWidget(plot, 1);

    redraw = new QTimer(this);
    redraw->setSingleShot(true);
    redraw->setInterval(RedrawInterval);
    connect(redraw, &QTimer::timeout, this, &Plot::replotNow);
    // A whole redraw, whoever asked for it (a resize), answers every redraw asked for before it.
    connect(plot, &QCustomPlot::afterReplot, this, [this] {
        redraw->stop();
        curves_only = true;
    });

    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) { emit mouseMoved(event->localPos()); });
    connect(plot, &QCustomPlot::mousePress, this,
            [this](QMouseEvent *event) { emit mouseClicked(event->button(), event->localPos()); });
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, &Plot::viewChanged);
    key_mark = new QCPItemStraightLine(plot);
    key_mark->setVisible(false);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QList<QAction *> entries = plot->actions();
        if (!entries.isEmpty())
            QMenu::exec(entries, plot->mapToGlobal(at), nullptr, plot);
    });
}

Plot::Curve Plot::addCurve(const QColor &colour, Symbol symbol, const QColor &symbol_fill)
{
    QCPGraph *graph = new DenseGraph(plot->xAxis, plot->yAxis);
    graph->setPen(QPen(colour));
    graph->setAdaptiveSampling(true);
    // The curves come at most a few points a pixel column (envelopes, square waves): mostly
    // vertical and horizontal strokes, which smoothing does not improve but makes costly.
    // Symbols stay smooth.
    graph->setAntialiased(false);
    const QBrush fill = symbol_fill.isValid() ? QBrush(symbol_fill) : QBrush(Qt::NoBrush);
    if (symbol == Circle) {
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour), fill, 8));
    } else if (symbol == Hexagon) {
        QPainterPath hexagon;
        for (int i = 0; i < 6; ++i) {
            const QPointF corner(4.5 * std::cos(M_PI / 3 * i), 4.5 * std::sin(M_PI / 3 * i));
            if (i == 0)
                hexagon.moveTo(corner);
            else
                hexagon.lineTo(corner);
        }
        hexagon.closeSubpath();
        graph->setScatterStyle(QCPScatterStyle(hexagon, QPen(colour), fill));
    }
    return Curve(graph);
}

Plot::Marker Plot::addMarker(const Curve &curve, const QColor &colour)
{
    Marker marker;
    marker.tracer = new QCPItemTracer(plot);
    marker.graph = curve.graph;
    marker.tracer->setInterpolating(true);
    marker.tracer->setStyle(QCPItemTracer::tsCircle);
    marker.tracer->setSize(6);
    marker.tracer->setPen(QPen(colour));
    marker.tracer->setBrush(colour);

    marker.label = new QCPItemText(plot);
    marker.label->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    marker.label->position->setParentAnchor(marker.tracer->position);
    marker.label->position->setType(QCPItemPosition::ptAbsolute);
    marker.label->position->setCoords(0, -40);
    marker.label->setColor(colour);

    marker.arrow = new QCPItemLine(plot);
    marker.arrow->setPen(QPen(colour));
    marker.arrow->setHead(QCPLineEnding::esSpikeArrow);
    marker.arrow->start->setParentAnchor(marker.label->bottom);
    marker.arrow->end->setParentAnchor(marker.tracer->position);
    marker.hide();
    return marker;
}

void Plot::setAxisLabels(const QString &x, const QString &y)
{
    plot->xAxis->setLabel(x);
    plot->yAxis->setLabel(y);
}

void Plot::setTitle(const QString &title)
{
    plot->plotLayout()->insertRow(0);
    auto *element = new QCPTextElement(plot, title);
    element->setLayer(QStringLiteral("axes")); // drawn with the axes, not with every curve redraw
    plot->plotLayout()->addElement(0, 0, element);
}

void Plot::setGrid(bool on)
{
    plot->xAxis->grid()->setVisible(on);
    plot->yAxis->grid()->setVisible(on);
}

void Plot::setRanges(double x_lower, double x_upper, double y_lower, double y_upper)
{
    plot->xAxis->setRange(x_lower, x_upper);
    plot->yAxis->setRange(y_lower, y_upper);
    requestReplot();
}

QRectF Plot::ranges() const
{
    const QCPRange x = plot->xAxis->range();
    const QCPRange y = plot->yAxis->range();
    return {x.lower, y.lower, x.size(), y.size()};
}

void Plot::setMouseAxes(Qt::Orientations orientations)
{
    plot->setInteractions(orientations ? QCP::iRangeDrag | QCP::iRangeZoom : QCP::Interactions());
    plot->axisRect()->setRangeDrag(orientations);
    plot->axisRect()->setRangeZoom(orientations);
}

void Plot::linkXAxis(Plot &other)
{
    auto follow = [](QCPAxis *to) {
        return [to](const QCPRange &range) {
            if (to->range() != range) {
                to->setRange(range);
                to->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
            }
        };
    };
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), other.plot, follow(other.plot->xAxis));
    connect(other.plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), plot, follow(plot->xAxis));
}

void Plot::setBackground(const QColor &colour)
{
    background_colour = colour;
    plot->setBackground(colour);
    requestReplot();
}

QColor Plot::background() const
{
    return background_colour;
}

void Plot::reserveLabel()
{
    text_label->setMinimumHeight(text_label->fontMetrics().height() + 4);
    text_label->show();
}

void Plot::setLabel(const QString &rich_text)
{
    text_label->setText(rich_text);
    if (!rich_text.isEmpty())
        text_label->show();
}

QString Plot::label() const
{
    return text_label->text();
}

QRectF Plot::sceneRect() const
{
    return QRectF(Settled(plot)->axisRect()->rect());
}

QPointF Plot::toData(const QPointF &scene) const
{
    const QCustomPlot *laid_out = Settled(plot);
    return {laid_out->xAxis->pixelToCoord(scene.x()), laid_out->yAxis->pixelToCoord(scene.y())};
}

QPointF Plot::toScene(const QPointF &data) const
{
    const QCustomPlot *laid_out = Settled(plot);
    return {laid_out->xAxis->coordToPixel(data.x()), laid_out->yAxis->coordToPixel(data.y())};
}

void Plot::markKey(double key, const QColor &colour)
{
    key_mark->setPen(QPen(colour, 1, Qt::DashLine));
    key_mark->point1->setCoords(key, 0);
    key_mark->point2->setCoords(key, 1);
    key_mark->setVisible(true);
    requestReplot();
}

void Plot::unmarkKey()
{
    if (!key_mark->visible())
        return;
    key_mark->setVisible(false);
    requestReplot();
}

bool Plot::keyMarked() const
{
    return key_mark->visible();
}

double Plot::markedKey() const
{
    return key_mark->point1->coords().x();
}

void Plot::addMenuAction(const QString &text, std::function<void()> action)
{
    auto *entry = new QAction(text, plot);
    connect(entry, &QAction::triggered, this, std::move(action));
    plot->addAction(entry);
}

int Plot::columnBlock(int samples) const
{
    return std::max(1, samples / std::max(1, Settled(plot)->axisRect()->width()));
}

void Plot::requestReplot()
{
    curves_only = false;
    requestCurvesReplot();
}

void Plot::requestCurvesReplot()
{
    if (!isVisible()) {
        replot_pending = true;
        return;
    }
    if (!redraw->isActive())
        redraw->start();
}

void Plot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit shown();
    if (replot_pending) {
        replot_pending = false;
        requestReplot();
    }
}

void Plot::replotNow()
{
    redraw->stop();
    replot_pending = false;
    // A layer's own redraw falls back to the whole plot when the plot's buffers need it (a
    // resize, the first redraw).
    if (curves_only)
        plot->layer(QStringLiteral("main"))->replot();
    else
        plot->replot(QCustomPlot::rpQueuedRefresh);
    curves_only = true;
}
