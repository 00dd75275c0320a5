/*
 * Builds one flat listing of a folder tree, depth first: a folder's own files are appended before
 * its subfolders are entered. The destination's identity is looked up once, then passed down the
 * recursion with the single vector that each level appends to.
 */
#include "jobs/folder_tree.h"

#include <algorithm>
#include <system_error>

#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "platform/text.h"

namespace pictavor {

namespace fs = std::filesystem;

namespace {

// Real subfolders only: a link to a folder is not followed.
std::vector<std::u16string> SubfolderNames(const fs::path& folder) {
    std::vector<std::u16string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A failure to open or advance ends the loop without throwing; the names gathered so far are
    // still returned, none if the folder could not be opened.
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
                const FileId& destination, bool recursive, std::vector<SourceFile>& listing) {
    // Joining an empty relative path would leave a trailing separator on the root.
    const fs::path folder = relative.empty() ? root : root / ToUtf8(relative);
    for (std::u16string& name : ListFolderFiles(folder)) {
        listing.push_back(SourceFile{relative, std::move(name)});
    }
    if (!recursive) {
        return;
    }
    for (const std::u16string& name : SubfolderNames(folder)) {
        FileId id;
        // Compared by file identity, not path text; without a destination identity nothing is
        // skipped.
        if (hasDestination && FileIdOf(folder / ToUtf8(name), id) && id == destination) {
            continue;
        }
        ListFolder(root, InSubfolder(relative, name), hasDestination, destination, recursive,
                   listing);
    }
}

}  // namespace

std::vector<SourceFile> ListTree(const fs::path& source, const fs::path& destination,
                                 bool recursive) {
    std::vector<SourceFile> listing;
    FileId destinationId;
    const bool hasDestination = FileIdOf(destination, destinationId);
    // The source itself is not compared with the destination, so when both are one folder its
    // files are still listed.
    ListFolder(source, u"", hasDestination, destinationId, recursive, listing);
    return listing;
}

}  // namespace pictavor
