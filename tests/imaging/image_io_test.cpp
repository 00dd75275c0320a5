/*
 * Tests saving and loading of image files on a real file system. Each test works in its own folder
 * under the temp directory; it saves through Image::Save or CreateImageFile, then reads the result
 * back with Load or as raw bytes, and several compare the folder's listing with an exact list to
 * catch stray temporary files. Table-driven tests empty the folder before each row, because the
 * rows share it. Some state belongs to the whole process: the switch for nameless temporary files
 * and the umask are put back afterwards, while the file-size limit is set only in a forked child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/test_images.h"
#include "jobs/test_folder.h"
#include "platform/file_io.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::Bgra;
using testing::Colours;
using testing::MakeRgb;

// Fixture that gives a test an empty folder named after it, so tests with different names do not
// meet in the shared temp directory.
class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("pictavor_image_io_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that crashed may have left its folder behind, and stale files would upset the
        // exact listings compared with Entries().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the raw bytes of a file. One that cannot be opened reads as an empty string, so
    // compare with content that is not empty.
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Lists the names in the folder, hidden ones included. directory_iterator promises no order,
    // so the names are sorted before anyone compares them.
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Empties the folder between the rows of a table, so that one row does not see the files and
    // links of the last. It can be const because it changes the disk and not dir_.
    void Renew() const {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    fs::path dir_;
};

// Saves go through nameless temporary files, or the named fallback used where
// the file system has none; every save test runs both.
class TemporaryFiles {
  public:
    // The setting outlives this object unless the destructor runs, and the destructor turns
    // nameless files on whatever was set before. Hold one instance at a time.
    explicit TemporaryFiles(bool nameless) { AllowNamelessTemporaryFiles(nameless); }
    ~TemporaryFiles() { AllowNamelessTemporaryFiles(true); }
    // A copy would turn nameless files on again when it was destroyed, while the first object was
    // still in use.
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
};
constexpr bool kNamelessAndNamed[] = {true, false};

// Finds out by trying: O_TMPFILE on a folder makes a file without a name, so closing it also
// removes it and the probe leaves nothing behind.
bool NamelessFilesWorkIn(const fs::path& folder) {
    // O_TMPFILE has to come with write access; the kernel refuses it for a read-only open.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// stat follows links, so for a link this is the mode of the file at its end. The mask 07777 drops
// the file type but keeps the set-ID and sticky bits, which SaveTargets checks.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Six pixels in six colours: red is 0, 80 or 160 by column and green is 0 or 90 by row, so swapped
// or shifted pixels show when Colours() is compared.
Image SmallPicture() {
    return MakeRgb(3, 2, [](std::int32_t x, std::int32_t y) {
        return Bgra(static_cast<std::uint8_t>(x * 80), static_cast<std::uint8_t>(y * 90), 5);
    });
}

TEST_F(ImageFiles, ContentDecidesNotTheExtension) {
    const Image picture = SmallPicture();
    // The name says PNG while the format argument says BMP. Save has to follow the argument, Load
    // the bytes, and the name has to stay as given.
    const fs::path path = dir_ / "holiday.png";
    ASSERT_TRUE(picture.Save(path, kFormatBmp));
    Image loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.GetType(), kFormatBmp);
    EXPECT_EQ(Colours(loaded), Colours(picture));
    EXPECT_EQ(Entries(), std::vector<fs::path>{"holiday.png"});
}

// A save that may not replace claims the name only while nothing holds it:
// a file, a link (even one that names nothing) or a folder there stays as it
// was, and no temporary file is left behind.
TEST_F(ImageFiles, CreatingClaimsOnlyAFreeName) {
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(SmallPicture().Encode(kFormatBmp, encoded));
    for (const bool nameless : kNamelessAndNamed) {
        SCOPED_TRACE(nameless ? "nameless" : "named");
        const TemporaryFiles mode(nameless);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        { std::ofstream(dir_ / "taken.bmp", std::ios::binary) << "precious"; }
        // Plain creation would follow this link and make nowhere.bmp, which the check further down
        // says must not exist.
        fs::create_symlink(dir_ / "nowhere.bmp", dir_ / "dangling.bmp");
        fs::create_directories(dir_ / "folder.bmp");

        EXPECT_EQ(CreateImageFile(dir_ / "free.bmp", encoded), ImageStatus::kOk);
        EXPECT_EQ(ReadFile(dir_ / "free.bmp"), std::string(encoded.begin(), encoded.end()));
        for (const char* name : {"taken.bmp", "dangling.bmp", "folder.bmp"}) {
            EXPECT_EQ(CreateImageFile(dir_ / name, encoded), ImageStatus::kOutputExists) << name;
        }
        EXPECT_EQ(ReadFile(dir_ / "taken.bmp"), "precious");
        EXPECT_FALSE(fs::exists(dir_ / "nowhere.bmp"));
        EXPECT_EQ(Entries(),
                  (std::vector<fs::path>{"dangling.bmp", "folder.bmp", "free.bmp", "taken.bmp"}));
    }
}

TEST_F(ImageFiles, FailedSaveKeepsExistingFileAndLeavesNothingBehind) {
    const fs::path path = dir_ / "keep.bmp";
    { std::ofstream(path, std::ios::binary) << "precious"; }
    const Image picture = SmallPicture();
    struct Case {
        std::uint32_t format;
        ImageStatus status;
    };
    for (const Case c : {Case{kFormatWmf, ImageStatus::kNoEncoder},
                         Case{99, ImageStatus::kNoEncoder}, Case{0, ImageStatus::kNoEncoder}}) {
        EXPECT_FALSE(picture.Save(path, c.format)) << c.format;
        // Save is const but still records why it failed, so the reason can be read from a const
        // image.
        EXPECT_EQ(picture.LastStatus(), c.status) << c.format;
        EXPECT_EQ(Contents(path), "precious");
        EXPECT_EQ(Entries(), std::vector<fs::path>{"keep.bmp"});
    }
    // BMP did not fail for want of an encoder, so the status here must come from the image having
    // no pixels.
    const Image empty;
    EXPECT_FALSE(empty.Save(path, kFormatBmp));
    EXPECT_EQ(empty.LastStatus(), ImageStatus::kInvalidImage);
    EXPECT_EQ(Contents(path), "precious");
}

TEST_F(ImageFiles, SaveReplacesExistingFileAndFailsInMissingFolder) {
    const fs::path path = dir_ / "out.bmp";
    { std::ofstream(path, std::ios::binary) << "old"; }
    ASSERT_TRUE(SmallPicture().Save(path, kFormatBmp));
    Image loaded;
    EXPECT_TRUE(loaded.Load(path));
    EXPECT_EQ(Entries(), std::vector<fs::path>{"out.bmp"});

    const Image picture = SmallPicture();
    // A missing parent folder is not created on the way; the save fails instead.
    EXPECT_FALSE(picture.Save(dir_ / "missing" / "out.bmp", kFormatBmp));
    EXPECT_EQ(picture.LastStatus(), ImageStatus::kCannotWrite);
}

// Each row prepares the destination, saves, and checks what the user sees:
// the name taken whole, the old file's permission bits, a link kept a link.
TEST_F(ImageFiles, SaveTargets) {
    // 255 bytes is the longest name that common Linux file systems take, so a temporary name made
    // by adding to this one would be refused.
    const std::string longest(255, 'n');
    const std::string nearlyLongest(234, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> check;
    };
    // Rows without a step of their own still get the checks in the loop: saved, loads again, same
    // colours, no stray names.
    const auto nothing = [](const fs::path&) {};
    const auto mode = ModeOf;
    // A mask unlike the usual 022, so a new file shows it was applied.
    const mode_t oldMask = ::umask(002);
    // With the mask 002 a new file gets 0666 & ~002 = 0664, where 022 would give 0644. Rows for
    // existing files use other modes, so a copied mode and a fresh one can be told apart.
    const Case cases[] = {
        {"name of 255 bytes", longest, nothing, nothing},
        {"new file: 0666 less the umask", "new.bmp", nothing,
         [&](const fs::path& p) { EXPECT_EQ(mode(p), 0664u); }},
        {"set-user-ID, set-group-ID and sticky bits are not copied", "setuid.bmp",
         [](const fs::path& p) {
             { std::ofstream(p) << "old"; }
             // The mode is set after the write, because Linux can clear the set-ID bits of a file
             // that is written to.
             ASSERT_EQ(::chmod(p.c_str(), 07755), 0);
         },
         [&](const fs::path& p) { EXPECT_EQ(mode(p), 0755u); }},
        {"name of 234 bytes", nearlyLongest, nothing, nothing},
        {"long name saved in place", longest,
         [](const fs::path& p) { ASSERT_TRUE(SmallPicture().Save(p, kFormatBmp)); }, nothing},
        {"existing file keeps its permissions", "kept.bmp",
         [](const fs::path& p) {
             { std::ofstream(p) << "old"; }
             fs::permissions(
                 p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         },
         [&](const fs::path& p) { EXPECT_EQ(mode(p), 0640u); }},
        {"link stays a link, its file gets the content", "link.bmp",
         [this](const fs::path& p) {
             fs::create_directories(dir_ / "real");
             { std::ofstream(dir_ / "real" / "file.bmp") << "old"; }
             // A relative target is resolved from the folder that holds the link, not from the
             // working directory.
             fs::create_symlink(fs::path("real") / "file.bmp", p);
         },
         [this](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             Image target;
             EXPECT_TRUE(target.Load(dir_ / "real" / "file.bmp"));
             EXPECT_EQ(Colours(target), Colours(SmallPicture()));
             // Entries() looks only at dir_, so a temporary file left beside the link's target has
             // to be counted here.
             EXPECT_EQ(
                 std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
         }},
        {"chain of links: the file at its end gets the content", "chain.bmp",
         [this](const fs::path& p) {
             // Builds chain.bmp -> real/middle -> real/file.bmp. The second link is relative to
             // real, so resolving it from dir_ would miss the file.
             fs::create_directories(dir_ / "real");
             { std::ofstream(dir_ / "real" / "file.bmp") << "old"; }
             ::chmod((dir_ / "real" / "file.bmp").c_str(), 0604);
             fs::create_symlink(fs::path("file.bmp"), dir_ / "real" / "middle");
             fs::create_symlink(fs::path("real") / "middle", p);
         },
         [&](const fs::path& p) {
             EXPECT_EQ(fs::read_symlink(p), fs::path("real") / "middle");
             EXPECT_EQ(fs::read_symlink(dir_ / "real" / "middle"), "file.bmp");
             EXPECT_EQ(mode(dir_ / "real" / "file.bmp"), 0604u);
             // The two entries are file.bmp and the link middle.
             EXPECT_EQ(
                 std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 2);
         }},
    };
    for (const bool nameless : kNamelessAndNamed) {
        const TemporaryFiles temporaries(nameless);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (nameless ? ", nameless" : ", named"));
            Renew();
            const fs::path path = dir_ / c.name;
            c.prepare(path);
            const Image picture = SmallPicture();
            // An ASSERT here would leave the test at once and skip the line that puts the umask
            // back. The ASSERTs in the prepare steps return only from their lambda.
            if (!picture.Save(path, kFormatBmp)) {
                ADD_FAILURE() << "not saved: " << Describe(picture.LastStatus());
                continue;
            }
            Image loaded;
            EXPECT_TRUE(loaded.Load(path));
            EXPECT_EQ(Colours(loaded), Colours(picture));
            c.check(path);
            for (const fs::path& name : Entries()) {
                EXPECT_TRUE(name == c.name || name == "real") << name;  // no temporary left behind
            }
        }
    }
    ::umask(oldMask);
}

// Only a regular file is ever replaced. Each row puts something else at the
// name; the save fails, and the folder and what the links name stay as they
// were (a save as root would otherwise replace /dev/null).
TEST_F(ImageFiles, SaveRefusesNamesThatAreNotRegularFiles) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> check;
    };
    // symlink_status does not follow links, so a link standing at p would not pass for the FIFO
    // itself.
    const auto isFifo = [](const fs::path& p) {
        EXPECT_EQ(fs::symlink_status(p).type(), fs::file_type::fifo) << p;
    };
    // If the save had put a file in place of the link, read_symlink would throw, and GoogleTest
    // reports that as a failure.
    const auto linksTo = [](const fs::path& link, const fs::path& target) {
        EXPECT_EQ(fs::read_symlink(link), target) << link;
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, isFifo},
        {"link to a FIFO",
         [this](const fs::path& p) {
             ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
             fs::create_symlink("pipe", p);
         },
         [&](const fs::path& p) {
             linksTo(p, "pipe");
             isFifo(dir_ / "pipe");
         }},
        {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         [&](const fs::path& p) {
             linksTo(p, "/dev/null");
             EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
         }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { EXPECT_TRUE(fs::is_empty(p)); }},
        {"link to a folder",
         [this](const fs::path& p) {
             fs::create_directory(dir_ / "folder");
             fs::create_symlink("folder", p);
         },
         [&](const fs::path& p) {
             linksTo(p, "folder");
             EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
         }},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("gone.bmp", p); },
         [&](const fs::path& p) { linksTo(p, "gone.bmp"); }},
        {"link into a missing folder",
         [](const fs::path& p) { fs::create_symlink(fs::path("missing") / "out.bmp", p); },
         [&](const fs::path& p) { linksTo(p, fs::path("missing") / "out.bmp"); }},
        {"loop of links",
         [this](const fs::path& p) {
             // out.bmp and other name each other, so following the links never reaches a file.
             fs::create_symlink("other", p);
             fs::create_symlink(p.filename(), dir_ / "other");
         },
         [&](const fs::path& p) {
             linksTo(p, "other");
             linksTo(dir_ / "other", p.filename());
         }},
    };
    for (const bool nameless : kNamelessAndNamed) {
        const TemporaryFiles temporaries(nameless);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (nameless ? ", nameless" : ", named"));
            Renew();
            const fs::path path = dir_ / "out.bmp";
            c.prepare(path);
            // Taken after the row's own preparation, so the comparison covers its extra files and
            // would also show a link target such as gone.bmp being created.
            const std::vector<fs::path> before = Entries();
            const Image picture = SmallPicture();
            EXPECT_FALSE(picture.Save(path, kFormatBmp));
            EXPECT_EQ(picture.LastStatus(), ImageStatus::kNotRegularFile);
            EXPECT_EQ(Entries(), before);
            c.check(path);
        }
    }
}

// A save cut short by the file-size limit, in a child process. With the
// limit's signal ignored, as both programs do, the save fails and leaves the
// old file and nothing else. When the signal kills the process half-way, a
// nameless file vanishes with it; only the named fallback leaves its hidden
// file behind.
TEST_F(ImageFiles, SaveOverTheFileSizeLimitLeavesTheOldFile) {
    Image big;
    // 400 * 300 * 3 = 360000 bytes of pixels against a limit of 65536, so the limit strikes in the
    // middle of the file.
    ASSERT_TRUE(big.Create(400, 300, 24));  // about 360 KB as a BMP
    constexpr rlim_t kLimit = 64 * 1024;
    struct Case {
        bool nameless;
        bool ignoreSignal;
        bool leavesHiddenFile;
    };
    for (const Case c : {Case{true, true, false}, Case{false, true, false},
                         Case{true, false, false}, Case{false, false, true}}) {
        SCOPED_TRACE(std::string(c.nameless ? "nameless" : "named") +
                     (c.ignoreSignal ? ", signal ignored" : ", killed by the signal"));
        // Without this probe the row that expects no hidden file could fail where the save has to
        // fall back to a named one.
        if (c.nameless && !NamelessFilesWorkIn(dir_)) {
            continue;  // this file system has no nameless files
        }
        Renew();
        const fs::path path = dir_ / "keep.bmp";
        { std::ofstream(path, std::ios::binary) << "precious"; }
        const TemporaryFiles temporaries(c.nameless);
        // The limit and the signal setting must stay out of the test runner: an ordinary process
        // cannot raise a lowered hard limit again. The child inherits the temporary-file setting
        // made just above.
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
            const rlimit limit{kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The exit code carries the result to the parent: 0 for saved, otherwise 10 plus the
            // status. _exit ends the child here, so it does not run the remaining tests or flush
            // output inherited from the parent.
            const bool saved = big.Save(path, kFormatBmp);
            ::_exit(saved ? 0 : 10 + static_cast<int>(big.LastStatus()));
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.ignoreSignal) {
            ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 10 + static_cast<int>(ImageStatus::kCannotWrite));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        EXPECT_EQ(Contents(path), "precious");
        std::vector<fs::path> entries = Entries();
        // The dot sorts before the k of keep.bmp, so a hidden file comes first in the sorted list.
        const bool hidden =
            entries.size() == 2 && entries.front().string().starts_with(".pictavor-");
        EXPECT_EQ(hidden, c.leavesHiddenFile);
        if (hidden) {
            entries.erase(entries.begin());
        }
        EXPECT_EQ(entries, std::vector<fs::path>{"keep.bmp"});
    }
}

TEST_F(ImageFiles, UnreadableInputsFailWithoutBlocking) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    const fs::path fifo = dir_ / "pipe.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path text = dir_ / "notes.bmp";
    { std::ofstream(text) << "just some words, not a picture"; }
    struct Case {
        fs::path path;
        ImageStatus status;
    };
    for (const Case& c :
         {Case{fifo, ImageStatus::kCannotRead},  // would block if read
          Case{dir_, ImageStatus::kCannotRead}, Case{dir_ / "absent.bmp", ImageStatus::kCannotRead},
          Case{text, ImageStatus::kNotAnImage}}) {
        // Starts with a valid picture, so IsValid() turning false shows that a failed load also
        // drops what the image held before.
        Image image = SmallPicture();
        EXPECT_FALSE(image.Load(c.path)) << c.path;
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(image.LastStatus(), c.status) << c.path;
    }
}

}  // namespace
}  // namespace pictavor
