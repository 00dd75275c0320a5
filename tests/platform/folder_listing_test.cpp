/*
 * Checks which entries a folder listing returns and in what order. The tests build real folders on
 * disk, with links, a pipe and a name that is not UTF-8, and compare the complete list, so a
 * missing entry, an extra one or a changed order fails alike.
 */
#include "platform/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/test_folder.h"
#include "platform/text.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::u16string>;

// Letters compare as lower case, so "_" comes before "Z".
TEST(FolderListing, OrderIgnoresCaseThenFallsBackToCodeUnits) {
    struct Case {
        std::u16string left, right;
        bool less;
    };
    const Case cases[] = {
        {u"a", u"B", true},  {u"B", u"a", false}, {u"A", u"a", true},
        {u"a", u"A", false}, {u"ab", u"B", true}, {u"x", u"x", false},
        {u"_", u"Z", true},  {u"a", u"ab", true}, {u"\u00e9", u"f", false},
    };
    // "_" is 0x5F, above "Z" at 0x5A but below "z" at 0x7A. "A" and "a" tie without case and the
    // code units decide; equal names are not less.
    for (const Case& c : cases) {
        EXPECT_EQ(FolderNameLess(c.left, c.right), c.less)
            << ToUtf8(c.left) << " < " << ToUtf8(c.right);
    }
}

TEST(FolderListing, ListsEveryNonFolderEntryAndNothingBelow) {
    TestFolder folder;
    const fs::path& root = folder.path();
    for (const char* name : {"b.png", "C.txt", "a.jpg", "A.jpg", ".hidden"}) {
        WriteFile(root / name, "x");
    }
    fs::create_directory(root / "sub");
    WriteFile(root / "sub" / "inner.png", "x");
    // A link to a folder counts as a folder and is left out, while a link to a file or to nothing
    // is listed.
    fs::create_directory_symlink(root / "sub", root / "folder-link");
    fs::create_symlink(root / "b.png", root / "file-link");
    fs::create_symlink(root / "gone", root / "dangling");
    // Opening a pipe to read would wait for a writer, so listing must not open entries.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(ListFolderFiles(root), (Names{u".hidden", u"A.jpg", u"a.jpg", u"b.png", u"C.txt",
                                            u"dangling", u"file-link", u"pipe"}));
}

TEST(FolderListing, NameThatIsNotUtf8RoundTrips) {
    TestFolder folder;
    // The bytes 0xFF and 0xFE occur in no valid UTF-8, so the UTF-16 name must keep them in a form
    // that ToUtf8 turns back.
    const std::string raw = "bad\xff\xfe.png";
    WriteFile(folder.path() / raw, "x");
    const Names names = ListFolderFiles(folder.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ToUtf8(names[0]), raw);
}

TEST(FolderListing, MissingFolderOrFileGivesNothing) {
    TestFolder folder;
    WriteFile(folder.path() / "file", "x");
    EXPECT_TRUE(ListFolderFiles(folder.path() / "missing").empty());
    EXPECT_TRUE(ListFolderFiles(folder.path() / "file").empty());
}

}  // namespace
}  // namespace pictavor
