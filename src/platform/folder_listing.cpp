/*
 * Lists the names in a folder that are not directories, sorted without regard to ASCII case.
 * Failures raise no error to the caller: a folder that cannot be opened gives an empty list.
 */
#include "platform/folder_listing.h"

#include <algorithm>
#include <system_error>

#include "platform/text.h"

namespace pictavor {

namespace {

char16_t FoldCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

bool IsDirectory(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    // is_directory follows links, so a link to a folder is skipped too.
    return entry.is_directory(error);
}

}  // namespace

bool FolderNameLess(const std::u16string& left, const std::u16string& right) {
    const bool foldedLess = std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(),
        [](char16_t a, char16_t b) { return FoldCase(a) < FoldCase(b); });
    if (foldedLess) {
        return true;
    }
    const bool foldedGreater = std::lexicographical_compare(
        right.begin(), right.end(), left.begin(), left.end(),
        [](char16_t a, char16_t b) { return FoldCase(a) < FoldCase(b); });
    // Names equal but for case fall back to plain code unit order, so "A.png" comes before
    // "a.png". Distinct names thus never tie, and the sorted order does not depend on the order of
    // reading.
    return !foldedGreater && left < right;
}

std::vector<std::u16string> ListFolderFiles(const std::filesystem::path& folder) {
    std::vector<std::u16string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return names;
    }
    // An error part-way through ends the listing with what was read so far.
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        if (!IsDirectory(*it)) {
            names.push_back(FromUtf8(it->path().filename().native()));
        }
    }
    std::sort(names.begin(), names.end(), FolderNameLess);
    return names;
}

}  // namespace pictavor
