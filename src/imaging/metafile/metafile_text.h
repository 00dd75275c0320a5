#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metafile/metafile_bytes.h"

namespace pictavor::metafile {

// Text of the 8-bit records is in the Windows Western code page; bytes
// 0x80..0x9F differ from Latin-1 there. Undefined bytes keep their value.
inline char32_t FromWindows1252(std::uint8_t byte) {
    static constexpr std::array<char16_t, 32> kHigh{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// `count` bytes of 8-bit text starting at `offset` (fewer when the data ends).
inline std::u32string Text8(ByteView data, std::size_t offset, std::size_t count) {
    std::u32string text;
    for (std::size_t i = 0; i < count && data.Has(offset + i, 1); ++i) {
        text += FromWindows1252(data.U8(offset + i));
    }
    return text;
}

// `count` UTF-16 units starting at `offset`; pairs of surrogates are joined,
// a lone surrogate becomes U+FFFD. `units` receives, for each character, how
// many units it took (so per-unit advances can be summed per character).
inline std::u32string Text16(ByteView data, std::size_t offset, std::size_t count,
                             std::vector<std::uint8_t>* units = nullptr) {
    std::u32string text;
    for (std::size_t i = 0; i < count && data.Has(offset + i * 2, 2); ++i) {
        const char32_t unit = data.U16(offset + i * 2);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && data.Has(offset + i * 2 + 2, 2)) {
            const char32_t low = data.U16(offset + i * 2 + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                text += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                if (units) {
                    units->push_back(2);
                }
                ++i;
                continue;
            }
        }
        text += unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit;
        if (units) {
            units->push_back(1);
        }
    }
    return text;
}

// Cuts a face name at its first NUL.
inline std::u32string UntilNul(std::u32string text) {
    const auto end = text.find(U'\0');
    if (end != std::u32string::npos) {
        text.resize(end);
    }
    return text;
}

// Valid UTF-8 for any code point; what is not a character becomes U+FFFD.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace pictavor::metafile
