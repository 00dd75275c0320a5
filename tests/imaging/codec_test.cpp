// Round trips, interoperability with Pillow, detection by content and hostile
// input for the JPEG, PNG, GIF and TIFF codecs; the PNG encoder's forms and
// stripes read back by libpng and Pillow.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/codecs/png_encoder.h"
#include "imaging/image.h"

// GCC mistakes the replaced operator pair below for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation made through operator new, so that tests can
// show a hostile header is refused before the image buffer is allocated.
namespace {
std::atomic<std::size_t> largestAllocation{0};
}

void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

enum class Fill { kColour, kGreyRamp, kBlackWhite, kWhiteBlack };

// A deterministic picture of the given depth. Paletted images use every
// index; kColour palettes have distinct, non-grey entries.
Image MakePicture(std::int32_t bpp, Fill fill, std::int32_t width = 37, std::int32_t height = 21) {
    Image image;
    EXPECT_TRUE(image.Create(width, height, bpp));
    if (bpp != 24) {
        PaletteEntry* palette = image.GetPalette();
        const std::uint32_t n = image.GetPaletteSize();
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            palette[i] = fill == Fill::kGreyRamp
                             ? PaletteEntry{v, v, v, 0}
                             : PaletteEntry{static_cast<std::uint8_t>(255 - i * 7 % 256),
                                            static_cast<std::uint8_t>(i * 13 % 256),
                                            static_cast<std::uint8_t>(i * 29 % 200 + 20), 0};
        }
        if (bpp == 1 && fill == Fill::kBlackWhite) {
            palette[0] = {0, 0, 0, 0};
            palette[1] = {255, 255, 255, 0};
        } else if (bpp == 1 && fill == Fill::kWhiteBlack) {
            palette[0] = {255, 255, 255, 0};
            palette[1] = {0, 0, 0, 0};
        }
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (bpp == 24) {
                image.SetPixelColor(
                    x, y,
                    {static_cast<std::uint8_t>(x * 6 + y), static_cast<std::uint8_t>(y * 11),
                     static_cast<std::uint8_t>(128 + x * 3 - y * 2), 255});
            } else {
                image.SetPixelIndex(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) % (1 << bpp)));
            }
        }
    }
    return image;
}

void AddAlphaPlane(Image& image) {
    image.AlphaCreate();
    for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            image.GetAlphaRow(row)[x] = static_cast<std::uint8_t>(x * 9 + row * 5);
        }
    }
}

// Palette alpha with one fully transparent entry, the others opaque.
void AddPaletteAlpha(Image& image, std::uint32_t transparent) {
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        image.GetPalette()[i].alpha = i == transparent ? 0 : 255;
    }
    image.AlphaPaletteEnable(true);
}

// Largest difference of any channel (alpha included) over all pixels.
int LargestDifference(const Image& a, const Image& b) {
    int largest = 0;
    for (std::int32_t y = 0; y < a.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < a.GetWidth(); ++x) {
            const PaletteEntry p = a.GetPixelColor(x, y);
            const PaletteEntry q = b.GetPixelColor(x, y);
            largest = std::max({largest, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue), std::abs(p.alpha - q.alpha)});
        }
    }
    return largest;
}

// Same against RGBA bytes, top row first, as Pillow's tobytes() gives them.
int LargestDifference(const Image& image, const Bytes& rgba) {
    const std::size_t pixels = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    if (rgba.size() != pixels * 4) {
        return 1000;
    }
    int largest = 0;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const PaletteEntry p = image.GetPixelColor(x, y);
            const std::uint8_t* q = &rgba[(static_cast<std::size_t>(y) * image.GetWidth() + x) * 4];
            largest = std::max({largest, std::abs(p.red - q[0]), std::abs(p.green - q[1]),
                                std::abs(p.blue - q[2]), std::abs(p.alpha - q[3])});
        }
    }
    return largest;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Encode(const Image& image, std::uint32_t format) {
    Bytes out;
    EXPECT_TRUE(image.Encode(format, out)) << Describe(image.LastStatus());
    return out;
}

