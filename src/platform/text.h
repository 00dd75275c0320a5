#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pictavor {

// Settings and file names are UTF-16 inside the program; the file system and
// the terminal speak UTF-8. A file name that is not valid UTF-8 still has to
// round-trip exactly, so each byte that does not decode is carried as a lone
// low surrogate U+DC80..U+DCFF and written back as that byte.
std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// Replaces every occurrence of `find`, searching again from the start of the
// text after each replacement, so "///" with "//" -> "/" becomes "/". When the
// replacement itself contains `find` that search would never end; such a call
// makes one left-to-right pass instead.
std::u16string ReplaceAll(std::u16string text, std::u16string_view find,
                          std::u16string_view replacement);

// Base-10 text of a number, with a minus sign only for negative values.
std::u16string ToDecimal(std::int64_t value);

}  // namespace pictavor
