// Renders the application icon's SVG into the PNG sizes of the hicolor theme:
//   ferrowick-render-icon ICON.svg OUT_DIR NAME SIZE…
// writes OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each size. Runs at build
// time, with no display.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 for bad usage or a bad size and 1 when the SVG can't be read or a PNG can't be
// written. Sizes are checked one by one as they are drawn, so a bad later size leaves the earlier
// PNGs on disk.
int main(int argc, char **argv)
{
    // Has to be set before QGuiApplication is built, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // args[0] is the program, so five arguments means at least one size.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: ferrowick-render-icon ICON.svg OUT_DIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "ferrowick-render-icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "ferrowick-render-icon: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and the icon is blended over whatever is there.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(0, 0, size, size));
        // Finishes painting before the image is saved below.
        painter.end();
        // Both %2 marks take the same number: size 48 gives OUT_DIR/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString out = folder + u'/' + args[3] + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(out, "PNG")) {
            std::fprintf(stderr, "ferrowick-render-icon: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
