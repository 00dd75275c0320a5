#pragma once

#include <filesystem>
#include <vector>

#include "conversion/convert_image_file.h"

namespace pictavor {

// The files directly in `source`, sorted by FolderNameLess; with `recursive`
// then each subfolder's listing in turn, subfolders sorted by name too. The
// folder `destination` is never entered (the outputs of a run must not
// become its inputs), nor is a link to a folder (it may lead out of
// `source`, or back into it).
std::vector<SourceFile> ListTree(const std::filesystem::path& source,
                                 const std::filesystem::path& destination, bool recursive);

}  // namespace pictavor
