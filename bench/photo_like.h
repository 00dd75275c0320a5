#pragma once

// Test pictures for the benchmarks: smooth gradients and soft waves with a
// little sensor-like noise, so that neither compressors nor the quantizer see
// flat colour or pure noise, and neighbouring pixels rarely repeat exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/image.h"

namespace pictavor::bench {

inline Image PhotoLikeImage(std::int32_t width, std::int32_t height) {
    Image image;
    image.Create(width, height, 24);
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetBits(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 29) - 4.0;
            const double wave = 60.0 * std::sin(x / 180.0) * std::cos(y / 140.0);
            const auto channel = [&](double base) {
                return static_cast<std::uint8_t>(std::clamp(base + wave + noise, 0.0, 255.0));
            };
            row[3 * x] = channel(40 + y * 0.05);
            row[3 * x + 1] = channel(90 + x * 0.03);
            row[3 * x + 2] = channel(200 - (x + y) * 0.025);
        }
    }
    return image;
}

// The 12-megapixel picture most benchmarks work on.
inline const Image& TwelveMegapixelPhoto() {
    static const Image photo = PhotoLikeImage(4000, 3000);
    return photo;
}

}  // namespace pictavor::bench
