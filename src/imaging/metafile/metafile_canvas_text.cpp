// The metafile canvas's text output.
#include <algorithm>
#include <cmath>

#include "imaging/metafile/canvas_drawing.h"
#include "imaging/metafile/metafile_canvas.h"
#include "imaging/metafile/metafile_text.h"

namespace pictavor::metafile {

namespace {

// Glyphs are never rasterised larger than this, whatever the font asks.
constexpr double kMaxFontPixels = 4096;
// The size of text whose font asks for the default height.
constexpr double kDefaultFontPixels = 16;

}  // namespace

// --- text --------------------------------------------------------------------

void MetafileCanvas::TextOut(PointD reference, const std::u32string& text,
                             const std::vector<double>* advances, std::uint32_t options,
                             const RectD* rect) {
    cairo_matrix_t m;
    if (inPath_ || !LogicalToRaster(m)) {
        return;
    }
    const bool updateCp = (state_.textAlign & kTaUpdateCp) != 0;
    if (updateCp) {
        reference = state_.current;
    }
    PointD origin;
    if (!Transform(reference, origin)) {
        return;
    }
    // Brackets the clip, font, translation and rotation below, so every later exit has to restore.
    cairo_save(cr_);
    if (rect && (options & (kEtoOpaque | kEtoClipped))) {
        Path box;
        if (AppendBox(box, *rect)) {
            if (options & kEtoOpaque) {
                SetColor(cr_, state_.backgroundColor);
                Replay(box);
                ChargeCurrentPath();
                cairo_fill(cr_);
            }
            if (options & kEtoClipped) {
                Replay(box);
                cairo_clip(cr_);
            }
        }
    }
    // Glyph indices mean nothing without the writer's font file; drawing them
    // as characters would put wrong text on the picture.
    if (options & kEtoGlyphIndex) {
        // A requested opaque rectangle is already painted by now, but the current position stays
        // where it was.
        cairo_restore(cr_);
        return;
    }
    const Font& font = state_.font;
    const std::string family = font.face.empty() ? std::string("sans") : font.face;
    cairo_select_font_face(cr_, family.c_str(),
                           font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // These are the lengths of the mapped unit vectors, so the scales hold under a rotated world
    // transform too.
    const double xScale = std::hypot(m.xx, m.yx);
    const double yScale = std::hypot(m.xy, m.yy);
    double size = kDefaultFontPixels;
    if (font.height < 0) {
        size = -font.height * yScale;
    } else if (font.height > 0) {
        // A positive height is the cell (ascent + descent), not the em.
        cairo_set_font_size(cr_, 1);
        // Metrics at size 1 give the cell height per em: with a cell of 1.2, height 24 at scale 1
        // becomes size 20.
        cairo_font_extents_t unit;
        cairo_font_extents(cr_, &unit);
        const double cell = unit.ascent + unit.descent;
        size = font.height * yScale / (cell > 0 ? cell : 1);
    }
    // A glyph twice the picture's size shows nothing more, and rasterising
    // huge glyphs is slow.
    size = std::min({size, kMaxFontPixels, 2.0 * std::max(width_, height_) + 16});
    // The negated comparison also stops a NaN size.
    if (text.empty() || !(size > 0.1)) {
        cairo_restore(cr_);
        return;
    }
    cairo_set_font_size(cr_, size);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);

    // Both lists keep one entry per character, so a control character below 0x20 draws nothing yet
    // still takes its given advance.
    std::vector<std::string> glyphs;
    std::vector<double> steps;
    double total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        glyphs.emplace_back();
        if (text[i] >= 0x20) {
            AppendUtf8(glyphs.back(), text[i]);
        }
        double step = 0;
        if (advances && i < advances->size()) {
            step = (*advances)[i] * xScale;
        } else if (!glyphs.back().empty()) {
            cairo_text_extents_t te;
            cairo_text_extents(cr_, glyphs.back().c_str(), &te);
            step = te.x_advance;
        }
        // An unusable advance counts as zero so that it can't spoil the total, on which alignment,
        // background and the new position depend.
        if (!std::isfinite(step) || std::abs(step) > kCoordinateLimit) {
            step = 0;
        }
        steps.push_back(step);
        total += step;
    }
    double x = 0;
    // kTaCenter contains the kTaRight bit, so the whole masked field is compared, not single bits.
    switch (state_.textAlign & kTaHorizontalMask) {
        case kTaRight:
            x = -total;
            break;
        case kTaCenter:
            x = -total / 2;
            break;
        default:
            break;
    }
    // Offset from the reference point to the baseline, with y growing downwards. By default the
    // reference is the top of the cell, so the baseline lies one ascent below it.
    double baseline = extents.ascent;
    switch (state_.textAlign & kTaVerticalMask) {
        case kTaBaseline:
            baseline = 0;
            break;
        case kTaBottom:
            baseline = -extents.descent;
            break;
        default:
            break;
    }
    // From here coordinates are raster pixels relative to the reference point, with x along the
    // text. Positive cairo angles turn clockwise on a y-down raster, so an escapement of 900
    // becomes minus 90 degrees and the text runs upwards.
    cairo_translate(cr_, origin.x, origin.y);
    cairo_rotate(cr_, -font.escapement / 10.0 * std::numbers::pi / 180.0);
    if (state_.backgroundMode == kOpaque && !(options & kEtoOpaque)) {
        SetColor(cr_, state_.backgroundColor);
        cairo_rectangle(cr_, x, baseline - extents.ascent, total, extents.ascent + extents.descent);
        ChargeCurrentPath();
        cairo_fill(cr_);
    }
    SetColor(cr_, state_.textColor);
    const double start = x;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!glyphs[i].empty()) {
            ChargeArea(size * size);
            // Each character is placed explicitly, so supplied advances override the spacing
            // cairo_show_text would use.
            cairo_move_to(cr_, x, baseline);
            cairo_show_text(cr_, glyphs[i].c_str());
        }
        x += steps[i];
    }
    const double thickness = std::max(1.0, size / 14);
    if (font.underline) {
        cairo_rectangle(cr_, start, baseline + extents.descent / 3, total, thickness);
        ChargeCurrentPath();
        cairo_fill(cr_);
    }
    if (font.strikeout) {
        cairo_rectangle(cr_, start, baseline - extents.ascent / 3, total, thickness);
        ChargeCurrentPath();
        cairo_fill(cr_);
    }
    // The path is not part of what cairo_restore brings back, so the current point left by
    // cairo_show_text is cleared here.
    cairo_new_path(cr_);
    cairo_restore(cr_);
    // The raster total goes back to logical units, negated where logical x runs leftwards: a total
    // of 50 at scale 2 moves the position by 25 or -25.
    if (updateCp && xScale > 0) {
        state_.current.x = reference.x + (m.xx < 0 ? -total : total) / xScale;
    }
}

}  // namespace pictavor::metafile
