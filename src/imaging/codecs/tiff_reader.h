#pragma once

// Reads the first directory of a TIFF file through libtiff: picks one of the
// read paths by the directory's layout (paletted, wide or floating-point
// grey, grey with alpha, L*a*b*, colour pixel by pixel or by plane, else
// libtiff's RGBA reader), then the metadata. tiff_codec.h says what each
// path makes of the samples.
#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace pictavor::tiff {

ImageStatus ReadTiff(std::span<const std::uint8_t> data, Image& image);

}  // namespace pictavor::tiff
