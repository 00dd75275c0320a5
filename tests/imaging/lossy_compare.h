#pragma once

// Pictures for lossy codecs and the comparison that judges them: smooth
// enough that a good encoder keeps every pixel close, structured enough that
// a swapped channel, a flip or a shift shows at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/image.h"

namespace pictavor::testing {

// Red grows to the right, green downwards, blue along the diagonal.
inline PaletteEntry SmoothColourAt(std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height) {
    const auto red = static_cast<std::uint8_t>(20 + 215 * x / std::max(1, width - 1));
    const auto green = static_cast<std::uint8_t>(230 - 200 * y / std::max(1, height - 1));
    const auto blue =
        static_cast<std::uint8_t>(60 + 120 * (x + y) / std::max(1, width + height - 2));
    return {blue, green, red, 255};
}

inline Image MakeSmoothRgb(std::int32_t width, std::int32_t height) {
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(x, y, SmoothColourAt(x, y, width, height));
        }
    }
    return image;
}

// The smooth colours with an alpha that falls from 255 to 55 left to right.
inline Image MakeSmoothRgba(std::int32_t width, std::int32_t height) {
    Image image = MakeSmoothRgb(width, height);
    image.AlphaCreate();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* alpha = image.GetAlphaRow(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            alpha[x] = static_cast<std::uint8_t>(255 - 200 * x / std::max(1, width - 1));
        }
    }
    return image;
}

// An 8-bit grey-ramp image whose level grows to the right and downwards.
inline Image MakeSmoothGrey(std::int32_t width, std::int32_t height) {
    Image image;
    image.Create(width, height, 8);
    image.SetGrayPalette();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelIndex(x, y,
                                static_cast<std::uint8_t>(10 + 180 * x / std::max(1, width - 1) +
                                                          50 * y / std::max(1, height - 1)));
        }
    }
    return image;
}

struct Tolerance {
    double meanError;  // mean absolute difference over every sample compared
    int maxError;      // largest absolute difference of one sample
};

// Compares colours (and alpha when the expected image has any) of two
// pictures of the same size; colour is not compared where the expected alpha
// is 0, since encoders may change what is invisible.
inline ::testing::AssertionResult CloseTo(const Image& expected, const Image& actual,
                                          Tolerance tolerance) {
    if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight()) {
        return ::testing::AssertionFailure()
               << "size " << actual.GetWidth() << "x" << actual.GetHeight() << ", expected "
               << expected.GetWidth() << "x" << expected.GetHeight();
    }
    long long total = 0;
    long long samples = 0;
    int worst = 0;
    auto compare = [&](int want, int got) {
        const int error = std::abs(want - got);
        total += error;
        ++samples;
        worst = std::max(worst, error);
    };
    for (std::int32_t y = 0; y < expected.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < expected.GetWidth(); ++x) {
            const PaletteEntry want = expected.GetPixelColor(x, y);
            const PaletteEntry got = actual.GetPixelColor(x, y);
            compare(want.alpha, got.alpha);
            if (want.alpha != 0) {
                compare(want.red, got.red);
                compare(want.green, got.green);
                compare(want.blue, got.blue);
            }
        }
    }
    const double mean = samples ? static_cast<double>(total) / samples : 0.0;
    if (mean > tolerance.meanError || worst > tolerance.maxError) {
        return ::testing::AssertionFailure()
               << "mean error " << mean << " (allowed " << tolerance.meanError << "), worst "
               << worst << " (allowed " << tolerance.maxError << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace pictavor::testing
