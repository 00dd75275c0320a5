#pragma once

// Writes our images as JPEG 2000 through OpenJPEG.
#include <openjpeg.h>

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_format.h"

namespace pictavor::jpeg2000 {

// Lossless: the reversible 5/3 wavelet, one quality layer, the reversible
// colour transform for RGB. 24-bit images and grey-ramp images are written
// (the alpha plane as an extra component); other paletted images are
// refused. `format` picks the JP2 box file or the bare codestream.
ImageStatus EncodeLossless(const Image& image, OPJ_CODEC_FORMAT format,
                           std::vector<std::uint8_t>& out);

}  // namespace pictavor::jpeg2000
