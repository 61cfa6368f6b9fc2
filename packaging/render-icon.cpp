// Renders the program's SVG icon into the PNG sizes the desktop's icon theme looks for.
//   velmora-render-icon ICON.svg OUT-FOLDER SIZE...   writes OUT-FOLDER/SIZExSIZE/apps/velmora.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four is the least: the program name, the SVG, the folder and one size.
    if (args.size() < 4) {
        std::fputs("usage: velmora-render-icon ICON.svg OUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "velmora-render-icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (const QString &sizeText : args.mid(3)) {
        // toInt gives 0 for text that is not a number, so the range check turns that away too.
        // Sizes before a bad one have been written by then.
        const int size = sizeText.toInt();
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "velmora-render-icon: bad size %s\n", qPrintable(sizeText));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialized pixels; without this, whatever the SVG leaves uncovered
        // would be garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // The painter has to let go of the image before it is saved.
        painter.end();
        // The second arg fills both %2 places: OUT and 48 give OUT/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/velmora.png"))) {
            std::fprintf(stderr, "velmora-render-icon: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
