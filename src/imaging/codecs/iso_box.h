#pragma once

// The boxes of ISO base media files (AVIF, HEIF) and of boxed JPEG 2000:
// each a 32-bit big-endian size (1: a 64-bit size follows the type; 0: the
// box runs to the end), a four-character type and its content.

#include <cstdint>
#include <span>
#include <string_view>

#include "imaging/codecs/byte_cursor.h"

namespace pictavor {

// One box: its four-character type and its content after the header.
struct IsoBox {
    std::string_view type;
    std::span<const std::uint8_t> body;
};

// What bytes too few for a box header at the end of the data mean.
enum class BoxTail {
    kBroken,   // the walk fails, as the data should end with a whole box
    kIgnored,  // padding after the last box (JPEG 2000 readers allow it)
};

// Calls `visit(box)` for each box laid end to end in `data` until it
// returns false. False when a box's size runs past the end of `data`, or
// when a short tail is kBroken.
template <typename Visit>
bool ForEachBox(std::span<const std::uint8_t> data, Visit&& visit,
                BoxTail tail = BoxTail::kBroken) {
    constexpr std::size_t kSmallestHeader = 8;
    ByteCursor cursor(data);
    while (!cursor.AtEnd()) {
        const std::size_t start = cursor.Position();
        if (tail == BoxTail::kIgnored && data.size() - start < kSmallestHeader) {
            break;
        }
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
