// The bytes as a colour profile, as it stands and as the decoders keep it,
// on tiny pictures of each kind ConvertToSrgb takes, and as the CMYK
// decoders use it: whatever the bytes, no crash, no leak, and a refusal
// leaves the picture as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imaging/colour_management.h"
#include "imaging/image.h"

namespace {

using pictavor::Image;

Image TinyPicture(std::int32_t bpp) {
    Image image;
    image.Create(3, 2, bpp);
    for (std::int32_t y = 0; y < 2; ++y) {
        std::uint8_t* row = image.GetBits(y);
        for (std::size_t i = 0; i < image.GetStride(); ++i) {
            row[i] = static_cast<std::uint8_t>(40 * i + 90 * y);
        }
    }
    if (bpp == 8) {
        image.SetGrayPalette();
    }
    return image;
}

void Convert(std::span<const std::uint8_t> profile, std::int32_t bpp, bool vetted) {
    Image image = TinyPicture(bpp);
    if (vetted) {
        image.Metadata().SetIcc(profile);
    } else {
        image.Metadata().icc.assign(profile.begin(), profile.end());
    }
    const std::vector<std::uint8_t> pixels(image.GetBits(0),
                                           image.GetBits(0) + image.GetStride() * 2);
    const std::vector<std::uint8_t> icc = image.Metadata().icc;
    std::string reason;
    if (!pictavor::ConvertToSrgb(image, reason) &&
        (std::vector<std::uint8_t>(image.GetBits(0), image.GetBits(0) + image.GetStride() * 2) !=
             pixels ||
         image.Metadata().icc != icc || reason.empty())) {
        std::abort();  // a refusal must leave the picture and its profile alone, and say why
    }
}

void ConvertInks(std::span<const std::uint8_t> profile) {
    const std::uint8_t inks[4 * 3] = {0, 0, 0, 0, 255, 255, 255, 255, 30, 200, 90, 10};
    std::uint8_t bgr[3 * 3];
    pictavor::CmykToSrgb transform;
    if (transform.Prepare(profile, true)) {
        transform.ConvertRow(inks, bgr, 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> profile(data, size);
    for (const bool vetted : {false, true}) {
        Convert(profile, 24, vetted);
        Convert(profile, 8, vetted);
    }
    ConvertInks(profile);
    pictavor::IsSrgbProfile(profile);
    return 0;
}
