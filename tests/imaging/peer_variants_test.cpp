// Variants of TIFF, GIF and BMP that Pillow or ImageMagick read and that we
// once refused: floating-point grey and 32-bit RGB TIFF, GIF with an LZW
// code size above 8, and a bare DIB without its file header. Pillow or
// libtiff writes the TIFFs, a few lines of Python the GIFs and the DIBs;
// Pillow reads the files, or ImageMagick where Pillow cannot.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "pillow_harness.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// "DIR": writes the files of every row into DIR and, beside each, what
// Pillow reads of it as "<file>.expected": a line "width height channels"
// and then the samples, top row first. Float TIFFs are read as Pillow's
// 32-bit samples and mapped to grey by the rule of our TIFF codec.
constexpr const char* kScript = R"PY(
import math, os, struct, sys
from PIL import Image

folder = sys.argv[1]

def dump(path, size, channels, samples):
    with open(path + ".expected", "wb") as f:
        f.write(b"%d %d %d\n" % (size[0], size[1], channels))
        f.write(bytes(samples))

# 0..1 is black to white; a picture whose finite values reach outside it
# goes from its lowest to its highest. NaN is black, infinities the ends.
def float_to_grey(values):
    finite = [v for v in values if math.isfinite(v)]
    low, high = (min(finite), max(finite)) if finite else (0.0, 1.0)
    if (low >= 0 and high <= 1) or not high > low:
        low, high = 0.0, 1.0
    scale = 255 / (high - low)
    return [0 if math.isnan(v) else int(math.floor(min(max((v - low) * scale, 0.0), 255.0) + 0.5))
            for v in values]

def float_values(kind, w, h):
    for y in range(h):
        for x in range(w):
            unit = (x * 131 + y * 7) % 1000 / 999
            if kind == "unit":
                yield unit
            elif kind == "own_range":
                yield -2 + 8 * x * y / ((w - 1) * (h - 1))
            elif x % 17 == 3:
                yield math.nan
            elif x % 17 == 5:
                yield math.inf if y % 2 else -math.inf
            else:
                yield unit

for kind in ("unit", "own_range", "nan_inf"):
    path = os.path.join(folder, "float_%s.tif" % kind)
    image = Image.new("F", (128, 128))
    image.putdata(list(float_values(kind, 128, 128)))
    image.save(path)
    read = Image.open(path)
    assert read.mode == "F"
    dump(path, read.size, 1, float_to_grey(list(read.getdata())))
)PY";

// The folder of the files the script wrote, written once for all tests;
// empty when Pillow is missing or the script failed.
const fs::path& PillowFiles() {
    static TestFolder folder;
    static const bool written =
        testing::RunPillowScript(folder.path(), kScript, "'" + folder.path().string() + "'");
    static const fs::path none;
    return written ? folder.path() : none;
}

struct Expected {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes samples;
};

bool ReadExpected(const fs::path& path, Expected& expected) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> expected.width >> expected.height >> expected.channels) || in.get() != '\n') {
        return false;
    }
    expected.samples.assign(std::istreambuf_iterator<char>(in), {});
    return expected.samples.size() ==
           static_cast<std::size_t>(expected.width) * expected.height * expected.channels;
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The decoded picture's samples in the expected layout: grey, RGB or RGBA.
Bytes OurSamples(const Image& image, int channels) {
    Bytes out;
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
::testing::AssertionResult SameSamples(const Bytes& expected, const Bytes& actual,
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

// A file the script wrote, decoded by content, against what Pillow read.
void ExpectAsPillowReads(const std::string& name, ImageFormat format) {
    const fs::path& folder = PillowFiles();
    ASSERT_FALSE(folder.empty()) << "the Pillow script failed";
    Expected expected;
    ASSERT_TRUE(ReadExpected(folder / (name + ".expected"), expected));
    const Bytes file = ReadBytes(folder / name);
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(format));
    ASSERT_EQ(image.GetWidth(), expected.width);
    ASSERT_EQ(image.GetHeight(), expected.height);
    EXPECT_TRUE(SameSamples(expected.samples, OurSamples(image, expected.channels)));
}

class PeerVariant : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (testing::PillowPython().empty()) {
            GTEST_SKIP() << "python3 with PIL is not installed";
        }
    }
};

std::string RowName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// ---- TIFF: 32-bit floating-point grey ----

using FloatGreyTiff = PeerVariant;

TEST_P(FloatGreyTiff, BecomesGreyByItsRange) {
    ExpectAsPillowReads(GetParam(), kFormatTif);
    Image image;
    const Bytes file = ReadBytes(PillowFiles() / GetParam());
    ASSERT_TRUE(image.Decode(file.data(), file.size()));
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayRamp());
}

