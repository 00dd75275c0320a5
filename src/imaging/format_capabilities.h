#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace pictavor {

// Whether the writer of `format` keeps the transparency of `image` once it
// has `bpp` bits per pixel: its alpha plane, or its palette alpha.
bool WriterKeepsTransparency(std::uint32_t format, const Image& image, std::int32_t bpp);

// Whether the writer of `format` embeds an ICC colour profile.
bool WriterCarriesProfile(std::uint32_t format);

}  // namespace pictavor
