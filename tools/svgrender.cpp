// svgrender SOURCE.svg OUTPUT [WIDTH HEIGHT]
// Renders an SVG drawing into any picture format Qt writes (png, jpg, ico), chosen by
// the output's extension. Without a size the drawing's own size is used.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: svgrender SOURCE.svg OUTPUT [WIDTH HEIGHT]\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgrender: cannot read %s\n", argv[1]);
        return 1;
    }
    QSize size = renderer.defaultSize();
    if (argc == 5)
        size = QSize(std::atoi(argv[3]), std::atoi(argv[4]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    const bool opaque = out.endsWith(".jpg", Qt::CaseInsensitive);
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(out, nullptr, opaque ? 92 : -1)) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
