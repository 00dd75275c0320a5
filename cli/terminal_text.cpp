/*
 * Makes text fit for a terminal and finds out what the terminal can do. TerminalText walks the
 * bytes and keeps printable ASCII and well-formed UTF-8, with SequenceLength judging the
 * multi-byte sequences; the rest is written as visible escapes. The other functions give the
 * width, tell whether erase sequences may be used, and shorten a name to the columns left.
 */
#include "terminal_text.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <cstdlib>

namespace pictavor {

namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned minimum = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond U+10FFFF, so
    // neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and is refused.
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string TerminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == 0x1B || c == '\n' || c == '\r' || c == '\t') {
            out += c == 0x1B ? "\\e" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++i;
        } else if (const std::size_t length = SequenceLength(utf8.substr(i)); length > 0) {
            // C1 controls (U+0080..U+009F) act on some terminals too.
            const bool c1 =
                length == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
            if (c1) {
                // Shows the code point, not both bytes: U+0085, stored as C2 85, becomes \x85.
                AppendHexEscape(out, static_cast<unsigned char>(utf8[i + 1]));
            } else {
                out.append(utf8.substr(i, length));
            }
            i += length;
        } else {
            // Moves on by one byte only, so a valid character right after a broken sequence is
            // still recognised. DEL and the remaining control characters end up here too.
            AppendHexEscape(out, c);
            ++i;
        }
    }
    return out;
}

std::size_t TerminalColumns(int fd, std::size_t fallback) {
    struct winsize size {};
    // A terminal may report 0 columns when it does not know its size; COLUMNS is asked next.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        // Text that is not a number gives 0 and falls through to the fallback.
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0 && value < 10000) {
            return static_cast<std::size_t>(value);
        }
    }
    return fallback;
}

bool TerminalHasSequences() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

std::string TailThatFits(std::string_view text, std::size_t columns) {
    std::size_t characters = 0;
    // Counts characters by leaving out UTF-8 continuation bytes, which have the form 10xxxxxx.
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    if (characters <= columns) {
        return std::string(text);
    }
    // No room for the dots and a character of the name, so only dots are returned.
    if (columns <= 3) {
        return std::string(columns, '.');
    }
    // Skip the characters that do not fit, then whole characters to the end.
    std::size_t skip = characters - (columns - 3);
    std::size_t at = 0;
    while (at < text.size() && skip > 0) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
        --skip;
    }
    return "..." + std::string(text.substr(at));
}

}  // namespace pictavor
