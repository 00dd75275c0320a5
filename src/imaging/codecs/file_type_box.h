#pragma once

// The 'ftyp' box that opens ISO base media files (AVIF, HEIF): its major and
// compatible brands tell which codec should try the file. And a walk over
// the boxes of such a file, for the few facts a codec checks before it
// hands the file to a library.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/iso_box.h"

namespace pictavor {

// True when the file starts with an 'ftyp' box naming one of `brands` (four
// characters each) as its major or a compatible brand.
inline bool HasFileTypeBrand(std::span<const std::uint8_t> data,
                             std::initializer_list<std::string_view> brands) {
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) {
        return false;
    }
    const std::size_t declared = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                                 (std::size_t{data[2]} << 8) | data[3];
    if (declared < 16 || declared > data.size()) {
        return false;
    }
    auto named = [&](std::size_t at) {
        for (std::string_view brand : brands) {
            if (std::memcmp(data.data() + at, brand.data(), 4) == 0) {
                return true;
            }
        }
        return false;
    };
    if (named(8)) {
        return true;
    }
    for (std::size_t at = 16; at + 4 <= declared; at += 4) {
        if (named(at)) {
            return true;
        }
    }
    return false;
}

// The tiles the grids of the file are made of: the references from grid
// items to their tiles ('dimg' in the 'iref' of the top-level 'meta').
inline std::uint64_t GridTiles(std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> meta = FindBox(data, "meta");
    if (meta.size() < 4) {
        return 0;
    }
    const std::span<const std::uint8_t> iref = FindBox(meta.subspan(4), "iref");
    if (iref.size() < 4) {
        return 0;
    }
    const bool wideItemIds = iref[0] != 0;
    std::uint64_t tiles = 0;
    ForEachBox(iref.subspan(4), [&](const IsoBox& box) {
        if (box.type == "dimg") {
            ByteCursor references(box.body);
            references.Skip(wideItemIds ? 4 : 2);  // the grid's item id
            tiles += references.U16BE();
        }
        return true;
    });
    return tiles;
}

// The tiles a picture of this size may be cut into. libavif gives each tile
// its own AV1 decoder (about half a megabyte) before any tile is decoded, so
// tiles smaller than 512 x 512 on average would make the decoders outweigh
// the picture: one tile per 512 x 512 pixels (the tiling HEIF writers use),
// up to 64 for any picture, and as many again for an alpha grid.
inline std::uint64_t GridTilesAllowed(std::uint64_t width, std::uint64_t height) {
    constexpr std::uint64_t kPixelsPerTile = 512 * 512;
    constexpr std::uint64_t kTilesOfAnyPicture = 64;
    constexpr std::uint64_t kGridsPerPicture = 2;
    const std::uint64_t byArea = width * height / kPixelsPerTile;
    return kGridsPerPicture * (byArea > kTilesOfAnyPicture ? byArea : kTilesOfAnyPicture);
}

}  // namespace pictavor
