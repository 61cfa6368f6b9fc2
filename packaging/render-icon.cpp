// Renders the program's SVG icon into the PNG sizes the desktop's icon theme looks for, or into
// a Windows icon file (the sizes as PNG images, as Windows reads them since Vista).
//   velmora-render-icon ICON.svg OUT-FOLDER SIZE...   writes OUT-FOLDER/SIZExSIZE/apps/velmora.png
//   velmora-render-icon --ico ICON.svg OUT.ico SIZE...

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <QtEndian>

#include <cstdio>

namespace {

QImage render(QSvgRenderer &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image;
}

template <typename T>
void put(QByteArray &out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// An .ico file: a header, one 16-byte entry per image, then the images (PNG data).
bool writeIco(const QString &path, const QList<QImage> &images)
{
    QList<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        pngs << png;
    }
    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, 1);  // an icon, not a cursor
    put<quint16>(out, quint16(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        out.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));  // 0 stands for 256
        out.append(char(0)).append(char(0));  // no palette
        put<quint16>(out, 1);   // planes
        put<quint16>(out, 32);  // bits per pixel
        put<quint32>(out, quint32(pngs[i].size()));
        put<quint32>(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        out += png;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.flush();
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool ico = args.size() > 1 && args[1] == QLatin1String("--ico");
    if (ico)
        args.removeAt(1);
    if (args.size() < 4) {
        std::fputs("usage: velmora-render-icon [--ico] ICON.svg OUT-FOLDER|OUT.ico SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "velmora-render-icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QList<QImage> images;
    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "velmora-render-icon: bad size %s\n", qPrintable(sizeText));
            return 2;
        }
        const QImage image = render(svg, size);
        if (ico) {
            images << image;
            continue;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/velmora.png"))) {
            std::fprintf(stderr, "velmora-render-icon: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    if (ico && !writeIco(args[2], images)) {
        std::fprintf(stderr, "velmora-render-icon: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
