#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/test_images.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::Bgra;
using testing::Colours;
using testing::MakeRgb;

class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("pictavor_image_io_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename());
        }
        return names;
    }

    fs::path dir_;
};

Image SmallPicture() {
    return MakeRgb(3, 2, [](std::int32_t x, std::int32_t y) {
        return Bgra(static_cast<std::uint8_t>(x * 80), static_cast<std::uint8_t>(y * 90), 5);
    });
}

TEST_F(ImageFiles, ContentDecidesNotTheExtension) {
    const Image picture = SmallPicture();
    const fs::path path = dir_ / "holiday.png";
    ASSERT_TRUE(picture.Save(path, kFormatBmp));
    Image loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.GetType(), kFormatBmp);
    EXPECT_EQ(Colours(loaded), Colours(picture));
    EXPECT_EQ(Entries(), std::vector<fs::path>{"holiday.png"});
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
        EXPECT_EQ(picture.LastStatus(), c.status) << c.format;
        EXPECT_EQ(Contents(path), "precious");
        EXPECT_EQ(Entries(), std::vector<fs::path>{"keep.bmp"});
    }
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
    EXPECT_FALSE(picture.Save(dir_ / "missing" / "out.bmp", kFormatBmp));
    EXPECT_EQ(picture.LastStatus(), ImageStatus::kCannotWrite);
}

// Each row prepares the destination, saves, and checks what the user sees:
// the name taken whole, the old file's permission bits, a link kept a link.
TEST_F(ImageFiles, SaveTargets) {
    const std::string longest(255, 'n');
    const std::string nearlyLongest(234, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> check;
    };
    const auto nothing = [](const fs::path&) {};
    const auto mode = [](const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_mode & 07777;
    };
    const Case cases[] = {
        {"name of 255 bytes", longest, nothing, nothing},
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
             fs::create_symlink(fs::path("real") / "file.bmp", p);
         },
         [this](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             Image target;
             EXPECT_TRUE(target.Load(dir_ / "real" / "file.bmp"));
             EXPECT_EQ(Colours(target), Colours(SmallPicture()));
             EXPECT_EQ(
                 std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path path = dir_ / c.name;
        c.prepare(path);
        const Image picture = SmallPicture();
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

TEST_F(ImageFiles, UnreadableInputsFailWithoutBlocking) {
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
        Image image = SmallPicture();
        EXPECT_FALSE(image.Load(c.path)) << c.path;
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(image.LastStatus(), c.status) << c.path;
    }
}

}  // namespace
}  // namespace pictavor
