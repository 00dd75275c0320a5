#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "jobs/test_folder.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// Puts a fake xdg-open first on PATH for the life of the object; it writes
// its argument count and arguments, one per line, to `record`.
class FakeXdgOpen {
  public:
    explicit FakeXdgOpen(const fs::path& folder) : record_(folder / "record") {
        const fs::path script = folder / "xdg-open";
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record_.string() +
                              ".tmp\"\nmv \"" + record_.string() + ".tmp\" \"" + record_.string() +
                              "\"\n");
        ::chmod(script.c_str(), 0700);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (folder.string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeXdgOpen() { ::setenv("PATH", oldPath_.c_str(), 1); }

    // The record, once the script has written it (it runs detached).
    std::string WaitForRecord() const {
        for (int i = 0; i < 3000 && !fs::exists(record_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadFile(record_);
    }

  private:
    fs::path record_;
    std::string oldPath_;
};

TEST(Shell, DefaultOpenerPassesThePathAsOneArgumentWithoutAShell) {
    TestFolder folder;
    FakeXdgOpen fake(folder.path());
    // The marker's path is absolute, so a shell would create it wherever it
    // ran; the probe is shown to work by handing the text to a real shell.
    const fs::path marker = folder.path() / "pwned";
    const fs::path target =
        folder.path() / ("my photos; $(touch '" + marker.string() + "') `id` *");
    [[maybe_unused]] const int shellStatus =
        std::system(("echo " + target.string() + " > /dev/null 2>&1").c_str());
    ASSERT_TRUE(fs::exists(marker));
    fs::remove(marker);

    OpenFolder(target);
    EXPECT_EQ(fake.WaitForRecord(), "1\n" + target.string() + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Shell, InjectedOpenerReplacesTheDefaultUntilReset) {
    fs::path opened;
    SetFolderOpener([&opened](const fs::path& folder) { opened = folder; });
    OpenFolder("/some/where");
    SetFolderOpener(nullptr);
    EXPECT_EQ(opened, fs::path("/some/where"));
}

TEST(Shell, CreateFolderMakesEveryMissingParent) {
    TestFolder folder;
    const fs::path deep = folder.path() / "a" / "b" / "c";
    EXPECT_TRUE(CreateFolderWithParents(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateFolderWithParents(deep));  // existing is fine
    WriteFile(folder.path() / "file", "x");
    EXPECT_FALSE(CreateFolderWithParents(folder.path() / "file" / "sub"));
}

}  // namespace
}  // namespace pictavor
