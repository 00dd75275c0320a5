#pragma once

// The 'ftyp' box that opens ISO base media files (AVIF, HEIF): its major and
// compatible brands tell which codec should try the file.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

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

}  // namespace pictavor
