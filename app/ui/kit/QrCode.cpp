/*
 * Turns a text into a grid of dark and light modules and paints it as filled squares. setText
 * encodes once per changed text and stores the grid with its side length; paint only reads them,
 * so a new colour or size needs no new encoding. A text that yields no code leaves the side length
 * 0, and then at most the background is drawn.
 */
#include "kit/QrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>

QrCode::QrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

std::vector<bool> QrCode::encode(const QString &text, int *size)
{
    *size = 0;
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits. Null means failure, for
    // example a text too long for a QR code; *size is then still 0.
    QRcode *code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    const int width = code->width;
    std::vector<bool> dark(std::size_t(width) * std::size_t(width));
    // Only the lowest bit tells dark from light; the library keeps other marks in the rest of the
    // byte.
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1;
    QRcode_free(code);
    *size = width;
    return dark;
}

void QrCode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_dark = encode(m_text, &m_size);
    Q_EMIT textChanged();
    update();
}

void QrCode::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void QrCode::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    Q_EMIT backgroundChanged();
    update();
}

void QrCode::setQuietZone(qreal pixels)
{
    if (qFuzzyCompare(pixels, m_quietZone))
        return;
    m_quietZone = pixels;
    Q_EMIT quietZoneChanged();
    update();
}

void QrCode::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (m_background.alpha() > 0)
        painter->fillRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_background);
    if (m_size == 0)
        return;
    // Whole pixels per module keep the edges sharp for a camera.
    const int module = int(std::floor((side - 2 * m_quietZone) / m_size));
    if (module < 1)
        return;
    // In a 200 × 200 item with quiet zone 8 and 25 modules, 184 / 25 = 7.36 gives 7 pixels per
    // module, so the code is 175 wide and starts at round(12.5) = 13.
    const qreal codeSide = qreal(module) * m_size;
    const qreal left = std::round((width() - codeSide) / 2);
    const qreal top = std::round((height() - codeSide) / 2);
    for (int row = 0; row < m_size; ++row) {
        for (int column = 0; column < m_size; ++column) {
            if (m_dark[std::size_t(row) * std::size_t(m_size) + std::size_t(column)])
                painter->fillRect(QRectF(left + column * module, top + row * module, module, module), m_color);
        }
    }
}