class TempDir {
  public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("pictavor_codec_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// ---- round trips ----

struct RoundTrip {
    const char* name;
    std::uint32_t format;
    std::int32_t bpp;
    Fill fill;
    bool alphaPlane;
    bool paletteAlpha;
    std::int32_t decodedBpp;
    int tolerance;  // 0 for lossless
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
    const RoundTrip& c = GetParam();
    Image source = MakePicture(c.bpp, c.fill);
    if (c.alphaPlane) {
        AddAlphaPlane(source);
    }
    if (c.paletteAlpha) {
        AddPaletteAlpha(source, 3);
    }
    const Bytes encoded = Encode(source, c.format);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size())) << Describe(decoded.LastStatus());
    EXPECT_EQ(decoded.GetType(), c.format);
    EXPECT_EQ(decoded.GetBpp(), c.decodedBpp);
    ASSERT_EQ(decoded.GetWidth(), source.GetWidth());
    ASSERT_EQ(decoded.GetHeight(), source.GetHeight());
    EXPECT_LE(LargestDifference(source, decoded), c.tolerance);
    EXPECT_EQ(decoded.HasAlpha(), c.alphaPlane);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"JpegColour", kFormatJpg, 24, Fill::kColour, false, false, 24, 12},
        RoundTrip{"JpegGrey", kFormatJpg, 8, Fill::kGreyRamp, false, false, 8, 12},
        RoundTrip{"PngBlackWhite", kFormatPng, 1, Fill::kBlackWhite, false, false, 1, 0},
        RoundTrip{"PngPalette4", kFormatPng, 4, Fill::kColour, false, false, 4, 0},
        RoundTrip{"PngPalette8", kFormatPng, 8, Fill::kColour, false, false, 8, 0},
        RoundTrip{"PngPaletteAlpha", kFormatPng, 8, Fill::kColour, false, true, 8, 0},
        RoundTrip{"PngGrey", kFormatPng, 8, Fill::kGreyRamp, false, false, 8, 0},
        RoundTrip{"PngGreyAlpha", kFormatPng, 8, Fill::kGreyRamp, true, false, 8, 0},
        RoundTrip{"PngColour", kFormatPng, 24, Fill::kColour, false, false, 24, 0},
        RoundTrip{"PngColourAlpha", kFormatPng, 24, Fill::kColour, true, false, 24, 0},
        RoundTrip{"PngPaletteWithAlphaPlane", kFormatPng, 4, Fill::kColour, true, false, 24, 0},
        RoundTrip{"GifBlackWhite", kFormatGif, 1, Fill::kBlackWhite, false, false, 1, 0},
        RoundTrip{"GifPalette4", kFormatGif, 4, Fill::kColour, false, false, 4, 0},
        RoundTrip{"GifPalette8", kFormatGif, 8, Fill::kColour, false, false, 8, 0},
        RoundTrip{"GifTransparent", kFormatGif, 8, Fill::kColour, false, true, 8, 0},
        RoundTrip{"TiffBlackWhite", kFormatTif, 1, Fill::kBlackWhite, false, false, 1, 0},
        RoundTrip{"TiffWhiteBlack", kFormatTif, 1, Fill::kWhiteBlack, false, false, 1, 0},
        RoundTrip{"TiffTwoColours", kFormatTif, 1, Fill::kColour, false, false, 1, 0},
        RoundTrip{"TiffPalette4", kFormatTif, 4, Fill::kColour, false, false, 4, 0},
        RoundTrip{"TiffPalette8", kFormatTif, 8, Fill::kColour, false, false, 8, 0},
        RoundTrip{"TiffGrey", kFormatTif, 8, Fill::kGreyRamp, false, false, 8, 0},
        RoundTrip{"TiffGreyAlpha", kFormatTif, 8, Fill::kGreyRamp, true, false, 8, 0},
        RoundTrip{"TiffColourJpeg", kFormatTif, 24, Fill::kColour, false, false, 24, 12},
        RoundTrip{"TiffColourAlpha", kFormatTif, 24, Fill::kColour, true, false, 24, 0}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(GifCodec, ReducesColourImagesToEightBitsOnACopy) {
    const Image source = MakePicture(24, Fill::kColour);
    const Bytes encoded = Encode(source, kFormatGif);
    EXPECT_EQ(source.GetBpp(), 24);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
    EXPECT_EQ(decoded.GetBpp(), 8);
    EXPECT_LE(LargestDifference(source, decoded), 40);
}

TEST(TiffCodec, BilevelIndexOneIsWhiteWhateverThePhotometric) {
    Image source = MakePicture(1, Fill::kWhiteBlack);
    const Bytes encoded = Encode(source, kFormatTif);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
    EXPECT_EQ(decoded.GetPalette()[0], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(decoded.GetPalette()[1], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(source.GetPixelIndex(1, 0), 1 - decoded.GetPixelIndex(1, 0));
}

TEST(TiffCodec, YCbCrFilesLargerThanOneBandDecodeWhole) {
    // Rows are fetched in bands of a few megabytes; this picture takes two.
    Image source;
    ASSERT_TRUE(source.Create(1500, 1000, 24));
    for (std::int32_t y = 0; y < source.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < source.GetWidth(); ++x) {
            // Smooth, so that the lossy compression stays within the tolerance.
            source.SetPixelColor(
                x, y,
                {static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(y / 5), 100, 255});
        }
    }
    const Bytes encoded = Encode(source, kFormatTif);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
    EXPECT_LE(LargestDifference(source, decoded), 12);
}

// A GIF written through giflib: an 8 x 6 screen with a 4-colour map and
// background index 2, and frames given as (left, top, width, height, index).
struct GifFrame {
    int left, top, width, height;
    GifPixelType index;
};

int AppendGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

Bytes WriteGif(const std::vector<GifFrame>& frames) {
    Bytes out;
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    EGifPutScreenDesc(gif, 8, 6, 2, 2, map);
    for (const GifFrame& f : frames) {
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width), f.index);
        for (int y = 0; y < f.height; ++y) {
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(GifCodec, PlacesTheFirstFrameOnTheBackgroundAndClipsIt) {
    const struct {
        const char* name;
        std::vector<GifFrame> frames;
        GifFrame expected;  // where index `index` must be; background elsewhere
    } cases[] = {
        {"inside", {{3, 2, 4, 3, 1}}, {3, 2, 4, 3, 1}},
        {"overhanging", {{6, 4, 5, 5, 3}}, {6, 4, 2, 2, 3}},
        {"animated", {{0, 0, 8, 6, 1}, {0, 0, 8, 6, 3}}, {0, 0, 8, 6, 1}},
    };
    for (const auto& c : cases) {
        const Bytes data = WriteGif(c.frames);
        Image image;
        ASSERT_TRUE(image.Decode(data.data(), data.size())) << c.name;
        ASSERT_EQ(image.GetWidth(), 8);
        ASSERT_EQ(image.GetHeight(), 6);
        EXPECT_EQ(image.GetBpp(), 4) << c.name;  // a 4-entry map needs more than 1 bit
        const GifFrame& e = c.expected;
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 8; ++x) {
                const bool inFrame =
                    x >= e.left && x < e.left + e.width && y >= e.top && y < e.top + e.height;
                EXPECT_EQ(image.GetPixelIndex(x, y), inFrame ? e.index : 2)
                    << c.name << " " << x << "," << y;
            }
        }
    }
}

