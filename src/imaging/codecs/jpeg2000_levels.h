#pragma once

// Shrink-on-load for JPEG 2000: the library can leave out the finest
// resolution levels of the wavelet, each of which halves the picture's sides
// (rounding up on the reference grid) and most of the decoding work.
#include <openjpeg.h>

#include <cstdint>

#include "imaging/image.h"

namespace pictavor::jpeg2000 {

// A reference-grid coordinate with `levels` levels left out.
inline std::uint32_t AtLevels(std::uint32_t coordinate, std::uint32_t levels) {
    return static_cast<std::uint32_t>(
        (std::uint64_t{coordinate} + (std::uint64_t{1} << levels) - 1) >> levels);
}

// The levels to leave out so that the picture stays at or above what
// `smallest` asks for: as many as every component's coding in the main
// header has below its full resolution, at most. A tile may still code
// fewer; decoding it then fails.
std::uint32_t LevelsToDrop(const opj_image_t& header, const opj_codestream_info_v2_t* coding,
                           const SmallestDecodeSize& smallest);

}  // namespace pictavor::jpeg2000
