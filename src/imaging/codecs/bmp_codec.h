#pragma once

#include <memory>

#include "imaging/codec.h"

namespace pictavor {

// Windows and OS/2 bitmaps. Decodes 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, RLE8, RLE4 and bit fields, bottom-up or top-down; 16 and 32
// bits become 24-bit images. Encodes at the image's own depth.
std::unique_ptr<Codec> MakeBmpCodec();

}  // namespace pictavor
