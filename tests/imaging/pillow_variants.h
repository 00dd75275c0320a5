#pragma once

// Files that a Python script writes and Pillow reads back, for the tests
// that decode variants of a format as Pillow does: the script writes each
// file into a folder of its own and, beside it, what Pillow reads of it as
// "<file>.expected": a line "width height channels" and then the samples,
// top row first. Scripts call dump(path, size, channels, samples) to write
// those, and find the folder in `folder`.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "pillow_harness.h"
#include "test_images.h"

namespace pictavor::testing {

inline constexpr std::string_view kPillowVariantsPrelude = R"PY(
import math, os, struct, sys
from PIL import Image

folder = sys.argv[1]

def dump(path, size, channels, samples):
    with open(path + ".expected", "wb") as f:
        f.write(b"%d %d %d\n" % (size[0], size[1], channels))
        f.write(bytes(samples))
)PY";

// The files of one script, written when the object is made.
class PillowVariantFiles {
  public:
    explicit PillowVariantFiles(std::string_view script)
        : written_(RunPillowScript(folder_.path(),
                                   std::string(kPillowVariantsPrelude) + std::string(script),
                                   "'" + folder_.path().string() + "'")) {}

    // Empty when Pillow is missing or the script failed.
    const std::filesystem::path& Folder() const { return written_ ? folder_.path() : none_; }

  private:
    TestFolder folder_;
    bool written_;
    std::filesystem::path none_;
};

// The folder of the files `script` writes, written the first time it is
// asked for; empty when Pillow is missing or the script failed.
inline const std::filesystem::path& PillowVariantFolder(const char* script) {
    static std::map<const char*, std::unique_ptr<PillowVariantFiles>> written;
    std::unique_ptr<PillowVariantFiles>& files = written[script];
    if (!files) {
        files = std::make_unique<PillowVariantFiles>(script);
    }
    return files->Folder();
}

struct PillowExpected {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
};

inline bool ReadPillowExpected(const std::filesystem::path& path, PillowExpected& expected) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> expected.width >> expected.height >> expected.channels) || in.get() != '\n') {
        return false;
    }
    expected.samples.assign(std::istreambuf_iterator<char>(in), {});
    return expected.samples.size() ==
           static_cast<std::size_t>(expected.width) * expected.height * expected.channels;
}

// The decoded picture's samples in the expected layout: grey, RGB or RGBA.
inline std::vector<std::uint8_t> OurSamples(const Image& image, int channels) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const PaletteEntry c = image.GetPixelColor(x, y);
            if (channels == 1) {
                out.push_back(c.red);
                continue;
            }
            out.insert(out.end(), {c.red, c.green, c.blue});
            if (channels == 4) {
                out.push_back(image.HasAlpha() ? c.alpha : std::uint8_t{255});
            }
        }
    }
    return out;
}

// Reports the first differing sample and how many differ by more than
// `tolerance`.
inline ::testing::AssertionResult SameSamples(const std::vector<std::uint8_t>& expected,
                                              const std::vector<std::uint8_t>& actual,
                                              int tolerance = 0) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " samples, expected " << expected.size();
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(int(expected[i]) - int(actual[i])) > tolerance && differing++ == 0) {
            first = i;
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << differing << " samples differ; the first, " << first << ", is " << int(actual[first])
           << " instead of " << int(expected[first]);
}

// A file of `folder`, decoded by content, against what Pillow read.
inline void ExpectAsPillowReads(const std::filesystem::path& folder, const std::string& name,
                                ImageFormat format) {
    ASSERT_FALSE(folder.empty()) << "the Pillow script failed";
    PillowExpected expected;
    ASSERT_TRUE(ReadPillowExpected(folder / (name + ".expected"), expected));
    const std::vector<std::uint8_t> file = ReadBytes(folder / name);
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(format));
    ASSERT_EQ(image.GetWidth(), expected.width);
    ASSERT_EQ(image.GetHeight(), expected.height);
    EXPECT_TRUE(SameSamples(expected.samples, OurSamples(image, expected.channels)));
}

// Rows named by their file; skipped where Pillow is missing.
class PeerVariant : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (PillowPython().empty()) {
            GTEST_SKIP() << "python3 with PIL is not installed";
        }
    }
};

inline std::string RowName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

}  // namespace pictavor::testing
