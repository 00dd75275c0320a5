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

# GIF LZW with minimum code size m: codes start at m + 1 bits and widen as
# the table fills, to 12 bits at most; a full table is cleared, or kept.
def lzw(indices, m, keep_full_table):
    clear, end = 1 << m, (1 << m) + 1
    out, state = bytearray(), [0, 0]
    def emit(code):
        state[0] |= code << state[1]
        state[1] += width
        while state[1] >= 8:
            out.append(state[0] & 255)
            state[0] >>= 8
            state[1] -= 8
    table, next_code, width = {(i,): i for i in range(clear)}, end + 1, m + 1
    emit(clear)
    string = ()
    for c in indices:
        if string + (c,) in table:
            string += (c,)
            continue
        emit(table[string])
        if next_code < 4096:
            table[string + (c,)] = next_code
            next_code += 1
            if next_code > 1 << width and width < 12:
                width += 1
        if next_code == 4096 and not keep_full_table:
            emit(clear)
            table, next_code, width = {(i,): i for i in range(clear)}, end + 1, m + 1
        string = (c,)
    emit(table[string])
    emit(end)
    return bytes(out) + (bytes([state[0]]) if state[1] else b"")

def gif(m, interlaced=False, keep_full_table=False, size=100):
    rows = [[(x // 7 + y * 3) % 256 if (x + y) % 11 else (x * y + y // 5) % 256
             for x in range(size)] for y in range(size)]
    order = list(range(size))
    if interlaced:
        order = [y for first, step in ((0, 8), (4, 8), (2, 4), (1, 2))
                 for y in range(first, size, step)]
    data = lzw([v for y in order for v in rows[y]], m, keep_full_table)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    palette = b"".join(bytes([i, i * 7 % 256, 255 - i]) for i in range(256))
    return (b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0) + palette + b"\x2c" +
            struct.pack("<HHHHB", 0, 0, size, size, 0x40 if interlaced else 0) + bytes([m]) +
            blocks + b"\x00\x3b")

gifs = {"lzw9.gif": gif(9), "lzw10.gif": gif(10), "lzw11.gif": gif(11),
        "lzw11_interlaced.gif": gif(11, interlaced=True),
        "lzw10_full_table_kept.gif": gif(10, keep_full_table=True, size=160)}
for name, data in gifs.items():
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    read = Image.open(path).convert("RGB")
    dump(path, read.size, 3, read.tobytes())

# Bare DIBs: an info header, its masks and colour table, then the pixels,
# which end the file. Pillow opens them when told they are DIBs.
def dib(header_size, width, height, bits, compression, pixels, colours=b"", masks=b"",
        image_size=None):
    used = len(colours) // 4
    header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                         len(pixels) if image_size is None else image_size, 2835, 2835, used, 0)
    if header_size > 40:
        header += masks.ljust(16, b"\0") + b"sRGB" + bytes(header_size - 60)
        masks = b""
    return header + masks + colours + pixels

def rows(width, height, bits, sample):
    stride = (width * bits + 31) // 32 * 4
    out = b""
    for y in range(height):
        row = b""
        if bits < 8:
            per = 8 // bits
            for x in range(0, width, per):
                byte = 0
                for k in range(per):
                    byte |= (sample(x + k, y) if x + k < width else 0) << (8 - bits * (k + 1))
                row += bytes([byte])
        else:
            row = b"".join(sample(x, y) for x in range(width))
        out += row.ljust(stride, b"\0")
    return out

masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
alpha_masks = masks + struct.pack("<I", 0xFF000000)
grey37 = b"".join(bytes([i * 7, 255 - i * 6, i * 3, 0]) for i in range(37))
rle8 = bytes([4, 3, 0, 3, 9, 20, 21, 0, 1, 5, 0, 0,  # runs around an absolute run
              8, 36, 0, 0, 0, 4, 1, 2, 3, 4, 4, 7, 0, 0, 2, 1, 6, 2, 0, 0, 0, 1])
