// qm_render_icon SVG OUT_DIR SIZE...: renders the app icon into OUT_DIR/SIZExSIZE/apps/quillmark.png for each
// size, with the same SVG renderer the app draws its icons with.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qm_render_icon SVG OUT_DIR SIZE...\n");
        return 2;
    }
    // Set before QGuiApplication is constructed, so it runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "qm_render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    // Sizes are handled in order; the first bad size or failed write stops the run, leaving
    // earlier sizes' icons in place.
    for (int i = 3; i < argc; ++i) {
        // toInt gives 0 for text that isn't a number, so such text fails the check below.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "qm_render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Cleared first because a new QImage holds undefined pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle, render fills the painter's whole device, scaling the SVG to
        // the square.
        renderer.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString file = folder + QStringLiteral("/quillmark.png");
        if (!QDir().mkpath(folder) || !image.save(file)) {
            std::fprintf(stderr, "qm_render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
