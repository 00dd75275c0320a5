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

// Puts fake dbus-send and xdg-open programs first on PATH for the life of
// the object; each writes its argument count and arguments, one per line, to
// a record named after it, and dbus-send ends with `dbusStatus` (0: a file
// manager showed the folder).
class FakeDesktop {
  public:
    FakeDesktop(const fs::path& folder, int dbusStatus) : folder_(folder) {
        Fake("dbus-send", dbusStatus);
        Fake("xdg-open", 0);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (folder.string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeDesktop() { ::setenv("PATH", oldPath_.c_str(), 1); }

    // A program's record, once it has written it (they run detached); empty
    // when it did not run within a few seconds.
    std::string WaitForRecord(const std::string& program, int tries = 3000) const {
        const fs::path record = folder_ / (program + ".record");
        for (int i = 0; i < tries && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(record) ? ReadFile(record) : std::string();
    }

  private:
    void Fake(const std::string& program, int status) {
        const fs::path script = folder_ / program;
        const std::string record = (folder_ / (program + ".record")).string();
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record +
                              ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\nexit " +
                              std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0700);
    }

    fs::path folder_;
    std::string oldPath_;
};

// The file manager is asked first, with the folder as a file URI in one
// argument; xdg-open is left alone then.
TEST(Shell, TheFileManagerIsAskedFirstOverDBus) {
    TestFolder folder;
    FakeDesktop fake(folder.path(), 0);
    const fs::path target = folder.path() / "Holiday, 2026 & ü";
    OpenFolder(target);
    const std::string uri = FileUri(target);
    EXPECT_EQ(uri.find(','), std::string::npos);
    EXPECT_NE(uri.find("Holiday%2C%202026%20%26%20%C3%BC"), std::string::npos) << uri;
    EXPECT_EQ(fake.WaitForRecord("dbus-send"),
              "8\n--session\n--print-reply\n--reply-timeout=5000\n"
              "--dest=org.freedesktop.FileManager1\n/org/freedesktop/FileManager1\n"
              "org.freedesktop.FileManager1.ShowFolders\narray:string:" +
                  uri + "\nstring:\n");
    EXPECT_EQ(fake.WaitForRecord("xdg-open", 50), "");
}

// Where no file manager answers, xdg-open gets the path as one argument,
// never through a shell.
TEST(Shell, WithoutAFileManagerXdgOpenGetsThePathWithoutAShell) {
    TestFolder folder;
    FakeDesktop fake(folder.path(), 1);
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
    EXPECT_EQ(fake.WaitForRecord("xdg-open"), "1\n" + target.string() + "\n");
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