// ---- refusals and detection ----

TEST(JpegCodec, RefusesPalettesThatAreNotTheGreyRamp) {
    TempDir dir;
    const fs::path target = dir.path() / "out.jpg";
    WriteFile(target, {'k', 'e', 'e', 'p'});
    for (const Image& image : {MakePicture(8, Fill::kColour), MakePicture(1, Fill::kBlackWhite)}) {
        EXPECT_FALSE(image.Save(target, kFormatJpg));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kRefused);
    }
    EXPECT_EQ(ReadFile(target), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), target);  // no temporary left

    // An 8-bit colour GIF as loaded, then as a JPEG: refused.
    const Bytes gif = Encode(MakePicture(8, Fill::kColour), kFormatGif);
    Image loaded;
    ASSERT_TRUE(loaded.Decode(gif.data(), gif.size()));
    EXPECT_FALSE(loaded.Save(target, kFormatJpg));
    EXPECT_EQ(ReadFile(target), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(CodecDetection, ContentDecidesNotTheExtension) {
    TempDir dir;
    const struct {
        std::uint32_t format;
        const char* name;
    } cases[] = {{kFormatJpg, "photo.png"},
                 {kFormatPng, "x.gif"},
                 {kFormatGif, "x.tif"},
                 {kFormatTif, "x.jpg"}};
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        WriteFile(path, Encode(MakePicture(24, Fill::kColour), c.format));
        Image image;
        ASSERT_TRUE(image.Load(path)) << c.name;
        EXPECT_EQ(image.GetType(), c.format) << c.name;
    }
}

TEST(CodecProbes, AcceptOnlyTheirSignatures) {
    const struct {
        std::uint32_t format;
        Bytes accepted;
        Bytes rejected;
    } cases[] = {
        {kFormatJpg, {0xFF, 0xD8, 0xFF}, {0xFF, 0xD8, 0x00}},
        {kFormatPng,
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}},
        {kFormatGif, {'G', 'I', 'F', '8', '7', 'a'}, {'G', 'I', 'F', '8', '8', 'a'}},
        {kFormatGif, {'G', 'I', 'F', '8', '9', 'a'}, {'G', 'I', 'F', '8', '9'}},
        {kFormatTif, {'I', 'I', 42, 0}, {'I', 'I', 42, 1}},
        {kFormatTif, {'M', 'M', 0, 42}, {'M', 'I', 0, 42}},
        {kFormatTif, {'I', 'I', 43, 0}, {'M', 'M', 42, 0}},
    };
    for (const auto& c : cases) {
        const Codec* codec = CodecForFormat(c.format);
        ASSERT_NE(codec, nullptr);
        EXPECT_TRUE(codec->Probe(c.accepted)) << c.format;
        EXPECT_FALSE(codec->Probe(c.rejected)) << c.format;
    }
}

// ---- damaged and hostile input ----

TEST(CodecDamage, TruncatedFilesFailCleanly) {
    for (const std::uint32_t format : {kFormatJpg, kFormatPng, kFormatGif, kFormatTif}) {
        const Bytes whole =
            Encode(MakePicture(format == kFormatGif ? 8 : 24, Fill::kColour, 64, 64), format);
        for (const std::size_t keep : {whole.size() / 2, whole.size() * 3 / 4, std::size_t{12}}) {
            Image image;
            EXPECT_FALSE(image.Decode(whole.data(), keep, format)) << format << " kept " << keep;
            EXPECT_FALSE(image.IsValid());
        }
    }
}

TEST(JpegCodec, AcceptsAFileThatLacksOnlyItsEndMarker) {
    const Bytes whole = Encode(MakePicture(24, Fill::kColour), kFormatJpg);
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    Image image;
    EXPECT_TRUE(image.Decode(whole.data(), whole.size() - 2));
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

void PutBigEndian(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
        p[i] = static_cast<std::uint8_t>(value);
    }
}

