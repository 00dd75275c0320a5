/*
 * Turns a decoded picture into the RGBA bytes shown within a box. FitInto does the size arithmetic
 * for both the decoder hint of ShrinkForBox and MakeThumbnail, so the two agree on the target.
 * Both measure the picture as stored, before it is turned, so the box is swapped first for
 * sideways orientations. MakeThumbnail then resamples, turns, converts colours and copies the
 * pixels out, in that order.
 */
#include "imaging/thumbnail.h"

#include <algorithm>
#include <string>

#include "imaging/colour_management.h"
#include "imaging/exif.h"
#include "imaging/orientation.h"
#include "imaging/smooth_resample.h"

namespace pictavor {

namespace {

// EXIF orientations 5 to 8 include a quarter turn, which exchanges width and height; the others
// keep the sides.
bool SidesSwap(const ImageMetadata& metadata) {
    const std::uint16_t orientation = exif::OrientationOf(metadata.exif);
    return orientation >= 5 && orientation <= 8;
}

// The box as the stored picture meets it: turned when the picture is.
std::pair<std::int32_t, std::int32_t> StoredBox(std::pair<std::int32_t, std::int32_t> box,
                                                const ImageMetadata& metadata) {
    return SidesSwap(metadata) ? std::pair{box.second, box.first} : box;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> FitInto(std::int32_t width, std::int32_t height,
                                              std::pair<std::int32_t, std::int32_t> box) {
    if (width <= box.first && height <= box.second) {
        return {std::max(width, 1), std::max(height, 1)};
    }
    // The side that meets its bound first sets the scale.
    const bool widthBinds = static_cast<std::int64_t>(width) * box.second >=
                            static_cast<std::int64_t>(height) * box.first;
    if (widthBinds) {
        // 4000 x 3000 into 160 x 160 gives 3000 * 160 / 4000 = 120. Division truncates, so 10000 x
        // 10 into 100 x 100 would reach 0 and is lifted to 1.
        const auto scaled = static_cast<std::int64_t>(height) * box.first / width;
        return {box.first, static_cast<std::int32_t>(std::max<std::int64_t>(scaled, 1))};
    }
    const auto scaled = static_cast<std::int64_t>(width) * box.second / height;
    return {static_cast<std::int32_t>(std::max<std::int64_t>(scaled, 1)), box.second};
}

SmallestDecodeSize ShrinkForBox(std::pair<std::int32_t, std::int32_t> box) {
    // The box is captured by value, since the returned function outlives this call.
    return [box](std::int32_t width, std::int32_t height, const ImageMetadata& metadata) {
        return FitInto(width, height, StoredBox(box, metadata));
    };
}

Thumbnail MakeThumbnail(Image& image, std::pair<std::int32_t, std::int32_t> box) {
    Thumbnail thumbnail;
    if (!image.IsValid()) {
        return thumbnail;
    }
    const auto [width, height] =
        FitInto(image.GetWidth(), image.GetHeight(), StoredBox(box, image.Metadata()));
    if (!ResampleSmooth(image, width, height)) {
        return thumbnail;
    }
    // Turning after the reduction handles fewer pixels, and it may swap the sides, so the size is
    // read again below.
    TurnUpright(image);
    std::string ignored;  // a refused profile shows the colours as stored
    ConvertToSrgb(image, ignored);

    thumbnail.width = image.GetWidth();
    thumbnail.height = image.GetHeight();
    thumbnail.rgba.resize(static_cast<std::size_t>(thumbnail.width) * thumbnail.height * 4);
    std::uint8_t* out = thumbnail.rgba.data();
    for (std::int32_t y = 0; y < thumbnail.height; ++y) {
        for (std::int32_t x = 0; x < thumbnail.width; ++x) {
            const PaletteEntry colour = image.GetPixelColor(x, y);
            *out++ = colour.red;
            *out++ = colour.green;
            *out++ = colour.blue;
            *out++ = colour.alpha;
        }
    }
    return thumbnail;
}

}  // namespace pictavor
