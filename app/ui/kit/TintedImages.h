#pragma once

#include <QColor>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Line drawings of the application's resources in one colour, drawn at the
// size asked for: a plain image in the scene instead of an effect with an
// offscreen texture per icon. QML asks TintedImages.address(drawing, colour)
// for the image's source; the engine's "tinted" provider draws it.
class TintedImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr char kProvider[] = "tinted";

    using QObject::QObject;

    // "image://tinted/AARRGGBB/assets/images/globe.svg" for a drawing of the
    // resources ("qrc:/..."); any other address as it is.
    Q_INVOKABLE static QUrl address(const QUrl &drawing, const QColor &color);
};

class TintedImageProvider : public QQuickImageProvider {
public:
    TintedImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
