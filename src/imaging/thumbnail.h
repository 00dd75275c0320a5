#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/image.h"

namespace pictavor {

// A small picture for showing on screen: rows top-down, four bytes a pixel
// (red, green, blue, alpha; not premultiplied), in sRGB.
struct Thumbnail {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;

    bool Empty() const { return rgba.empty(); }
};

// The size of a width x height picture fitted into `box`, keeping its
// proportions and never enlarged; each side at least 1.
std::pair<std::int32_t, std::int32_t> FitInto(std::int32_t width, std::int32_t height,
                                              std::pair<std::int32_t, std::int32_t> box);

// A decoder's scale hint for a picture only shown within `box`: it may come
// out as small as the box allows, turned as its EXIF orientation says.
SmallestDecodeSize ShrinkForBox(std::pair<std::int32_t, std::int32_t> box);

// `image` as a viewer shows it within `box`: reduced with the smooth
// filter, turned upright and its colours converted to sRGB. The image is
// reduced in place (no copy of the whole picture is made), so it is spent.
Thumbnail MakeThumbnail(Image& image, std::pair<std::int32_t, std::int32_t> box);

}  // namespace pictavor
