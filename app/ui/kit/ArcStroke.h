#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// One stroked arc around the item's centre, painted antialiased into the
// item's picture. Angles in degrees, 0 at three o'clock, clockwise. Drawn
// without an offscreen layer or a multisampled pass: the scene graph shows it
// like any picture.
class ArcStroke : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY shapeChanged)
    // Of the stroke's middle line; negative: as large as the item allows.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle NOTIFY shapeChanged)
    Q_PROPERTY(qreal sweepAngle READ sweepAngle WRITE setSweepAngle NOTIFY shapeChanged)
    Q_PROPERTY(bool roundCap READ roundCap WRITE setRoundCap NOTIFY shapeChanged)
public:
    explicit ArcStroke(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal startAngle() const { return m_startAngle; }
    void setStartAngle(qreal degrees);
    qreal sweepAngle() const { return m_sweepAngle; }
    void setSweepAngle(qreal degrees);
    bool roundCap() const { return m_roundCap; }
    void setRoundCap(bool round);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shapeChanged();

private:
    template <typename T>
    void change(T &field, const T &value);

    QColor m_color = Qt::black;
    qreal m_strokeWidth = 4;
    qreal m_radius = -1;
    qreal m_startAngle = 0;
    qreal m_sweepAngle = 360;
    bool m_roundCap = false;
};