// Each patch sets a valid file's declared size to 20000 x 20000 (above the
// pixel limit) and leaves the rest as it was.
Bytes WithHugeSize(std::uint32_t format) {
    Bytes data = Encode(
        MakePicture(8, format == kFormatJpg ? Fill::kGreyRamp : Fill::kColour, 8, 8), format);
    switch (format) {
        case kFormatJpg:
            for (std::size_t i = 2; i + 9 < data.size(); ++i) {
                if (data[i] == 0xFF && data[i + 1] == 0xC0) {
                    PutBigEndian(&data[i + 5], 20000, 2);
                    PutBigEndian(&data[i + 7], 20000, 2);
                    break;
                }
            }
            break;
        case kFormatPng:  // IHDR data starts at 16; its CRC follows at 29
            PutBigEndian(&data[16], 20000, 4);
            PutBigEndian(&data[20], 20000, 4);
            PutBigEndian(&data[29], static_cast<std::uint32_t>(crc32(0, &data[12], 17)), 4);
            EXPECT_EQ(BigEndian32(&data[16]), 20000u);
            break;
        case kFormatGif:  // screen size, then the frame's size after the colour map
            data[6] = data[8] = static_cast<std::uint8_t>(20000 & 0xFF);
            data[7] = data[9] = static_cast<std::uint8_t>(20000 >> 8);
            for (std::size_t i = 13 + 3 * 256; i + 9 < data.size(); ++i) {
                if (data[i] == 0x2C) {
                    data[i + 5] = data[i + 7] = static_cast<std::uint8_t>(20000 & 0xFF);
                    data[i + 6] = data[i + 8] = static_cast<std::uint8_t>(20000 >> 8);
                    break;
                }
            }
            break;
        case kFormatTif: {  // little-endian; width and length entries of the first directory
            std::uint32_t ifd = data[4] | (data[5] << 8) | (data[6] << 16) | (data[7] << 24);
            const unsigned entries = data[ifd] | (data[ifd + 1] << 8);
            for (unsigned e = 0; e < entries; ++e) {
                std::uint8_t* entry = &data[ifd + 2 + 12 * e];
                const unsigned tag = entry[0] | (entry[1] << 8);
                if (tag == 256 || tag == 257) {
                    entry[8] = static_cast<std::uint8_t>(20000 & 0xFF);
                    entry[9] = static_cast<std::uint8_t>(20000 >> 8);
                }
            }
            break;
        }
    }
    return data;
}

TEST(CodecDamage, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    for (const std::uint32_t format : {kFormatJpg, kFormatPng, kFormatGif, kFormatTif}) {
        const Bytes data = WithHugeSize(format);
        Image image;
        largestAllocation = 0;
        EXPECT_FALSE(image.Decode(data.data(), data.size()));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kTooLarge) << format;
        EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20) << format;
    }
}

// ---- files from other writers ----

// TIFF layouts written through libtiff directly, each holding the colours
// (and alpha) of a picture.
struct TiffVariant {
    const char* name;
    bool tiled;
    int bits;       // 8 or 16 per sample
    bool separate;  // one plane per sample
    int alpha;      // 0, or EXTRASAMPLE_ASSOCALPHA / EXTRASAMPLE_UNASSALPHA
};

// Sample s (red, green, blue, alpha) of pixel (x, y), premultiplied for
// associated alpha; 16-bit samples repeat the byte so the high byte is exact.
unsigned SampleOf(const Image& image, const TiffVariant& v, std::int32_t x, std::int32_t y, int s) {
    const PaletteEntry c = image.GetPixelColor(x, y);
    const unsigned values[4] = {c.red, c.green, c.blue, c.alpha};
    unsigned value = values[s];
    if (v.alpha == EXTRASAMPLE_ASSOCALPHA && s < 3) {
        value = value * c.alpha / 255;
    }
    return v.bits == 16 ? value * 257 : value;
}

void WriteTiffVariant(const fs::path& path, const Image& image, const TiffVariant& v) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const int samples = v.alpha ? 4 : 3;
    const std::uint16_t extra[1] = {static_cast<std::uint16_t>(v.alpha)};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.GetWidth());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.GetHeight());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, v.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (v.alpha) {
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 v.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    const int tile = v.tiled ? 16 : 0;
    if (v.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
    }
    const int planes = v.separate ? samples : 1;
    const int perPixel = v.separate ? 1 : samples;
    const int bytes = v.bits / 8;
    // One row (strips) or one tile of one plane, filled sample by sample.
    const auto fill = [&](std::vector<std::uint8_t>& buffer, int x0, int y0, int w, int h,
                          int plane) {
        std::fill(buffer.begin(), buffer.end(), 0);
        for (int y = y0; y < std::min(y0 + h, image.GetHeight()); ++y) {
            for (int x = x0; x < std::min(x0 + w, image.GetWidth()); ++x) {
                for (int k = 0; k < perPixel; ++k) {
                    const unsigned value = SampleOf(image, v, x, y, v.separate ? plane : k);
                    const auto at =
                        static_cast<std::size_t>(((y - y0) * w + (x - x0)) * perPixel + k) * bytes;
                    if (bytes == 2) {
                        const auto wide = static_cast<std::uint16_t>(value);
                        std::memcpy(&buffer[at], &wide, 2);
                    } else {
                        buffer[at] = static_cast<std::uint8_t>(value);
                    }
                }
            }
        }
    };
    for (int plane = 0; plane < planes; ++plane) {
        if (v.tiled) {
            std::vector<std::uint8_t> buffer(
                static_cast<std::size_t>(tile * tile * perPixel * bytes));
            for (int y = 0; y < image.GetHeight(); y += tile) {
                for (int x = 0; x < image.GetWidth(); x += tile) {
                    fill(buffer, x, y, tile, tile, plane);
                    TIFFWriteTile(tif, buffer.data(), static_cast<std::uint32_t>(x),
                                  static_cast<std::uint32_t>(y), 0,
                                  static_cast<std::uint16_t>(plane));
                }
            }
        } else {
            std::vector<std::uint8_t> buffer(
                static_cast<std::size_t>(image.GetWidth() * perPixel * bytes));
            for (int y = 0; y < image.GetHeight(); ++y) {
                fill(buffer, 0, y, image.GetWidth(), 1, plane);
                TIFFWriteScanline(tif, buffer.data(), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint16_t>(plane));
            }
        }
    }
    TIFFClose(tif);
}

