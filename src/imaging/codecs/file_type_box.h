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

// One box: its four-character type and its content after the header.
struct IsoBox {
    std::string_view type;
    std::span<const std::uint8_t> body;
};

// Calls `visit(box)` for each box laid end to end in `data` until it
// returns false. False when a box's size runs past the end of `data`.
template <typename Visit>
bool ForEachBox(std::span<const std::uint8_t> data, Visit&& visit) {
    ByteCursor cursor(data);
    while (!cursor.AtEnd()) {
        const std::size_t start = cursor.Position();
        std::uint64_t size = cursor.U32BE();
        const std::uint8_t* type = cursor.Bytes(4);
        if (size == 1) {  // a 64-bit size follows the type
            size = std::uint64_t{cursor.U32BE()} << 32;
            size |= cursor.U32BE();
        } else if (size == 0) {  // the box runs to the end
            size = data.size() - start;
        }
        const std::size_t header = cursor.Position() - start;
        if (!cursor.Ok() || size < header || size > data.size() - start) {
            return false;
        }
        const IsoBox box{std::string_view(reinterpret_cast<const char*>(type), 4),
                         data.subspan(cursor.Position(), size - header)};
        cursor.Skip(size - header);
        if (!visit(box)) {
            break;
        }
    }
    return true;
}

// The content of the first box of `type` in `data`, or an empty span.
inline std::span<const std::uint8_t> FindBox(std::span<const std::uint8_t> data,
                                             std::string_view type) {
    std::span<const std::uint8_t> found;
    ForEachBox(data, [&](const IsoBox& box) {
        if (box.type == type) {
            found = box.body;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace pictavor
