#pragma once

#include <cstdint>
#include <utility>

namespace pictavor {

// The most halvings, up to `most`, after which a picture still covers
// minWidth x minHeight; 0 when none. `sides(n)` gives the picture's width
// and height after n halvings, as the decoder rounds them. Decoders that
// can decode at a reduced scale use it, so every format shrinks on load
// alike: to the smallest scale the decoder offers that stays at or above
// what the caller needs.
template <typename Sides>
int HalvingsFor(int most, const Sides& sides, std::int32_t minWidth, std::int32_t minHeight) {
    if (minWidth <= 0 || minHeight <= 0) {
        return 0;
    }
    for (int halvings = most; halvings > 0; --halvings) {
        const auto [width, height] = sides(halvings);
        if (width >= minWidth && height >= minHeight) {
            return halvings;
        }
    }
    return 0;
}

// The largest of 8, 4 and 2 that divides a width x height picture down to no
// less than minWidth x minHeight (sides rounded up, as libjpeg and libwebp
// do); 1 when none.
inline std::int32_t ReductionFor(std::int64_t width, std::int64_t height, std::int32_t minWidth,
                                 std::int32_t minHeight) {
    const auto halved = [width, height](int halvings) {
        const std::int64_t denominator = std::int64_t{1} << halvings;
        return std::pair{(width + denominator - 1) / denominator,
                         (height + denominator - 1) / denominator};
    };
    return std::int32_t{1} << HalvingsFor(3, halved, minWidth, minHeight);
}

}  // namespace pictavor
