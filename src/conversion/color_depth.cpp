#include "conversion/color_depth.h"

#include <array>
#include <new>

#include "conversion/quantizer.h"

namespace pictavor {

void ChangeColorDepth(Image& image, std::int32_t requested) {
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
    if (requested > 8) {
        return;  // no paletted depth above 8 bits
    }
    const auto bits = static_cast<std::uint32_t>(requested);
    const std::uint32_t colours = 1u << bits;
    try {
        std::array<PaletteEntry, 256> palette{};
        {
            CQuantizer quantizer(colours, bits);
            quantizer.ScanImage(image.GetDIB());
            quantizer.FillPalette(palette.data());
        }
        image.DecreaseBpp(bits, false, palette.data(), colours);
    } catch (const std::bad_alloc&) {
        // A tree that could not be built is thrown away whole; the image
        // keeps its depth, as for any change that cannot be applied.
        return;
    }
    if (!image.AlphaPaletteIsValid()) {
        image.AlphaPaletteEnable(false);
    }
}

}  // namespace pictavor
