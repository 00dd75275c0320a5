#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace pictavor {

// Brings an image to the requested bits per pixel (0 keeps it). Raising is
// left to the image (only 4, 8 and 24 are possible targets); lowering builds
// a palette of 2^requested colours with the octree quantizer and maps every
// pixel to its nearest entry. An image that cannot be changed keeps its depth.
void ChangeColorDepth(Image& image, std::int32_t requested);

}  // namespace pictavor
