/*
 * Turns a picture upright by composing at most three basic moves, transpose, mirror and flip, and
 * then resets its EXIF orientation.
 */
#include "imaging/orientation.h"

#include "imaging/exif.h"

namespace pictavor {

bool ApplyOrientation(Image& image, std::uint16_t orientation) {
    switch (orientation) {
        case 2:
            return image.Mirror();
        case 3:
            return image.Mirror() && image.Flip();
        case 4:
            return image.Flip();
        case 5:
            return image.Transpose();
        case 6:
            // The order matters: transposing and then mirroring turns clockwise, the reverse order
            // anticlockwise.
            return image.Transpose() && image.Mirror();
        case 7:
            return image.Transpose() && image.Mirror() && image.Flip();
        case 8:
            return image.Transpose() && image.Flip();
        default:
            return false;
    }
}

bool TurnUpright(Image& image) {
    std::vector<std::uint8_t>& block = image.Metadata().exif;
    if (block.empty()) {
        return false;
    }
    const std::uint16_t orientation = exif::OrientationOf(block);
    if (orientation == 1 || !ApplyOrientation(image, orientation)) {
        return false;
    }
    // Reset only after the turn succeeded, so a later call does not turn the picture again.
    exif::SetOrientation(block, 1);
    return true;
}

}  // namespace pictavor
