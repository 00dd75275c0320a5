#pragma once

#include "imaging/image.h"

namespace pictavor {

// Turns the pixels as the EXIF orientation (1-8) of the picture's metadata
// says a viewer shows them, then sets that orientation to 1, so that every
// output, with or without EXIF, shows the upright picture and sizes apply to
// it. Pictures without EXIF or already at 1 are left alone. True when the
// pixels were turned.
bool TurnUpright(Image& image);

// The same for a given orientation, leaving the metadata alone: 2 mirrors,
// 3 turns half round, 4 flips, 5 transposes, 6 turns a quarter clockwise,
// 7 transposes the other diagonal, 8 turns a quarter anticlockwise.
bool ApplyOrientation(Image& image, std::uint16_t orientation);

}  // namespace pictavor
