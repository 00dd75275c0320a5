/*
 * Compares the requested depth with the image's own, then raises, lowers or keeps it.
 */
#include "conversion/color_depth.h"

#include "imaging/quantizer.h"

namespace pictavor {

void ChangeColorDepth(Image& image, std::int32_t requested) {
    // Zero and negative requests end here, so the unsigned casts below keep their value.
    if (requested <= 0 || !image.IsValid()) {
        return;
    }
    const std::int32_t current = image.GetBpp();
    if (requested == current) {
        return;
    }
    if (requested > current) {
        image.IncreaseBpp(static_cast<std::uint32_t>(requested));
        return;
    }
    LowerColorDepth(image, static_cast<std::uint32_t>(requested));
}

}  // namespace pictavor
