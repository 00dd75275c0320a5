#pragma once

// Writes an image as a one-directory TIFF file through libtiff, the form
// chosen by depth and alpha (see tiff_codec.h), with the XMP packet, a
// profile that suits the written colours and the EXIF block's directories.
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace pictavor::tiff {

// Appends the file to `out`, which holds a partial file on failure.
ImageStatus WriteTiff(const Image& image, std::vector<std::uint8_t>& out);

}  // namespace pictavor::tiff
