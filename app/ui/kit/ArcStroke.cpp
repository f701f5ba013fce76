/*
 * Draws an arc or a full circle from the item's properties. The setters go through change(), which
 * stores a differing value, schedules a repaint and emits the signal the properties share; paint()
 * then works out the geometry from the fields and the item's current size.
 */
#include "kit/ArcStroke.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

ArcStroke::ArcStroke(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

template <typename T>
void ArcStroke::change(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    update();
    Q_EMIT shapeChanged();
}

void ArcStroke::setColor(const QColor &color) { change(m_color, color); }
void ArcStroke::setStrokeWidth(qreal width) { change(m_strokeWidth, width); }
void ArcStroke::setRadius(qreal radius) { change(m_radius, radius); }
void ArcStroke::setStartAngle(qreal degrees) { change(m_startAngle, degrees); }
void ArcStroke::setSweepAngle(qreal degrees) { change(m_sweepAngle, degrees); }
void ArcStroke::setRoundCap(bool round) { change(m_roundCap, round); }

void ArcStroke::paint(QPainter *painter)
{
    if (m_color.alpha() == 0 || m_strokeWidth <= 0 || m_sweepAngle == 0)
        return;
    // Half the pen lies outside its path, so the stroke width is taken off first: a 100 by 60 item
    // with a stroke of 4 gets radius 28.
    const qreal radius = m_radius >= 0 ? m_radius : (std::min(width(), height()) - m_strokeWidth) / 2;
    if (radius <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(m_roundCap ? Qt::RoundCap : Qt::FlatCap);
    painter->setPen(pen);
    const QRectF circle(width() / 2 - radius, height() / 2 - radius, 2 * radius, 2 * radius);
    // QPainter counts sixteenths of a degree, counter-clockwise.
    if (std::abs(m_sweepAngle) >= 360)
        painter->drawEllipse(circle);
    else
        painter->drawArc(circle, int(std::lround(-m_startAngle * 16)), int(std::lround(-m_sweepAngle * 16)));
}
