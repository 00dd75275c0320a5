// The metafile canvas's bitmap and pattern blits.
#include <algorithm>
#include <cmath>

#include "imaging/metafile/canvas_drawing.h"
#include "imaging/metafile/metafile_canvas.h"

namespace pictavor::metafile {

namespace {

// Blend modes stand in for the bitwise operations and agree with them where channels are 0 or 1:
// multiply gives AND, screen OR, difference XOR. Values in between differ, since half times half
// is a quarter. Every other code draws as a plain copy.
cairo_operator_t OperatorForRop(std::uint32_t rop) {
    switch (rop) {
        case kRopSrcAnd:
            return CAIRO_OPERATOR_MULTIPLY;
        case kRopSrcPaint:
            return CAIRO_OPERATOR_SCREEN;
        case kRopSrcInvert:
            return CAIRO_OPERATOR_DIFFERENCE;
        default:
            return CAIRO_OPERATOR_OVER;
    }
}

// Bits 16 to 23 of the code form a truth table, and the shift by two pairs each entry for a set
// source bit with the one for a clear bit. The source matters if a pair differs: 0xCC gives 0x33
// against 0, while 0xF0 gives 0x30 against 0x30.
bool UsesSource(std::uint32_t rop) {
    const std::uint32_t code = (rop >> 16) & 0xFF;
    return ((code & 0xCC) >> 2) != (code & 0x33);
}

}  // namespace

// --- bitmaps -----------------------------------------------------------------

void MetafileCanvas::PatternBlit(PointD origin, PointD size, std::uint32_t rop) {
    if (inPath_ || rop == kRopNoOp) {
        return;
    }
    Path box;
    if (!AppendBox(box, {origin.x, origin.y, origin.x + size.x, origin.y + size.y})) {
        return;
    }
    switch (rop) {
        case kRopBlackness:
            cairo_set_source_rgb(cr_, 0, 0, 0);
            break;
        case kRopWhiteness:
            cairo_set_source_rgb(cr_, 1, 1, 1);
            break;
        case kRopDstInvert:
            // The difference from white is one minus the destination, so 0.2 becomes 0.8.
            cairo_set_source_rgb(cr_, 1, 1, 1);
            cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case kRopPatInvert:
            if (!SetBrushSource()) {
                return;
            }
            cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
            break;
        default:
            if (!SetBrushSource()) {
                return;
            }
            break;
    }
    Replay(box);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    // Charging needs the path, which cairo_fill clears.
    ChargeCurrentPath();
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

void MetafileCanvas::DrawBitmap(const DibPixels& bitmap, PointD sourceOrigin, PointD sourceSize,
                                PointD origin, PointD size, std::uint32_t rop, double opacity) {
    if (inPath_ || rop == kRopNoOp) {
        return;
    }
    // Tested before the bitmap's own checks, so a code that ignores the source still draws when
    // the bitmap is empty.
    if (!UsesSource(rop)) {
        PatternBlit(origin, size, rop);
        return;
    }
    if (bitmap.argb.empty() || sourceSize.x == 0 || sourceSize.y == 0 || size.x == 0 ||
        size.y == 0) {
        return;
    }
    PointD p0, px, py;
    if (!Transform(origin, p0) || !Transform({origin.x + size.x, origin.y}, px) ||
        !Transform({origin.x, origin.y + size.y}, py)) {
        return;
    }
    // Three mapped corners fix the affine map, rotation and mirroring included. When source x from
    // 5, width 10, lands on raster 100 to 120, xx is 2 and x0 is 90, so 5 maps to 100 and 15 to
    // 120.
    cairo_matrix_t sourceToRaster;
    sourceToRaster.xx = (px.x - p0.x) / sourceSize.x;
    sourceToRaster.yx = (px.y - p0.y) / sourceSize.x;
    sourceToRaster.xy = (py.x - p0.x) / sourceSize.y;
    sourceToRaster.yy = (py.y - p0.y) / sourceSize.y;
    sourceToRaster.x0 =
        p0.x - sourceToRaster.xx * sourceOrigin.x - sourceToRaster.xy * sourceOrigin.y;
    sourceToRaster.y0 =
        p0.y - sourceToRaster.yx * sourceOrigin.x - sourceToRaster.yy * sourceOrigin.y;
    // A cairo pattern matrix goes from user space to pattern space, hence the inverse; a
    // destination collapsed to a line has none and is dropped.
    cairo_matrix_t rasterToSource = sourceToRaster;
    if (!Finite(rasterToSource) || cairo_matrix_invert(&rasterToSource) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    cairo_surface_t* surface = WrapPixels(bitmap);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &rasterToSource);
    const double magnification =
        std::abs(sourceToRaster.xx * sourceToRaster.yy - sourceToRaster.xy * sourceToRaster.yx);
    // Blits copy pixels as they are; only a reduction is smoothed.
    cairo_pattern_set_filter(pattern,
                             magnification >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr_, pattern);
    cairo_new_path(cr_);
    cairo_move_to(cr_, p0.x, p0.y);
    cairo_line_to(cr_, px.x, px.y);
    cairo_line_to(cr_, px.x + py.x - p0.x, px.y + py.y - p0.y);
    cairo_line_to(cr_, py.x, py.y);
    cairo_close_path(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    if (opacity < 1) {
        ChargeCurrentPath();
        // The clip limits the paint to the parallelogram, and the save and restore pair keeps it
        // off later drawing.
        cairo_save(cr_);
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, std::max(0.0, opacity));
        cairo_restore(cr_);
    } else {
        cairo_set_operator(cr_, OperatorForRop(rop));
        ChargeCurrentPath();
        cairo_fill(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    }
    // A new source drops the context's own reference to the pattern, which would otherwise outlive
    // the destroy calls below.
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

}  // namespace pictavor::metafile
