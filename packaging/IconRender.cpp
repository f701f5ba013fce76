// Renders the application icon's SVG to the PNG sizes of the desktop's icon
// theme: icon-render SOURCE.svg OUT_DIR SIZE... (OUT_DIR/SIZE.png each).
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
    // The program's own name counts as an argument, so four means a source, a folder and at least
    // one size.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: icon-render SOURCE.svg OUT_DIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "icon-render: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QDir().mkpath(args.at(2));
    for (qsizetype i = 3; i < args.size(); ++i) {
        const int size = args.at(i).toInt();
        // Text that is not a number also arrives here, because toInt gives 0 for it. Sizes listed
        // before it have already been written.
        if (size <= 0)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show wherever the drawing leaves the
        // background free.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        if (!image.save(QDir(args.at(2)).filePath(QStringLiteral("%1.png").arg(size))))
            return 1;
    }
    return 0;
}
