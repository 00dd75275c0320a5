#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

class QPainter;
class QPoint;

namespace pictavor {

// A row of equally wide images cut from one strip, drawn by index. Pixels of
// the mask colour are transparent.
class ImageList {
  public:
    ImageList(const QImage& strip, int imageWidth, const QColor& maskColour);

    int ImageWidth() const { return m_cx; }
    int ImageHeight() const { return m_strip.height(); }
    int Count() const { return m_cx > 0 ? m_strip.width() / m_cx : 0; }

    // Draws image `index` with its top-left corner at `topLeft`; an index
    // outside the list draws nothing.
    void Draw(QPainter& painter, int index, const QPoint& topLeft) const;

  private:
    QPixmap m_strip;
    int m_cx;
};

}  // namespace pictavor