dibs = {
    "p8.dib": dib(40, 13, 7, 8, 0, rows(13, 7, 8, lambda x, y: bytes([(x * 3 + y) % 37])), grey37),
    "p1_top_down.dib": dib(40, 19, -5, 1, 0, rows(19, 5, 1, lambda x, y: (x ^ y) & 1),
                           b"\x20\x40\x60\0\xf0\xe0\xd0\0"),
    "rgb24.dib": dib(40, 11, 6, 24, 0, rows(11, 6, 24, lambda x, y: bytes([x * 20, y * 40, x ^ y]))),
    "bitfields32.dib": dib(40, 9, 4, 32, 3, rows(9, 4, 32, lambda x, y: bytes([x * 9, y * 60, 7, 0])),
                           masks=masks),
    "v5_alpha.dib": dib(124, 8, 5, 32, 3,
                        rows(8, 5, 32, lambda x, y: bytes([x * 30, y * 50, 99, x * 31 + y])),
                        masks=alpha_masks),
    "v4_rgb24.dib": dib(108, 6, 3, 24, 0, rows(6, 3, 24, lambda x, y: bytes([x * 40, 200, y * 90]))),
    "rle8.dib": dib(40, 8, 4, 8, 1, rle8, grey37),
}
for name, data in dibs.items():
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    read = Image.open(path, formats=["DIB"]).convert("RGBA")
    dump(path, read.size, 4, read.tobytes())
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

// ---- GIF: LZW minimum code sizes above 8 ----

using WideCodeGif = PeerVariant;

TEST_P(WideCodeGif, DecodesAsPillowDoes) {
    ExpectAsPillowReads(GetParam(), kFormatGif);
}

INSTANTIATE_TEST_SUITE_P(Python, WideCodeGif,
                         ::testing::Values("lzw9.gif", "lzw10.gif", "lzw11.gif",
                                           "lzw11_interlaced.gif", "lzw10_full_table_kept.gif"),
                         RowName);

// ---- bare DIBs ----

using BareDib = PeerVariant;

TEST_P(BareDib, DecodesAsPillowDoesAndIsReportedAsBmp) {
    ExpectAsPillowReads(GetParam(), kFormatBmp);
}

INSTANTIATE_TEST_SUITE_P(Python, BareDib,
                         ::testing::Values("p8.dib", "p1_top_down.dib", "rgb24.dib",
                                           "bitfields32.dib", "v5_alpha.dib", "v4_rgb24.dib",
                                           "rle8.dib"),
                         RowName);

// Only a DIB whose header agrees with itself and with the file is one: any
// disagreement leaves the file unrecognised.
TEST(BareDibRecognition, TakesOnlySelfConsistentHeaders) {
    if (PillowFiles().empty()) {
        GTEST_SKIP() << "python3 with PIL is not installed";
    }
    const Bytes good = ReadBytes(PillowFiles() / "rgb24.dib");
    const Bytes rle = ReadBytes(PillowFiles() / "rle8.dib");
    const auto patched = [](Bytes file, std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return file;
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"header size 64", patched(good, 0, 64, 4)},
        {"two planes", patched(good, 12, 2, 2)},
        {"depth 7", patched(good, 14, 7, 2)},
        {"run-length coding at 24 bits", patched(good, 16, 1, 4)},
        {"image size that disagrees", patched(good, 20, 12, 4)},
        {"one row more", patched(good, 8, 7, 4)},
        {"a byte beyond the rows",
         [&] {
             Bytes longer = good;
             longer.push_back(0);
             return longer;
         }()},
        {"a byte short", Bytes(good.begin(), good.end() - 1)},
        {"more colours than 8 bits hold", patched(rle, 32, 257, 4)},
        {"run-length data of another size", patched(rle, 20, 30, 4)},
    };
    Image image;
    ASSERT_TRUE(image.Decode(good.data(), good.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(image.Decode(c.file.data(), c.file.size()));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kNotAnImage);
    }
}

// ---- TIFF: 32-bit unsigned RGB, written by libtiff ----

struct WideRgbCase {
    const char* name;
    std::uint16_t samples;  // 3, or 4 with unassociated alpha
    bool bigEndian;
    bool tiled;
};
void PrintTo(const WideRgbCase& c, std::ostream* os) {
    *os << c.name;
}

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
