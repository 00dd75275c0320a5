#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pictavor {

// Text as a terminal may be given it: control characters (C0, DEL and C1)
// shown as \e, \n, \r, \t or \xNN, and bytes that are not UTF-8 (of a file
// name in another encoding) as \xNN, so a name can neither move the cursor,
// retitle the window nor forge a line. Printable text is kept.
std::string TerminalText(std::string_view utf8);

// The columns the terminal on `fd` has, or `fallback` when it does not say.
std::size_t TerminalColumns(int fd, std::size_t fallback = 80);

// Whether the terminal understands cursor and erase sequences (TERM is set
// and not "dumb").
bool TerminalHasSequences();

// The last `columns` characters of UTF-8 `text`, with "..." in front when
// cut; whole characters only. One column a character.
std::string TailThatFits(std::string_view text, std::size_t columns);

}  // namespace pictavor
