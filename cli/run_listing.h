#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "command_line.h"
#include "jobs/convert_jobs.h"
#include "settings/setting_values.h"

namespace pictavor {

// One entry of a run's whole listing, before it is split into parts.
struct ListedFile {
    SourceFile file;
    // For a --files-from line that names nothing inside the source folder:
    // the line as given (the file is then not converted). Empty otherwise.
    std::string refusedLine;
};

// This process's files: what the batch converts, and the lines it refuses.
struct RunFiles {
    std::vector<BatchFile> files;
    std::vector<std::string> refused;
};

// The files directly in `source`, sorted by FolderNameLess; with `recursive`
// then each subfolder's listing in turn, subfolders sorted by name too. The
// folder `destination` is never entered, nor is a link to a folder.
std::vector<ListedFile> ListTree(const std::filesystem::path& source,
                                 const std::filesystem::path& destination, bool recursive);

// One file per non-empty line of `list`, in its order: a path relative to
// `source`, or an absolute one inside it. Other lines are kept as refused.
std::vector<ListedFile> ReadFileList(std::istream& list, const std::filesystem::path& source);

// Part `shard` of `listing` (all of it when shard.count is 0). With
// `positionCounters` each file's {#} counter is its place in the whole
// listing; otherwise the batch's running counter numbers them.
RunFiles TakeShard(std::vector<ListedFile> listing, Shard shard, bool positionCounters);

}  // namespace pictavor
