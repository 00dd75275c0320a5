#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pictavor {

// The bare names of the entries that lie directly in `folder`, directories
// (and links to directories) left out, subfolders never entered. Every other
// entry is listed, whatever its kind; opening it is the decoder's business.
// Sorted by name ignoring the case of A-Z, then by code unit, so counters in
// output names follow the order users see. Names that are not valid UTF-8
// round-trip exactly (see FromUtf8). A folder that cannot be read gives an
// empty list.
std::vector<std::u16string> ListFolderFiles(const std::filesystem::path& folder);

// The order of the listing: a before B before c; "A" before "a".
bool FolderNameLess(const std::u16string& left, const std::u16string& right);

}  // namespace pictavor
