#pragma once

#include <cstdint>
#include <vector>

#include "imaging/metafile/metafile_bytes.h"

namespace pictavor::metafile {

// A bitmap taken out of a metafile record, ready to be drawn: opaque pixels
// in cairo's ARGB32 layout (0xAARRGGBB in native order), top row first.
struct DibPixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> argb;
    bool bottomUp = true;  // how the rows were stored; source rectangles count from there

    // The top row (in `argb`) of a source rectangle that records give from
    // the stored origin: the lower-left corner for bottom-up bitmaps.
    double SourceTop(double y, double rows) const { return bottomUp ? height - y - rows : y; }
};

// Decodes a device-independent bitmap from its info header (with the colour
// table that follows it) and its pixel bits, which records may keep apart;
// the BMP codec does the decoding. Uncompressed 1, 4, 8, 16, 24 and 32 bits
// per pixel, bit-field masks and run-length encoded 4 and 8 bits are
// understood; other compressions, a size above maxPixels and uncompressed
// bits that miss a row the header promises are refused (false). With
// `paletteIndices` the colour
// table holds 16-bit indices into a logical palette we do not keep; those
// pixels are drawn in grey levels of their index. With `keepAlpha`, 32-bit
// pixels keep their fourth byte as premultiplied alpha (as alpha blending
// expects); otherwise every pixel is opaque.
bool DecodeDib(ByteView info, ByteView bits, bool paletteIndices, std::uint64_t maxPixels,
               DibPixels& out, bool keepAlpha = false);

// A packed bitmap: the info header, the colour table and the bits in one run.
bool DecodePackedDib(ByteView packed, bool paletteIndices, std::uint64_t maxPixels, DibPixels& out);

}  // namespace pictavor::metafile
