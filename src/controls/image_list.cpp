/*
 * Makes the mask colour transparent once, at construction, so drawing only copies one cell of the
 * strip.
 */
#include "controls/image_list.h"

#include <QPainter>
#include <QPoint>

namespace pictavor {

ImageList::ImageList(const QImage& strip, int imageWidth, const QColor& maskColour)
    : m_cx(imageWidth > 0 ? imageWidth : 0) {
    QImage image = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = maskColour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is left out of the comparison, so a mask pixel matches whatever its alpha.
            if ((row[x] & 0x00FFFFFFu) == (mask & 0x00FFFFFFu)) {
                row[x] = 0;
            }
        }
    }
    m_strip = QPixmap::fromImage(image);
}

void ImageList::Draw(QPainter& painter, int index, const QPoint& topLeft) const {
    // A 50-wide strip of 16-wide images has indexes 0 to 2; its last 2 columns are never drawn.
    if (index < 0 || index >= Count()) {
        return;
    }
    painter.drawPixmap(topLeft, m_strip, QRect(index * m_cx, 0, m_cx, m_strip.height()));
}

}  // namespace pictavor
