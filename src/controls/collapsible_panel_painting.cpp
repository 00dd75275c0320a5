// How the collapsible panel paints its title bars, gradients and outlines.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "controls/collapsible_panel.h"

namespace pictavor {

namespace {

// Also the divisor in BandChannel, so the band count and the colour steps change together.
constexpr int kGradientBands = 64;
// Makes the rounded rectangle reach far below the bar, so only its two top
// corners are round.
constexpr int kOutlineOverhang = 777;

// Both rectangles are treated as half-open: ones that merely touch do not intersect. The QRect's
// edges are computed as x + width and y + height because QRect::right() and bottom() lie one pixel
// short of that.
bool Intersects(const PanelRect& a, const QRect& b) {
    return a.left < b.x() + b.width() && b.x() < a.right && a.top < b.y() + b.height() &&
           b.y() < a.bottom;
}

// Integer blend of one colour channel for a band from 0 to kGradientBands - 1. Band 0 gives
// exactly `start`, while the last band stops just short of `end`: from 0 to 255, band 63 gives 255
// * 63 / 64 = 251.
int BandChannel(int start, int end, int band) {
    return (start * (kGradientBands - band) + end * band) / kGradientBands;
}

// Draws the outline of a rectangle the way a 1-pixel pen covers exactly the
// pixels from left to right - 1 and top to bottom - 1.
QRect OutlineRect(const PanelRect& r) {
    return QRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

}  // namespace

void CCollapsiblePanelImpl::paintEvent(QPaintEvent* event) {
    QPainter dc(this);
    DoPaint(dc, event->rect());
}

// Later choices override earlier ones: the container's colours give way to the panel's own, those
// to the highlight of the current panel, and the disabled colours win over everything. The result
// is baked into the cached bar image, so a colour change shows only after hbmTitle has been reset
// to null.
void CCollapsiblePanelImpl::HeaderColours(int index, QColor& start, QColor& end) const {
    const PanelItem& item = m_aPanels[index];
    start = item.clrHeaderStart.isValid() ? item.clrHeaderStart : m_clrHeaderStart;
    end = item.clrHeaderEnd.isValid() ? item.clrHeaderEnd : m_clrHeaderEnd;
    if (index == m_iCurrent && (m_dwExtStyle & COLLAPSE_HIGHLIGHTCURRENT)) {
        start = m_clrHeaderStartCurrent;
        end = m_clrHeaderEndCurrent;
    }
    if (!item.bEnabled) {
        start = m_clrHeaderStartDisabled;
        end = m_clrHeaderEndDisabled;
    }
}

// Follows the same precedence as HeaderColours, so that text and bar stay a matching pair; change
// both together. Unlike the bar colours this one is not cached and takes effect at the next paint.
QColor CCollapsiblePanelImpl::TitleTextColour(int index) const {
    const PanelItem& item = m_aPanels[index];
    QColor colour = item.clrText.isValid() ? item.clrText : m_clrText;
    if (index == m_iCurrent && (m_dwExtStyle & COLLAPSE_HIGHLIGHTCURRENT)) {
        colour = m_clrTextCurrent;
    }
    if (!item.bEnabled) {
        colour = m_clrTextDisabled;
    }
    return colour;
}

void CCollapsiblePanelImpl::DoPaint(QPainter& dc, const QRect& rcPaint) {
    dc.fillRect(rcPaint, m_clrBack);
    dc.setFont(m_windowFont);
    for (int i = 0; i < GetPanelCount(); ++i) {
        const PanelItem& item = m_aPanels[i];
        const PanelRect rItem = GetPanelRect(i, true);
        PanelRect rHead = rItem;
        rHead.bottom = rItem.top + m_cyHeader;
        if (!Intersects(rHead, rcPaint)) {
            continue;
        }
        // The bar fills the bottom m_cyTitle pixels of the header. With a header of 32 and a title
        // of 24 it starts 8 pixels down, and an image drawn from the header's top can rise above
        // it.
        const PanelRect rT{rHead.left, rHead.bottom - m_cyTitle, rHead.right, rHead.bottom};
        // A null pixmap is the only sign that the bar must be rendered. Anything that alters its
        // size or colours has to clear the pixmap, or the old image is drawn again.
        if (item.hbmTitle.isNull()) {
            DrawTitleBar(i, rT);
        }
        dc.drawPixmap(rT.left, rT.top, m_aPanels[i].hbmTitle);
        // The owner draws after the cached bar but before glyph, image and title, which therefore
        // land on top of its work. `item` still refers into m_aPanels here, so a directly
        // connected slot must not add or remove panels.
        if (m_dwExtStyle & COLLAPSE_OWNERDRAWBARS) {
            NotifyOwnerDraw(dc, i);
        }

        if ((m_dwExtStyle & COLLAPSE_NOGLYPH) == 0) {
            const QIcon& glyph = item.bExpanded ? m_hIconExpanded : m_hIconCollapsed;
            if (!glyph.isNull()) {
                // Leaves 8 pixels free to the right of the 16-pixel glyph. TitleTextRect ends the
                // text 30 pixels from the edge, 6 before the glyph, so the two offsets must be
                // changed together.
                glyph.paint(&dc, QRect(rT.right - 24, rT.top + 3, 16, 16));
            }
        }
        if (item.iImage >= 0 && m_hImages) {
            const ImageList& list =
                (!item.bEnabled && m_hImagesDisabled) ? *m_hImagesDisabled : *m_hImages;
            list.Draw(dc, item.iImage, QPoint(rItem.left + 2, rItem.top + 2));
        }
        dc.setPen(TitleTextColour(i));
        dc.drawText(TitleTextRect(i).ToQRect(),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, TitleTextShown(i));

        if (m_bBorder) {
            dc.setPen(QPen(m_clrBorder, 1));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(
                OutlineRect({rItem.left, rItem.top + m_cyHeader, rItem.right, rItem.bottom}));
        }
    }
}

// For a panel from 0 to 200 with a glyph and no image, the text runs from 10 to 200 - 4 - 26 =
// 170; a 16-pixel image moves its left edge to 26. On a very narrow panel the width can turn
// negative, which TitleTextShown clamps.
PanelRect CCollapsiblePanelImpl::TitleTextRect(int index) const {
    if (!IsValidIndex(index)) {
        return PanelRect{};
    }
    const PanelItem& item = m_aPanels[index];
    const PanelRect rItem = GetPanelRect(index, true);
    const int barBottom = rItem.top + m_cyHeader;
    PanelRect text{rItem.left + 10, barBottom - m_cyTitle, rItem.right - 4, barBottom};
    if ((m_dwExtStyle & COLLAPSE_NOGLYPH) == 0) {
        text.right -= 26;  // the glyph's place
    }
    if (item.iImage >= 0 && m_hImages) {
        const ImageList& list =
            (!item.bEnabled && m_hImagesDisabled) ? *m_hImagesDisabled : *m_hImages;
        text.left += list.ImageWidth();
    }
    return text;
}

QString CCollapsiblePanelImpl::TitleTextShown(int index) const {
    if (!IsValidIndex(index)) {
        return QString();
    }
    const QString title = QString::fromStdU16String(m_aPanels[index].pszTitle);
    const int room = std::max(0, TitleTextRect(index).Width());
    return QFontMetrics(m_windowFont).elidedText(title, Qt::ElideRight, room);
}

void CCollapsiblePanelImpl::DrawTitleBar(int index, const PanelRect& rT) {
    // A pixmap with a zero side is null: it could not be painted on, and DoPaint would take it for
    // a bar not yet rendered.
    const int w = std::max(1, rT.Width());
    const int h = std::max(1, m_cyTitle);
    QPixmap bar(w, h);
    // This colour stays visible outside the rounded top corners, where the gradient is clipped
    // away.
    bar.fill(m_clrBack);
    QColor start;
    QColor end;
    HeaderColours(index, start, end);
    if ((m_dwExtStyle & COLLAPSE_OWNERDRAWBARS) == 0) {
        QPainter painter(&bar);
        if (m_dwExtStyle & COLLAPSE_FLATBARS) {
            painter.setPen(QPen(end, 1));
            painter.setBrush(start);
            painter.drawRect(OutlineRect({0, 0, w, h}));
        } else {
            DrawTitleBarGradient(painter, w, h, start, end);
        }
    }
    // An owner-drawn bar keeps a plain cached image; the owner draws over it
    // at every paint.
    m_aPanels[index].hbmTitle = bar;
}

void CCollapsiblePanelImpl::DrawTitleBarGradient(QPainter& painter, int w, int h,
                                                 const QColor& start, const QColor& end) const {
    // m_cxyCorner is the diameter of the corner, hence the halving.
    const qreal radius = m_cxyCorner / 2.0;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, w, h + kOutlineOverhang), radius, radius);
    // Palette displays cannot show the bands; there the background shows.
    if (painter.device()->depth() > 8) {
        painter.setClipPath(rounded);
        for (int j = 0; j < kGradientBands; ++j) {
            // Each band ends where the next begins, so rounding leaves no gaps: at width 100, band
            // 1 covers 1 to 3 and band 2 starts at 3. Below 64 pixels some bands come out empty
            // and are skipped.
            const int x0 = w * j / kGradientBands;
            const int x1 = w * (j + 1) / kGradientBands;
            if (x1 <= x0) {
                continue;
            }
            const QColor band(BandChannel(start.red(), end.red(), j),
                              BandChannel(start.green(), end.green(), j),
                              BandChannel(start.blue(), end.blue(), j));
            painter.fillRect(QRect(x0, 0, x1 - x0, h), band);
        }
        painter.setClipping(false);
    }
    painter.setPen(QPen(end, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen covers one pixel more than the rectangle's size, hence the - 1. The bottom edge
    // falls far below the pixmap, so the bar gets an outline on three sides only.
    painter.drawRoundedRect(QRectF(0, 0, w - 1, h + kOutlineOverhang - 1), radius, radius);
}

CollapseDrawItem CCollapsiblePanelImpl::DrawItemFor(int index) const {
    const PanelItem& item = m_aPanels[index];
    CollapseDrawItem info;
    info.itemID = index;
    info.selected = index == m_iCurrent;
    info.inactive = !item.bExpanded;
    info.disabled = !item.bEnabled;
    info.rcItem = GetPanelRect(index, false);
    const PanelRect head = GetPanelRect(index, true);
    const int titleTop = head.top + m_cyHeader - m_cyTitle;
    info.rcTitle = {head.left, titleTop, head.right, titleTop + m_cyTitle};
    return info;
}

void CCollapsiblePanelImpl::NotifyOwnerDraw(QPainter& dc, int index) {
    // The font is set once before DoPaint's loop, so without this pair a font, clip or transform
    // left by the owner would carry over into the titles that follow.
    dc.save();
    emit drawTitleBar(&dc, DrawItemFor(index));
    dc.restore();
}

}  // namespace pictavor
