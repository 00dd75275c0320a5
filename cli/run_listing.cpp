#include "run_listing.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace fs = std::filesystem;

namespace {

// Real subfolders only: a link to a folder is not followed.
std::vector<std::u16string> SubfolderNames(const fs::path& folder) {
    std::vector<std::u16string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::directory) {
            names.push_back(FromUtf8(it->path().filename().native()));
        }
    }
    std::sort(names.begin(), names.end(), FolderNameLess);
    return names;
}

void ListFolder(const fs::path& root, const std::u16string& relative, bool hasDestination,
                const FileId& destination, bool recursive, std::vector<ListedFile>& listing) {
    const fs::path folder = relative.empty() ? root : root / ToUtf8(relative);
    for (std::u16string& name : ListFolderFiles(folder)) {
        listing.push_back(ListedFile{{relative, std::move(name)}, {}});
    }
    if (!recursive) {
        return;
    }
    for (const std::u16string& name : SubfolderNames(folder)) {
        FileId id;
        if (hasDestination && FileIdOf(folder / ToUtf8(name), id) && id == destination) {
            continue;
        }
        ListFolder(root, InSubfolder(relative, name), hasDestination, destination, recursive,
                   listing);
    }
}

// `path` relative to `root` when it lies inside it; empty otherwise.
fs::path Inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return {};
    }
    return relative;
}

ListedFile FromLine(const std::string& line, const fs::path& source) {
    const fs::path given(line);
    fs::path relative;
    if (given.is_absolute()) {
        std::error_code error;
        relative = Inside(given, fs::absolute(source, error));
        if (relative.empty()) {  // the source folder may be named through a link
            relative =
                Inside(fs::weakly_canonical(given, error), fs::weakly_canonical(source, error));
        }
    } else {
        relative = Inside(source / given, source);
    }
    if (relative.empty() || !relative.has_filename()) {
        return ListedFile{{}, line};
    }
    std::u16string folder;
    for (const fs::path& part : relative.parent_path()) {
        folder = InSubfolder(folder, FromUtf8(part.native()));
    }
    return ListedFile{{folder, FromUtf8(relative.filename().native())}, {}};
}

}  // namespace

std::vector<ListedFile> ListTree(const fs::path& source, const fs::path& destination,
                                 bool recursive) {
    std::vector<ListedFile> listing;
    FileId destinationId;
    const bool hasDestination = FileIdOf(destination, destinationId);
    ListFolder(source, u"", hasDestination, destinationId, recursive, listing);
    return listing;
}

std::vector<ListedFile> ReadFileList(std::istream& list, const fs::path& source) {
    std::vector<ListedFile> listing;
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty()) {
            listing.push_back(FromLine(line, source));
        }
    }
    return listing;
}

RunFiles TakeShard(std::vector<ListedFile> listing, Shard shard, bool positionCounters) {
    RunFiles run;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (shard.count > 0 && i % shard.count != shard.index) {
            continue;
        }
        if (!listing[i].refusedLine.empty()) {
            run.refused.push_back(std::move(listing[i].refusedLine));
            continue;
        }
        const std::int32_t counter = positionCounters ? static_cast<std::int32_t>(i) : -1;
        run.files.push_back(BatchFile{std::move(listing[i].file), counter});
    }
    return run;
}

}  // namespace pictavor
