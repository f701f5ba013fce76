#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// A QR code of a text: square modules and square finder eyes in one colour,
// drawn as large as the item allows, with a quiet zone around it.
class QrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    // Empty space around the code, in pixels.
    Q_PROPERTY(qreal quietZone READ quietZone WRITE setQuietZone NOTIFY quietZoneChanged)
    // Modules per side; 0 when the text cannot be encoded.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCode(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    qreal quietZone() const { return m_quietZone; }
    void setQuietZone(qreal pixels);
    int modules() const { return m_size; }

    void paint(QPainter *painter) override;

    // The dark modules of a text's code, row by row (size × size); empty
    // when it cannot be encoded.
    static std::vector<bool> encode(const QString &text, int *size);

Q_SIGNALS:
    void textChanged();
    void colorChanged();
    void backgroundChanged();
    void quietZoneChanged();

private:
    QString m_text;
    QColor m_color = Qt::black;
    QColor m_background = Qt::transparent;
    qreal m_quietZone = 8;
    std::vector<bool> m_dark;
    int m_size = 0;
};
