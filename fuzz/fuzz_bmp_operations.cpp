// Decodes arbitrary bytes as a bitmap; what decodes is also pushed through
// the depth reduction and grey scale, which read every pixel and palette entry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "conversion/color_depth.h"
#include "imaging/codecs/codecs.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codec = pictavor::MakeBmpCodec();
    const std::span<const std::uint8_t> bytes(data, size);
    if (!codec->Probe(bytes)) {
        return 0;
    }
    // A few bytes of run-length data may declare an image of the full size
    // limit; such inputs only slow the search down, so they are skipped.
    if (size >= 26 && data[14] >= 16) {
        const auto side = [&](std::size_t at) {
            const std::int32_t v =
                static_cast<std::int32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(data[at + 3]) << 24));
            return static_cast<std::uint64_t>(v < 0 ? -static_cast<std::int64_t>(v) : v);
        };
        if (side(18) * side(22) > (1u << 20)) {
            return 0;
        }
    }
    pictavor::Image image;
    if (codec->Decode(bytes, image) != pictavor::ImageStatus::kOk) {
        return 0;
    }
    // Keep the follow-up work cheap on the large images a tiny RLE file can declare.
    if (static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() <= (1u << 16)) {
        pictavor::ChangeColorDepth(image, 4);
        image.Mirror();
        image.GrayScale();
        std::vector<std::uint8_t> encoded;
        image.Encode(pictavor::kFormatBmp, encoded);
    }
    return 0;
}