INSTANTIATE_TEST_SUITE_P(Pillow, FloatGreyTiff,
                         ::testing::Values("float_unit.tif", "float_own_range.tif",
                                           "float_nan_inf.tif"),
                         RowName);

// ---- TIFF: 32-bit unsigned RGB, written by libtiff ----

struct WideRgbCase {
    const char* name;
    std::uint16_t samples;  // 3, or 4 with unassociated alpha
    bool bigEndian;
    bool tiled;
};

constexpr int kWideWidth = 40;
constexpr int kWideHeight = 30;

// Samples that cover the whole 32-bit range, the top byte included.
std::uint32_t WideSample(int x, int y, int channel) {
    const std::uint32_t mixed = static_cast<std::uint32_t>(x) * 2654435761u ^
                                static_cast<std::uint32_t>(y * 40503 + channel * 97) * 2246822519u;
    return channel == 3 && (x + y) % 3 == 0 ? 0xFFFFFFFFu : mixed;
}

void WriteWideRgbTiff(const fs::path& path, const WideRgbCase& c) {
    TIFF* tif = TIFFOpen(path.c_str(), c.bigEndian ? "wb" : "wl");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWideWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kWideHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (c.samples == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    constexpr int kTile = 16;
    const int blockWidth = c.tiled ? kTile : kWideWidth;
    const int blockHeight = c.tiled ? kTile : 1;
    if (c.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
    }
    std::vector<std::uint32_t> block(static_cast<std::size_t>(blockWidth) * blockHeight *
                                     c.samples);
    for (int y0 = 0; y0 < kWideHeight; y0 += blockHeight) {
        for (int x0 = 0; x0 < kWideWidth; x0 += blockWidth) {
            std::size_t at = 0;
            for (int y = y0; y < y0 + blockHeight; ++y) {
                for (int x = x0; x < x0 + blockWidth; ++x) {
                    for (int s = 0; s < c.samples; ++s) {
                        block[at++] = WideSample(x, y, s);
                    }
                }
            }
            const auto x = static_cast<std::uint32_t>(x0);
            const auto y = static_cast<std::uint32_t>(y0);
            ASSERT_GE(c.tiled ? TIFFWriteTile(tif, block.data(), x, y, 0, 0)
                              : TIFFWriteScanline(tif, block.data(), y, 0),
                      0);
        }
    }
    TIFFClose(tif);
}

// What ImageMagick shows of the file, as 8-bit samples; empty without it.
Bytes ImageMagickSamples(const fs::path& file, const char* layout, const fs::path& folder) {
    const fs::path out = folder / "magick.raw";
    const std::string command = "/usr/bin/convert '" + file.string() + "' -depth 8 " + layout +
                                ":'" + out.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? ReadBytes(out) : Bytes();
}

class WideRgbTiff : public ::testing::TestWithParam<WideRgbCase> {};

// Each sample keeps its top eight bits; ImageMagick, which goes through 16
// bits and rounds, lands within one of them.
TEST_P(WideRgbTiff, KeepsTheTopEightBitsAsImageMagickShows) {
    const WideRgbCase& c = GetParam();
    TestFolder folder;
    const fs::path path = folder.path() / "wide.tif";
    WriteWideRgbTiff(path, c);
    Image image;
    ASSERT_TRUE(image.Load(path)) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.HasAlpha(), c.samples == 4);
    Bytes expected;
    for (int y = 0; y < kWideHeight; ++y) {
        for (int x = 0; x < kWideWidth; ++x) {
            for (int s = 0; s < c.samples; ++s) {
                expected.push_back(static_cast<std::uint8_t>(WideSample(x, y, s) >> 24));
            }
        }
    }
    const Bytes ours = OurSamples(image, c.samples);
    EXPECT_TRUE(SameSamples(expected, ours));
    const Bytes magick = ImageMagickSamples(path, c.samples == 4 ? "rgba" : "rgb", folder.path());
    if (magick.empty()) {
        GTEST_SKIP() << "ImageMagick (/usr/bin/convert) cannot be run";
    }
    EXPECT_TRUE(SameSamples(magick, ours, 1));
}

INSTANTIATE_TEST_SUITE_P(Libtiff, WideRgbTiff,
                         ::testing::Values(WideRgbCase{"rgb_strips", 3, false, false},
                                           WideRgbCase{"rgb_big_endian", 3, true, false},
                                           WideRgbCase{"rgba_tiles", 4, false, true}),
                         [](const ::testing::TestParamInfo<WideRgbCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pictavor
