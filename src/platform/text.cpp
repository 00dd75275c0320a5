/*
 * Converts between UTF-8 bytes and UTF-16 text without losing bytes that are not valid UTF-8, and
 * offers two small text helpers. FromUtf8 walks the bytes through DecodeSequence and turns each
 * one that does not decode into a lone low surrogate; ToUtf8 recognises those surrogates and
 * writes the bytes back. The two must agree on the escape range, or undecodable file names no
 * longer round-trip. Nothing here keeps state between calls.
 */
#include "platform/text.h"

namespace pictavor {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at `pos`; returns its length, or 0 when the bytes
// there are not a valid, shortest-form sequence of a scalar value.
std::size_t DecodeSequence(std::string_view in, std::size_t pos, char32_t& out) {
    const auto lead = static_cast<unsigned char>(in[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid, which also keeps the loop
    // below from reading past the end.
    if (pos + length > in.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(in[pos + i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // `minimum` rejects overlong forms: C0 AF would give 0x2F, below 0x80. Encoded surrogates are
    // refused too, so the bytes ED B2 80 become three escapes instead of being mistaken for the
    // escape U+DC80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    out = value;
    return length;
}

void AppendUtf16(std::u16string& out, char32_t value) {
    if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
    } else {
        value -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

}  // namespace

std::u16string FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, one of four gives
    // two, and a bad byte gives one.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t value = 0;
        const std::size_t length = DecodeSequence(utf8, pos, value);
        if (length == 0) {
            // Only bytes from 0x80 up get here, since lower ones always decode, so the escape lies
            // in U+DC80..U+DCFF. Just one byte is consumed; decoding resumes at the next.
            out.push_back(
                static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(utf8[pos])));
            ++pos;
        } else {
            AppendUtf16(out, value);
            pos += length;
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // Pairs are tried before escapes, because the second half of a pair may itself lie in the
        // escape range. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            const char32_t value = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            AppendUtf8(out, value);
            ++i;
        } else if (low && unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(unit - kEscapeBase));
        } else {
            // Any other lone surrogate keeps its generalised 3-byte form so that
            // nothing is silently dropped.
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view find,
                          std::u16string_view replacement) {
    // An empty `find` matches at every position, so the loops below would never end.
    if (find.empty()) {
        return text;
    }
    if (replacement.find(find) != std::u16string_view::npos) {
        std::size_t pos = 0;
        while ((pos = text.find(find, pos)) != std::u16string::npos) {
            text.replace(pos, find.size(), replacement);
            // Skips the inserted text, so its own copy of `find` is not matched again: "aba" with
            // "a" -> "aa" becomes "aabaa".
            pos += replacement.size();
        }
        return text;
    }
    std::size_t pos = 0;
    while ((pos = text.find(find)) != std::u16string::npos) {
        text.replace(pos, find.size(), replacement);
    }
    return text;
}

std::u16string ToDecimal(std::int64_t value) {
    const std::string digits = std::to_string(value);
    // Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 unit.
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace pictavor