TEST(TiffCodec, ReadsTilesWideSamplesPlanesAndAlpha) {
    const TiffVariant variants[] = {
        {"tiled", true, 8, false, 0},
        {"wide", false, 16, false, 0},
        {"separate", false, 8, true, 0},
        {"tiled_separate", true, 8, true, 0},
        {"unassociated", false, 8, false, EXTRASAMPLE_UNASSALPHA},
        {"associated", true, 8, false, EXTRASAMPLE_ASSOCALPHA},
        {"separate_alpha", false, 8, true, EXTRASAMPLE_UNASSALPHA},
    };
    TempDir dir;
    Image source = MakePicture(24, Fill::kColour, 45, 33);
    for (const TiffVariant& v : variants) {
        source.AlphaDelete();
        if (v.alpha) {
            // Opaque or half transparent, so premultiplied values stay recoverable.
            source.AlphaCreate();
            for (std::int32_t row = 0; row < source.GetHeight(); ++row) {
                for (std::int32_t x = 0; x < source.GetWidth(); ++x) {
                    source.GetAlphaRow(row)[x] = (x + row) % 2 ? 255 : 128;
                }
            }
        }
        const fs::path path = dir.path() / (std::string(v.name) + ".tif");
        WriteTiffVariant(path, source, v);
        Image decoded;
        ASSERT_TRUE(decoded.Load(path)) << v.name;
        EXPECT_EQ(decoded.GetBpp(), 24) << v.name;
        EXPECT_EQ(decoded.HasAlpha(), v.alpha != 0) << v.name;
        // Un-premultiplying a half-transparent sample may be a step or so off.
        const int tolerance = v.alpha == EXTRASAMPLE_ASSOCALPHA || (v.alpha && v.separate) ? 2 : 0;
        EXPECT_LE(LargestDifference(source, decoded), tolerance) << v.name;
    }
}

const char* Python() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            const std::string command = std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return found.empty() ? nullptr : found.c_str();
}

bool RunPython(const fs::path& dir, const char* script) {
    const fs::path file = dir / "script.py";
    std::ofstream(file) << script;
    const std::string command = std::string(Python()) + " " + file.string() + " " + dir.string();
    return std::system(command.c_str()) == 0;
}

// Writes each variant with Pillow, and beside it `<name>.rgba`: the pixels
// as Pillow means them (RGBA, top row first).
constexpr const char* kPillowWrites = R"PY(
import os, sys, zlib, struct
from PIL import Image
d = sys.argv[1]
W, H = 23, 17
def out(name, im, expected=None, **kw):
    im.save(os.path.join(d, name), **kw)
    if expected is None:
        with Image.open(os.path.join(d, name)) as saved:
            expected = saved.convert("RGBA").tobytes()
    open(os.path.join(d, name + ".rgba"), "wb").write(expected)
rgb = Image.new("RGB", (W, H))
rgb.putdata([((x * 11) % 256, (y * 15) % 256, (x * y * 7 + 40) % 256) for y in range(H) for x in range(W)])
grey = Image.new("L", (W, H))
grey.putdata([(x * 11 + y * 3) % 256 for y in range(H) for x in range(W)])
bilevel = grey.point(lambda v: 255 if v > 127 else 0).convert("1", dither=Image.Dither.NONE)
pal16 = rgb.quantize(16)
pal4 = rgb.quantize(4)
pal200 = rgb.quantize(200)
rgba = rgb.copy(); rgba.putalpha(grey)
la = Image.merge("LA", (grey, grey.point(lambda v: 255 - v)))
wide = [(x * 2900 + y * 500) % 65536 for y in range(H) for x in range(W)]
i16 = Image.new("I;16", (W, H)); i16.putdata(wide)
i16_expected = b"".join(bytes([v >> 8] * 3 + [255]) for v in wide)
cmyk = Image.new("CMYK", (W, H))
cmyk.putdata([((x * 11) % 256, (y * 15) % 256, (x * y) % 256, 0) for y in range(H) for x in range(W)])
key = rgb.getpixel((0, 0))
key_expected = b"".join(bytes(p + (0 if p == key else 255,)) for p in rgb.getdata())
grey_key = grey.getpixel((3, 0))
grey_key_expected = b"".join(bytes([v, v, v, 0 if v == grey_key else 255]) for v in grey.getdata())

