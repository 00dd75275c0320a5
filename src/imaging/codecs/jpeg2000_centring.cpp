#include "imaging/codecs/jpeg2000_centring.h"

#include <cstddef>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/pixel_loop.h"

namespace pictavor::jpeg2000 {

namespace {

constexpr std::uint32_t kWhole = 256;  // weights are in 256ths

// Each of `count` pixels takes `weight` of the pixel in `next`, the
// channels premultiplied by alpha where there is an alpha plane. `pixels`
// may be `next` one pixel on: each pixel is read before it is changed.
PICTAVOR_PIXEL_LOOP void BlendPixels(std::uint8_t* pixels, const std::uint8_t* next,
                                     std::uint8_t* alpha, const std::uint8_t* nextAlpha,
                                     std::size_t count, std::size_t channels,
                                     std::uint32_t weight) {
    const std::uint32_t keep = kWhole - weight;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* pixel = pixels + i * channels;
        const std::uint8_t* other = next + i * channels;
        const std::uint32_t own = alpha ? keep * alpha[i] : keep;
        const std::uint32_t taken = alpha ? weight * nextAlpha[i] : weight;
        const std::uint32_t total = own + taken;
        if (total == 0) {
            continue;  // both transparent: nothing shows
        }
        for (std::size_t c = 0; c < channels; ++c) {
            pixel[c] =
                static_cast<std::uint8_t>((own * pixel[c] + taken * other[c] + total / 2) / total);
        }
        if (alpha) {
            alpha[i] = static_cast<std::uint8_t>((total + kWhole / 2) / kWhole);
        }
    }
}

}  // namespace

void CentreReducedSamples(Image& image, std::uint32_t levels) {
    if (levels == 0 || !image.IsValid()) {
        return;
    }
    // Half a pixel less half a full-resolution pixel, in 256ths.
    const std::uint32_t weight = kWhole / 2 - (levels < 8 ? (kWhole / 2) >> levels : 0);
    const std::size_t channels = image.GetBpp() == 24 ? 3 : 1;
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    const bool alpha = image.HasAlpha();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetBits(StorageRow(image, y));
        std::uint8_t* rowAlpha = alpha ? image.GetAlphaRow(StorageRow(image, y)) : nullptr;
        BlendPixels(row, row + channels, rowAlpha, rowAlpha ? rowAlpha + 1 : nullptr,
                    static_cast<std::size_t>(width - 1), channels, weight);
    }
    for (std::int32_t y = 0; y + 1 < height; ++y) {
        const std::int32_t below = StorageRow(image, y + 1);
        BlendPixels(image.GetBits(StorageRow(image, y)), image.GetBits(below),
                    alpha ? image.GetAlphaRow(StorageRow(image, y)) : nullptr,
                    alpha ? image.GetAlphaRow(below) : nullptr, static_cast<std::size_t>(width),
                    channels, weight);
    }
}

}  // namespace pictavor::jpeg2000
