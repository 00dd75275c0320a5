/*
 * Builds the list of files a run works on and cuts out the part this process takes. The entries
 * come either from ListRunTree, which walks the source folder, or from ReadFileList, which checks
 * each line of a given list through FromLine. A line that cannot be used stays in the listing with
 * a refusal, so it is reported at its place. TakeShard then turns the chosen entries into batch
 * files.
 */
#include "run_listing.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "jobs/folder_tree.h"
#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace fs = std::filesystem;

namespace {

// `path` relative to `root` when it lies inside it; empty otherwise.
fs::path Inside(const fs::path& path, const fs::path& root) {
    // Compares names only and does not look at the disk, so links must be resolved beforehand.
    // Inside "/a/b", "/a/b/c.png" gives "c.png", while "/a/x.png" gives "../x.png" and is
    // rejected, as is the root itself.
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return {};
    }
    return relative;
}

ListedFile Refused(const std::string& line, const char* why) {
    return ListedFile{{u"", FromUtf8(line)}, why};
}

// Does not follow a final link, so a link whose target is gone still counts as there.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The folders on the way resolved (a link to a folder may lead anywhere);
// the file itself stays as named, as a listing of its folder would show it.
ListedFile FromLine(const std::string& line, const fs::path& source,
                    const fs::path& resolvedSource) {
    fs::path given(line);
    // The current folder goes first: a name found both there and in the source folder means the
    // one in the current folder.
    if (given.is_relative() && !Exists(given)) {
        given = source / given;
    }
    // A path ending in "/", "." or ".." names a folder. Only the parent is resolved below, so a
    // final ".." would otherwise be appended unresolved.
    if (!Exists(given) || !given.has_filename() || given.filename() == "." ||
        given.filename() == "..") {
        return Refused(line, "no such file");
    }
    std::error_code error;
    const fs::path folder = fs::canonical(fs::absolute(given, error).parent_path(), error);
    const fs::path relative =
        error ? fs::path() : Inside(folder / given.filename(), resolvedSource);
    if (relative.empty()) {
        return Refused(line, "outside the source folder");
    }
    std::u16string subfolder;
    for (const fs::path& part : relative.parent_path()) {
        subfolder = InSubfolder(subfolder, FromUtf8(part.native()));
    }
    return ListedFile{{subfolder, FromUtf8(relative.filename().native())}, {}};
}

}  // namespace

std::vector<ListedFile> ListRunTree(const fs::path& source, const fs::path& destination,
                                    bool recursive) {
    std::vector<ListedFile> listing;
    for (SourceFile& file : ListTree(source, destination, recursive)) {
        listing.push_back(ListedFile{std::move(file), {}});
    }
    return listing;
}

std::vector<ListedFile> ReadFileList(std::istream& list, const fs::path& source, char separator) {
    std::error_code error;
    // If this fails the path is empty, Inside finds nothing in it, and lines naming existing files
    // are refused as outside.
    const fs::path resolvedSource = fs::canonical(source, error);
    std::vector<ListedFile> listing;
    std::set<std::pair<std::u16string, std::u16string>> seen;
    std::string line;
    while (std::getline(list, line, separator)) {
        if (line.empty()) {
            continue;
        }
        ListedFile entry = FromLine(line, source, resolvedSource);
        // Compared after resolving, so "a.png" and "./a.png" count as one file. Refused lines are
        // not entered in the set and stay even when repeated.
        if (entry.refusal.empty() && !seen.emplace(entry.file.folder, entry.file.name).second) {
            continue;  // named again: converted once
        }
        listing.push_back(std::move(entry));
    }
    return listing;
}

RunFiles TakeShard(std::vector<ListedFile> listing, Shard shard, bool positionCounters) {
    RunFiles run;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        // Deals the entries out in turn: with count 3, index 1 takes places 1, 4 and 7. Processes
        // sharing a run need the same listing in the same order, or files would be missed or done
        // twice.
        if (shard.count > 0 && i % shard.count != shard.index) {
            continue;
        }
        // The place in the whole listing, not in the part, keeps counters distinct between parts;
        // -1 leaves the numbering to the batch.
        const std::int32_t counter = positionCounters ? static_cast<std::int32_t>(i) : -1;
        run.files.push_back(
            BatchFile{std::move(listing[i].file), counter, std::move(listing[i].refusal)});
    }
    return run;
}

}  // namespace pictavor
