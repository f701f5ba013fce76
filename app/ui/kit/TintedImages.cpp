#include "kit/TintedImages.h"

#include <QImageReader>
#include <QPainter>

QUrl TintedImages::address(const QUrl &drawing, const QColor &color)
{
    if (drawing.scheme() != QLatin1String("qrc") || !color.isValid())
        return drawing;
    return QUrl(QStringLiteral("image://%1/%2%3")
                    .arg(QLatin1String(kProvider), color.name(QColor::HexArgb).mid(1), drawing.path()));
}

TintedImageProvider::TintedImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage TintedImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    const QColor color(QLatin1Char('#') + id.left(slash));
    // Only the application's own resources: an address never reaches the disk.
    const QString path = QLatin1Char(':') + id.mid(slash);
    if (!color.isValid() || path.contains(QLatin1String("..")))
        return {};
    QImageReader reader(path);
    // An item not laid out yet asks for 0×0: draw at the drawing's own size.
    if (!requestedSize.isEmpty())
        reader.setScaledSize(requestedSize);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // The drawing's coverage, in the colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}