out("png_1.png", bilevel)
out("png_l.png", grey)
out("png_p4bit.png", pal16)
out("png_p2bit.png", pal4)
out("png_p8bit.png", pal200)
out("png_ptrns.png", pal16, transparency=3)
out("png_la.png", la)
out("png_rgb.png", rgb)
out("png_rgba.png", rgba)
out("png_i16.png", i16, expected=i16_expected)
out("png_rgbkey.png", rgb, expected=key_expected, transparency=key)
out("png_lkey.png", grey, expected=grey_key_expected, transparency=grey_key)
out("gif_p.gif", pal200)
out("gif_trans.gif", pal16, transparency=5)
out("gif_l.gif", grey)
out("gif_1.gif", bilevel)
out("tif_1_g4.tif", bilevel, compression="group4")
out("tif_1_raw.tif", bilevel)
out("tif_l_lzw.tif", grey, compression="tiff_lzw")
out("tif_p_packbits.tif", pal16, compression="packbits")
out("tif_p8.tif", pal200, compression="tiff_lzw")
out("tif_rgb_deflate.tif", rgb, compression="tiff_adobe_deflate")
out("tif_rgba_lzw.tif", rgba, compression="tiff_lzw")
out("tif_cmyk.tif", cmyk)
out("tif_i16.tif", i16, expected=i16_expected)
out("tif_rgb_jpeg.tif", rgb, compression="jpeg")
out("jpg_l.jpg", grey, quality=95)
out("jpg_rgb.jpg", rgb, quality=95)
out("jpg_progressive.jpg", rgb, quality=95, progressive=True)
out("jpg_cmyk.jpg", cmyk, quality=95)

# An Adam7-interlaced RGB PNG, written by hand (Pillow writes none).
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
raw = b""
for sx, sy, dx, dy in [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]:
    for y in range(sy, H, dy):
        xs = range(sx, W, dx)
        if len(xs):
            raw += b"\0" + b"".join(bytes(rgb.getpixel((x, y))) for x in xs)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 1))
png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(os.path.join(d, "png_interlaced.png"), "wb").write(png)
open(os.path.join(d, "png_interlaced.png.rgba"), "wb").write(rgb.convert("RGBA").tobytes())
)PY";

TEST(PillowInterop, DecodesFilesPillowWrote) {
    if (Python() == nullptr) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    TempDir dir;
    ASSERT_TRUE(RunPython(dir.path(), kPillowWrites));
    const struct {
        const char* name;
        std::uint32_t format;
        std::int32_t bpp;
        int tolerance;
    } cases[] = {
        {"png_1.png", kFormatPng, 1, 0},
        {"png_l.png", kFormatPng, 8, 0},
        {"png_p4bit.png", kFormatPng, 4, 0},
        {"png_p2bit.png", kFormatPng, 4, 0},
        {"png_p8bit.png", kFormatPng, 8, 0},
        {"png_ptrns.png", kFormatPng, 4, 0},
        {"png_la.png", kFormatPng, 8, 0},
        {"png_rgb.png", kFormatPng, 24, 0},
        {"png_rgba.png", kFormatPng, 24, 0},
        {"png_i16.png", kFormatPng, 8, 0},
        {"png_rgbkey.png", kFormatPng, 24, 0},
        {"png_lkey.png", kFormatPng, 8, 0},
        {"png_interlaced.png", kFormatPng, 24, 0},
        {"gif_p.gif", kFormatGif, 8, 0},
        {"gif_trans.gif", kFormatGif, 8, 0},
        {"gif_l.gif", kFormatGif, 8, 0},
        {"gif_1.gif", kFormatGif, 8, 0},
        {"tif_1_g4.tif", kFormatTif, 1, 0},
        {"tif_1_raw.tif", kFormatTif, 1, 0},
        {"tif_l_lzw.tif", kFormatTif, 8, 0},
        {"tif_p_packbits.tif", kFormatTif, 8, 0},
        {"tif_p8.tif", kFormatTif, 8, 0},
        {"tif_rgb_deflate.tif", kFormatTif, 24, 0},
        {"tif_rgba_lzw.tif", kFormatTif, 24, 0},
        {"tif_cmyk.tif", kFormatTif, 24, 0},
        {"tif_i16.tif", kFormatTif, 8, 0},
        {"tif_rgb_jpeg.tif", kFormatTif, 24, 3},
        {"jpg_l.jpg", kFormatJpg, 8, 3},
        {"jpg_rgb.jpg", kFormatJpg, 24, 3},
        {"jpg_progressive.jpg", kFormatJpg, 24, 3},
        {"jpg_cmyk.jpg", kFormatJpg, 24, 3},
    };
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(image.Load(dir.path() / c.name))
            << c.name << ": " << Describe(image.LastStatus());
        EXPECT_EQ(image.GetType(), c.format) << c.name;
        EXPECT_EQ(image.GetBpp(), c.bpp) << c.name;
        EXPECT_LE(LargestDifference(image, ReadFile(dir.path() / (std::string(c.name) + ".rgba"))),
                  c.tolerance)
            << c.name;
    }
}

