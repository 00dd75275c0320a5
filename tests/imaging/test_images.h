#pragma once

// Small images built by the tests themselves. Coordinates are (x from the
// left, y from the top) unless a name says "storage row".

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "imaging/image.h"

namespace pictavor::testing {

inline PaletteEntry Bgra(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                         std::uint8_t alpha = 0) {
    return {blue, green, red, alpha};
}

inline Image MakeRgb(std::int32_t width, std::int32_t height,
                     const std::function<PaletteEntry(std::int32_t, std::int32_t)>& colourAt) {
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(x, y, colourAt(x, y));
        }
    }
    return image;
}

// Row-major indices, top row first.
inline Image MakeIndexed(std::int32_t bpp, std::int32_t width, std::int32_t height,
                         const std::vector<PaletteEntry>& palette,
                         const std::vector<std::uint8_t>& indices) {
    Image image;
    image.Create(width, height, bpp);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        image.GetPalette()[i] = palette[i];
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelIndex(x, y, indices[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return image;
}

// Row-major colours (blue, green, red; alpha 0), top row first.
inline std::vector<PaletteEntry> Colours(const Image& image) {
    std::vector<PaletteEntry> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            PaletteEntry c = image.GetPixelColor(x, y);
            c.alpha = 0;
            out.push_back(c);
        }
    }
    return out;
}

// Row-major palette indices, top row first.
inline std::vector<std::uint8_t> Indices(const Image& image) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            out.push_back(image.GetPixelIndex(x, y));
        }
    }
    return out;
}

// Row-major alpha plane, top row first.
inline std::vector<std::uint8_t> AlphaValues(const Image& image) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetAlphaRow(image.GetHeight() - 1 - y);
        out.insert(out.end(), row, row + image.GetWidth());
    }
    return out;
}

inline std::vector<PaletteEntry> PaletteOf(const Image& image) {
    return {image.GetPalette(), image.GetPalette() + image.GetPaletteSize()};
}

}  // namespace pictavor::testing

namespace pictavor {
inline void PrintTo(const PaletteEntry& e, std::ostream* os) {
    *os << "(r" << int(e.red) << " g" << int(e.green) << " b" << int(e.blue) << " a" << int(e.alpha)
        << ")";
}
}  // namespace pictavor
