#pragma once

#include <cstdint>

namespace pictavor {

// The largest of 8, 4 and 2 that divides a width x height picture down to no
// less than minWidth x minHeight (sides rounded up, as libjpeg and libwebp
// do); 1 when none. Decoders that can decode at a reduced scale use it, so
// every format shrinks on load alike.
inline std::int32_t ReductionFor(std::int64_t width, std::int64_t height, std::int32_t minWidth,
                                 std::int32_t minHeight) {
    for (const std::int32_t denominator : {8, 4, 2}) {
        const auto reduced = [denominator](std::int64_t side) {
            return (side + denominator - 1) / denominator;
        };
        if (minWidth > 0 && minHeight > 0 && reduced(width) >= minWidth &&
            reduced(height) >= minHeight) {
            return denominator;
        }
    }
    return 1;
}

}  // namespace pictavor
