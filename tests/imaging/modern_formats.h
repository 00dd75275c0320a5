#pragma once

// WebP, AVIF, HEIF and JPEG XL as the tests see them: which keep grey, and
// how far their default encoding strays on smooth pictures.

#include <cstdint>
#include <ostream>

#include "imaging/image_format.h"
#include "imaging/lossy_compare.h"

namespace pictavor::testing {

struct ModernFormat {
    ImageFormat format;
    const char* name;
    bool keepsGrey;       // a grey picture comes back as the 8-bit grey ramp
    Tolerance tolerance;  // of the default encoding, on smooth pictures
};
inline void PrintTo(const ModernFormat& c, std::ostream* os) {
    *os << c.name;
}

// HEIF's 4:2:0 chroma costs a little everywhere; JPEG XL at distance 1 keeps
// the mean low but lets a few samples stray further.
inline constexpr ModernFormat kModernFormats[] = {
    {kFormatWebp, "webp", false, {2.5, 24}},
    {kFormatAvif, "avif", true, {2.5, 24}},
    {kFormatHeif, "heif", false, {3.5, 24}},
    {kFormatJxl, "jxl", true, {2.5, 40}},
};

// Odd sides on purpose: chroma subsampling must not lose the last column.
inline constexpr std::int32_t kWidth = 33;
inline constexpr std::int32_t kHeight = 17;

}  // namespace pictavor::testing
