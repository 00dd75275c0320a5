#pragma once

#include <cstdint>

namespace pictavor {

// Widens an unsigned sample of `bits` bits to 8 bits by repeating its bit
// pattern below itself (4 bits: x * 17; 5 bits: x << 3 | x >> 2), so 0 stays
// black, the largest value becomes 255 and the steps stay even. Wider samples
// keep their top 8 bits.
constexpr std::uint8_t WidenTo8Bits(std::uint32_t value, int bits) {
    if (bits <= 0) {
        return 0;
    }
    if (bits >= 8) {
        return static_cast<std::uint8_t>(value >> (bits - 8));
    }
    std::uint32_t wide = 0;
    int filled = 0;
    while (filled < 8) {
        wide = (wide << bits) | value;
        filled += bits;
    }
    return static_cast<std::uint8_t>(wide >> (filled - 8));
}

static_assert(WidenTo8Bits(0xA, 4) == 0xAA && WidenTo8Bits(3, 5) == 24 &&
              WidenTo8Bits(11, 6) == 44 && WidenTo8Bits(1, 1) == 255 &&
              WidenTo8Bits(0x3FF, 10) == 255 && WidenTo8Bits(5, 3) == 0xB6);

}  // namespace pictavor
