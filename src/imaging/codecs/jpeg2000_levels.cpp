/*
 * Chooses how many wavelet levels a decode leaves out, from what the main header codes and the
 * smallest size the caller accepts. Zero means decoding at full size.
 */
#include "imaging/codecs/jpeg2000_levels.h"

#include <algorithm>
#include <utility>

#include "imaging/codecs/decode_reduction.h"

namespace pictavor::jpeg2000 {

namespace {

// Levels every component may leave out; 0 when the coding is not known.
std::uint32_t DroppableLevels(const opj_image_t& header, const opj_codestream_info_v2_t* coding) {
    const opj_tccp_info_t* components = coding ? coding->m_default_tile_info.tccp_info : nullptr;
    // Without matching counts the loop below could read past the coding's component array.
    if (components == nullptr || coding->nbcomps != header.numcomps) {
        return 0;
    }
    // The component with the fewest resolutions sets the limit: 6, 6 and 4 allow 3 levels, as the
    // coarsest must stay.
    OPJ_UINT32 resolutions = components[0].numresolutions;
    for (OPJ_UINT32 i = 1; i < header.numcomps; ++i) {
        resolutions = std::min(resolutions, components[i].numresolutions);
    }
    return resolutions > 1 ? resolutions - 1 : 0;
}

}  // namespace

std::uint32_t LevelsToDrop(const opj_image_t& header, const opj_codestream_info_v2_t* coding,
                           const SmallestDecodeSize& smallest) {
    // Edges are rounded before subtracting, as the grid demands: columns 1 to 4 at one level give
    // 2 - 1 = 1, not 3 halved to 2.
    const auto sides = [&header](std::uint32_t levels) {
        return std::pair{
            static_cast<std::int64_t>(AtLevels(header.x1, levels) - AtLevels(header.x0, levels)),
            static_cast<std::int64_t>(AtLevels(header.y1, levels) - AtLevels(header.y0, levels))};
    };
    const auto [width, height] = sides(0);
    const auto [minWidth, minHeight] = smallest(static_cast<std::int32_t>(width),
                                                static_cast<std::int32_t>(height), ImageMetadata{});
    const int most = static_cast<int>(std::min<std::uint32_t>(DroppableLevels(header, coding), 31));
    return static_cast<std::uint32_t>(HalvingsFor(
        most, [&sides](int levels) { return sides(static_cast<std::uint32_t>(levels)); }, minWidth,
        minHeight));
}

}  // namespace pictavor::jpeg2000