// Reads every file of ours/ and writes `<name>.rgba` beside it.
constexpr const char* kPillowReads = R"PY(
import os, sys
from PIL import Image
d = os.path.join(sys.argv[1], "ours")
for name in os.listdir(d):
    if not name.endswith(".rgba"):
        with Image.open(os.path.join(d, name)) as im:
            open(os.path.join(d, name + ".rgba"), "wb").write(im.convert("RGBA").tobytes())
)PY";

TEST(PillowInterop, PillowReadsWhatWeWrite) {
    if (Python() == nullptr) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    TempDir dir;
    fs::create_directories(dir.path() / "ours");
    struct Case {
        std::string name;
        std::uint32_t format;
        Image image;
        int tolerance;
    };
    std::vector<Case> cases;
    const auto add = [&](const std::string& name, std::uint32_t format, Image image,
                         int tolerance = 0) {
        cases.push_back({name, format, std::move(image), tolerance});
    };
    Image paletteAlpha = MakePicture(8, Fill::kColour);
    AddPaletteAlpha(paletteAlpha, 3);
    Image colourAlpha = MakePicture(24, Fill::kColour);
    AddAlphaPlane(colourAlpha);
    Image greyAlpha = MakePicture(8, Fill::kGreyRamp);
    AddAlphaPlane(greyAlpha);
    add("colour.jpg", kFormatJpg, MakePicture(24, Fill::kColour), 12);
    add("grey.jpg", kFormatJpg, MakePicture(8, Fill::kGreyRamp), 12);
    for (const auto& [extension, format] :
         {std::pair{".png", kFormatPng}, std::pair{".gif", kFormatGif},
          std::pair{".tif", kFormatTif}}) {
        add(std::string("bw") + extension, format, MakePicture(1, Fill::kBlackWhite));
        add(std::string("two") + extension, format, MakePicture(1, Fill::kColour));
        add(std::string("p4") + extension, format, MakePicture(4, Fill::kColour));
        add(std::string("p8") + extension, format, MakePicture(8, Fill::kColour));
        add(std::string("grey") + extension, format, MakePicture(8, Fill::kGreyRamp));
    }
    add("palette_alpha.png", kFormatPng, paletteAlpha);
    add("palette_alpha.gif", kFormatGif, paletteAlpha);
    add("colour.png", kFormatPng, MakePicture(24, Fill::kColour));
    add("colour_alpha.png", kFormatPng, colourAlpha);
    add("grey_alpha.png", kFormatPng, greyAlpha);
    add("colour.tif", kFormatTif, MakePicture(24, Fill::kColour), 12);
    add("colour_alpha.tif", kFormatTif, colourAlpha);
    add("grey_alpha.tif", kFormatTif, greyAlpha);
    for (const Case& c : cases) {
        ASSERT_TRUE(c.image.Save(dir.path() / "ours" / c.name, c.format)) << c.name;
    }
    ASSERT_TRUE(RunPython(dir.path(), kPillowReads));
    for (const Case& c : cases) {
        EXPECT_LE(LargestDifference(c.image, ReadFile(dir.path() / "ours" / (c.name + ".rgba"))),
                  c.tolerance)
            << c.name;
    }
}

// ---- the PNG encoder: every form, size and stripe split ----

// Pixels as libpng's own reader gives them: RGBA, top row first.
Bytes ReadWithLibpng(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return rgba;
}

// The chunk types in file order.
std::string ChunkTypes(const Bytes& file) {
    std::string types;
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::size_t length = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) |
                                   (file[at + 2] << 8) | file[at + 3];
        types += std::string(file.begin() + at + 4, file.begin() + at + 8) + " ";
        at += 12 + length;
    }
    return types;
}

// Pseudo-random colours: nothing repeats, as in the noise of a photograph.
Image Noise(std::int32_t width, std::int32_t height) {
    Image image;
    image.Create(width, height, 24);
    std::uint32_t seed = 7;
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t i = 0; i < 3 * width; ++i) {
            seed = seed * 1664525u + 1013904223u;
            image.GetBits(row)[i] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return image;
}

// A 7 x 5 tile of unrelated colours repeated: long repeats that run-length
// coding alone cannot find.
Image Tiled(std::int32_t width, std::int32_t height) {
    const Image tile = Noise(7, 5);
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(x, y, tile.GetPixelColor(x % 7, y % 5));
        }
    }
    return image;
}

Image WithAlphaPlane(Image image) {
    AddAlphaPlane(image);
    return image;
}

Image WithPaletteAlpha(Image image) {
    AddPaletteAlpha(image, 3);
    return image;
}

struct PngCase {
    std::string name;
    Image image;
    int colourType;
    int bitDepth;
    std::size_t stripeBytes = PngEncoderOptions{}.stripeBytes;
};

