/*
 * Draws the program's icons and the panel image strip with QPainter and hands them out by
 * identifier. The two Load functions map an identifier to a drawing routine, and every call paints
 * afresh, as nothing is cached. Icons are laid out on a fixed grid and scaled to the wanted size,
 * with a transparent background; the strip is drawn pixel for pixel and marks its background with
 * a mask colour instead.
 */
#include "resources/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace pictavor {

namespace {

const QColor kChevronBlue(20, 40, 130);
const QColor kRimGrey(190, 192, 200);

// A round white button with a light grey rim carrying two stacked chevrons,
// drawn at `size` pixels square; `up` chooses the direction.
QPixmap DrawGlyphButton(int size, bool up) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32-unit grid; at size 16 they are halved, so the 2.5 rim
    // becomes 1.25 pixels wide.
    painter.scale(size / 32.0, size / 32.0);

    QRadialGradient face(QPointF(13, 11), 20);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(236, 238, 244));
    painter.setPen(QPen(kRimGrey, 2.5));
    painter.setBrush(face);
    painter.drawEllipse(QRectF(2, 2, 28, 28));

    QPen chevron(kChevronBlue, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(chevron);
    painter.setBrush(Qt::NoBrush);
    // y grows downwards. With `up`, base 12.5 puts the ends at y 15 and the tip at 10; without it
    // the ends are at 10 and the tip at 15.
    const double dy = up ? -1 : 1;
    for (double base : {12.5, 19.5}) {
        // Each chevron spans 12 pixels across and 5 pixels deep.
        QPolygonF stroke;
        stroke << QPointF(10, base - 2.5 * dy) << QPointF(16, base + 2.5 * dy)
               << QPointF(22, base - 2.5 * dy);
        painter.drawPolyline(stroke);
    }
    return pixmap;
}

QIcon GlyphIcon(bool up) {
    QIcon icon;
    // Each size is painted on its own rather than shrunk from the larger one, which keeps the thin
    // strokes smooth.
    icon.addPixmap(DrawGlyphButton(16, up));
    icon.addPixmap(DrawGlyphButton(32, up));
    return icon;
}

// First image: a page with a folded corner and a pen lying across it; the
// second image is blank (all mask colour).
QImage PanelImageStrip() {
    // RGB32 has no alpha, so background pixels must hold exactly the mask colour. Antialiasing
    // stays off for the same reason: blended edge pixels would no longer match the mask and would
    // show as a fringe.
    QImage strip(2 * kPanelImageWidth, 32, QImage::Format_RGB32);
    strip.fill(QColor::fromRgb(kPanelImagesMaskRgb));
    QPainter painter(&strip);

    QPolygon page;
    page << QPoint(6, 3) << QPoint(20, 3) << QPoint(26, 9) << QPoint(26, 29) << QPoint(6, 29);
    painter.setPen(QColor(90, 90, 110));
    painter.setBrush(Qt::white);
    painter.drawPolygon(page);
    painter.drawLine(20, 3, 20, 9);
    painter.drawLine(20, 9, 26, 9);
    painter.setPen(QColor(150, 160, 190));
    for (int y = 13; y <= 25; y += 3) {
        painter.drawLine(9, y, 22, y);
    }

    // Painted after the page so that it covers the page's lines and right edge. The nib below
    // shares the edge from (12, 27) to (15, 30), so moving one means moving the other.
    QPolygon pen;
    pen << QPoint(12, 27) << QPoint(27, 12) << QPoint(30, 15) << QPoint(15, 30);
    painter.setPen(QColor(120, 60, 0));
    painter.setBrush(QColor(240, 180, 40));
    painter.drawPolygon(pen);
    painter.setBrush(QColor(60, 60, 60));
    QPolygon nib;
    nib << QPoint(12, 27) << QPoint(15, 30) << QPoint(10, 31);
    painter.drawPolygon(nib);
    return strip;
}

// A framed picture with an arrow: images going through a conversion.
QPixmap DrawApplicationIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid here is 48 units wide, unlike the 32 of the glyph buttons.
    painter.scale(size / 48.0, size / 48.0);

    QLinearGradient sky(0, 4, 0, 36);
    sky.setColorAt(0, QColor(70, 130, 230));
    sky.setColorAt(1, QColor(190, 220, 255));
    painter.setPen(QPen(QColor(40, 50, 90), 2));
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(3, 5, 34, 30), 3, 3);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 60));
    painter.drawEllipse(QPointF(28, 14), 4, 4);
    QPainterPath hills;
    // The frame's outline is 2 wide around x 3..37 and y 5..35, so its inner edge is at 4, 36 and
    // 34. The hills end exactly there and do not paint over it.
    hills.moveTo(4, 34);
    hills.lineTo(15, 19);
    hills.lineTo(22, 27);
    hills.lineTo(27, 22);
    hills.lineTo(36, 34);
    hills.closeSubpath();
    painter.setBrush(QColor(60, 140, 70));
    painter.drawPath(hills);

    // Comes last, because the arrow overlaps the picture's lower right corner.
    QPolygonF arrow;
    arrow << QPointF(22, 33) << QPointF(34, 33) << QPointF(34, 27) << QPointF(46, 37)
          << QPointF(34, 47) << QPointF(34, 41) << QPointF(22, 41);
    painter.setPen(QPen(QColor(120, 50, 0), 1.5));
    painter.setBrush(QColor(245, 140, 30));
    painter.drawPolygon(arrow);
    return pixmap;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addPixmap(DrawApplicationIcon(size));
    }
    return icon;
}

}  // namespace

QPixmap ApplicationIconPixmap(int size) {
    return DrawApplicationIcon(size);
}

QIcon LoadIconResource(int id) {
    switch (id) {
        case kIconApplication:
            return ApplicationIcon();
        case kIconPanelExpanded:
            // The expanded panel gets the upward chevrons, the collapsed one the downward.
            return GlyphIcon(true);
        case kIconPanelCollapsed:
            return GlyphIcon(false);
        default:
            return QIcon();
    }
}

QImage LoadBitmapResource(int id) {
    return id == kBitmapPanelImages ? PanelImageStrip() : QImage();
}

}  // namespace pictavor
