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
    // For a --files-from line that names no file inside the source folder:
    // why ("no such file", "outside the source folder"); the line stands as
    // the file's name and it is not converted. Empty otherwise.
    std::string refusal;
};

// This process's files, refused lines at their place.
struct RunFiles {
    std::vector<BatchFile> files;
};

// ListTree's listing as entries of the run.
std::vector<ListedFile> ListRunTree(const std::filesystem::path& source,
                                    const std::filesystem::path& destination, bool recursive);

// One file per non-empty line (or NUL-ended name, with `separator` '\0') of
// `list`, in its order, each file once: a path relative to the current
// folder, as find prints it (or, when nothing is there, to `source`), or an
// absolute one. The folders on its way are resolved, links included, and the
// file must then lie inside `source`; other lines are kept as refused.
std::vector<ListedFile> ReadFileList(std::istream& list, const std::filesystem::path& source,
                                     char separator = '\n');

// Part `shard` of `listing` (all of it when shard.count is 0). With
// `positionCounters` each file's {#} counter is its place in the whole
// listing; otherwise the batch's running counter numbers them.
RunFiles TakeShard(std::vector<ListedFile> listing, Shard shard, bool positionCounters);

}  // namespace pictavor