std::vector<PngCase> PngCases() {
    constexpr std::size_t kOneRow = 1;
    std::vector<PngCase> cases;
    const auto add = [&](std::string name, Image image, int colourType, int bitDepth,
                         std::size_t stripeBytes = PngEncoderOptions{}.stripeBytes) {
        cases.push_back({std::move(name), std::move(image), colourType, bitDepth, stripeBytes});
    };
    add("bilevel", MakePicture(1, Fill::kBlackWhite), PNG_COLOR_TYPE_PALETTE, 1);
    add("palette4", MakePicture(4, Fill::kColour), PNG_COLOR_TYPE_PALETTE, 4);
    add("palette8", MakePicture(8, Fill::kColour), PNG_COLOR_TYPE_PALETTE, 8);
    add("palette8_transparent", WithPaletteAlpha(MakePicture(8, Fill::kColour)),
        PNG_COLOR_TYPE_PALETTE, 8);
    add("palette4_alpha_plane", WithAlphaPlane(MakePicture(4, Fill::kColour)),
        PNG_COLOR_TYPE_RGB_ALPHA, 8);
    add("grey", MakePicture(8, Fill::kGreyRamp), PNG_COLOR_TYPE_GRAY, 8);
    add("grey_alpha", WithAlphaPlane(MakePicture(8, Fill::kGreyRamp)), PNG_COLOR_TYPE_GRAY_ALPHA,
        8);
    add("rgb", MakePicture(24, Fill::kColour), PNG_COLOR_TYPE_RGB, 8);
    add("rgba", WithAlphaPlane(MakePicture(24, Fill::kColour)), PNG_COLOR_TYPE_RGB_ALPHA, 8);
    add("one_pixel_bilevel", MakePicture(1, Fill::kBlackWhite, 1, 1), PNG_COLOR_TYPE_PALETTE, 1);
    add("one_pixel_rgb", MakePicture(24, Fill::kColour, 1, 1), PNG_COLOR_TYPE_RGB, 8);
    add("one_pixel_grey_alpha", WithAlphaPlane(MakePicture(8, Fill::kGreyRamp, 1, 1)),
        PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    // Rows longer than the deflate window, one row a stripe.
    add("wide_rgb", MakePicture(24, Fill::kColour, 40000, 3), PNG_COLOR_TYPE_RGB, 8, kOneRow);
    add("wide_bilevel", MakePicture(1, Fill::kBlackWhite, 300001, 2), PNG_COLOR_TYPE_PALETTE, 1,
        kOneRow);
    // Short rows, one a stripe: each stripe is primed with many rows before it.
    add("rgb_row_stripes", MakePicture(24, Fill::kColour), PNG_COLOR_TYPE_RGB, 8, kOneRow);
    add("palette4_row_stripes", MakePicture(4, Fill::kColour), PNG_COLOR_TYPE_PALETTE, 4, kOneRow);
    add("rgba_row_stripes", WithAlphaPlane(MakePicture(24, Fill::kColour)),
        PNG_COLOR_TYPE_RGB_ALPHA, 8, kOneRow);
    // Both ways of coding a stripe, over several stripes.
    add("noise_stripes", Noise(301, 97), PNG_COLOR_TYPE_RGB, 8, 9000);
    add("tiled_stripes", Tiled(301, 97), PNG_COLOR_TYPE_RGB, 8, 9000);
    return cases;
}

TEST(PngEncoder, LibpngAndPillowReadEveryFormAndStripeSplitExactly) {
    TempDir dir;
    fs::create_directories(dir.path() / "ours");
    const std::vector<PngCase> cases = PngCases();
    for (const PngCase& c : cases) {
        Bytes file;
        ASSERT_EQ(EncodePng(c.image, file, {c.stripeBytes}), ImageStatus::kOk) << c.name;
        ASSERT_GT(file.size(), 33u) << c.name;
        EXPECT_EQ(file[24], c.bitDepth) << c.name;
        EXPECT_EQ(file[25], c.colourType) << c.name;
        const bool transparent = c.image.AlphaPaletteIsEnabled() && !c.image.HasAlpha();
        const std::string expectedChunks = c.colourType == PNG_COLOR_TYPE_PALETTE
                                               ? (transparent ? "IHDR PLTE tRNS " : "IHDR PLTE ")
                                               : "IHDR ";
        EXPECT_EQ(ChunkTypes(file).substr(0, expectedChunks.size() + 5), expectedChunks + "IDAT ")
            << c.name;
        EXPECT_EQ(LargestDifference(c.image, ReadWithLibpng(file)), 0) << c.name;
        WriteFile(dir.path() / "ours" / (c.name + ".png"), file);
    }
    if (Python() == nullptr) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    ASSERT_TRUE(RunPython(dir.path(), kPillowReads));
    for (const PngCase& c : cases) {
        EXPECT_EQ(
            LargestDifference(c.image, ReadFile(dir.path() / "ours" / (c.name + ".png.rgba"))), 0)
            << c.name;
    }
}

// Drawings keep the size that a full search gives: run-length coding alone
// would leave this tiled picture at about a third of its rows.
TEST(PngEncoder, RepetitivePicturesAreCodedWithTheFullSearch) {
    const Image image = Tiled(700, 300);
    Bytes file;
    ASSERT_EQ(EncodePng(image, file, {20000}), ImageStatus::kOk);
    EXPECT_LT(file.size(), 700u * 300 * 3 / 20);
}

}  // namespace
}  // namespace pictavor
