#pragma once

#include <memory>

#include "imaging/codec.h"

namespace pictavor {

// Windows and OS/2 bitmaps. Decodes 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, RLE8, RLE4 and bit fields, bottom-up or top-down; 16 and 32
// bits become 24-bit images. Encodes at the image's own depth.
std::unique_ptr<Codec> MakeBmpCodec();

// Bare DIBs, without the file header (clipboard ".dib" files): a 40-, 108-
// or 124-byte info header, its masks and colour table, then the pixels,
// decoded as above and reported as BMP. Recognised only when the header
// agrees with itself and the pixels end exactly at the end of the file (an
// embedded colour profile behind them is not taken); last in the
// recognition order. No encoder: BMP files are written with their header.
std::unique_ptr<Codec> MakeBareDibCodec();

}  // namespace pictavor

#include "imaging/format_descriptor.h"

namespace pictavor {

extern const FormatDescriptor kBmpFormat;

}  // namespace pictavor
