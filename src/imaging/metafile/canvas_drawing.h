#pragma once

// What the parts of the metafile canvas (figures, text, bitmaps) share when
// they talk to cairo.

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "imaging/metafile/metafile_canvas.h"
#include "imaging/metafile/metafile_dib.h"

namespace pictavor::metafile {

// Points further out than this (in raster pixels) are refused: cairo keeps
// coordinates in 24.8 fixed point, and such figures are hostile, not art.
inline constexpr double kCoordinateLimit = 4.0e6;

inline bool Finite(const cairo_matrix_t& m) {
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
           std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0);
}

inline void SetColor(cairo_t* cr, Color c) {
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// A cairo surface over the bitmap's pixels, which must outlive it.
inline cairo_surface_t* WrapPixels(const DibPixels& pixels) {
    // cairo only reads through this pointer: the surface is a drawing source.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.argb.data()));
    return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, pixels.width,
                                               pixels.height, pixels.width * 4);
}

}  // namespace pictavor::metafile
