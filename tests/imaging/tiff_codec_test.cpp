// The TIFF codec: what it writes by default, the layouts of other writers it
// reads, and that every decoding path hands out the rows as the file stores
// them, whatever its orientation, with the EXIF block keeping that
// orientation; floating-point grey read as Pillow reads it and 32-bit RGB
// as ImageMagick shows it. (The round trips of every format are one table
// in round_trip_test.cpp.)

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "jpeg_tables.h"
#include "pillow_harness.h"
#include "pillow_variants.h"
#include "test_images.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::EncodeOrFail;
using testing::MakePicture;
using testing::OurSamples;
using testing::PeerVariant;
using testing::Picture;
using testing::PixelsMatch;
using testing::QualityNinetyTable;
using testing::QuantisationTables;
using testing::ReadBytes;
using testing::RowName;
using testing::SameSamples;
using testing::Transparency;
using testing::WriteBytes;

// ---- Encoding defaults and the layouts of other writers ----

// Compression by depth: 1 bit CCITT Group 4; 4 and 8 bits LZW, with
// horizontal differencing for 8 bits; 24 bits JPEG at quality 90.
TEST(EncoderDefaults, TiffCompressionAndPredictorFollowTheDepth) {
    struct Case {
        Picture picture;
        std::uint16_t compression;
        std::uint16_t predictor;
    };
    const Case cases[] = {
        {Picture::kBlackWhite, COMPRESSION_CCITTFAX4, PREDICTOR_NONE},
        {Picture::kTwoColours, COMPRESSION_CCITTFAX4, PREDICTOR_NONE},
        {Picture::kPalette4, COMPRESSION_LZW, PREDICTOR_NONE},
        {Picture::kPalette, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
        {Picture::kGrey, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
        {Picture::kColour, COMPRESSION_JPEG, PREDICTOR_NONE},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "picture " << static_cast<int>(c.picture));
        const fs::path path = dir.path() / "default.tif";
        WriteBytes(path, EncodeOrFail(MakePicture(c.picture), kFormatTif));
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t compression = 0;
        std::uint16_t predictor = PREDICTOR_NONE;  // the tag exists only for LZW and Deflate
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
        std::uint32_t tablesSize = 0;
        void* tables = nullptr;
        Bytes jpegTables;
        if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tables != nullptr) {
            jpegTables.assign(static_cast<const std::uint8_t*>(tables),
                              static_cast<const std::uint8_t*>(tables) + tablesSize);
        }
        TIFFClose(tif);
        EXPECT_EQ(compression, c.compression);
        EXPECT_EQ(predictor, c.predictor);
        if (c.compression == COMPRESSION_JPEG) {
            EXPECT_EQ(QuantisationTables(jpegTables),
                      (std::vector<std::vector<unsigned>>{QualityNinetyTable(false),
                                                          QualityNinetyTable(true)}));
        }
    }
}

TEST(TiffCodec, BilevelIndexOneIsWhiteWhateverThePhotometric) {
    Image source = MakePicture(Picture::kWhiteBlack);
    const Bytes encoded = EncodeOrFail(source, kFormatTif);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
    EXPECT_EQ(decoded.GetPalette()[0], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(decoded.GetPalette()[1], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(source.GetPixelIndex(1, 0), 1 - decoded.GetPixelIndex(1, 0));
}

TEST(TiffCodec, YCbCrFilesLargerThanOneBandDecodeWhole) {
    // Rows are fetched in bands of a few megabytes; this picture takes two.
    // Smooth, so that the lossy compression stays within the tolerance.
    const Image source = testing::MakeRgb(1500, 1000, [](std::int32_t x, std::int32_t y) {
        return testing::Bgra(100, static_cast<std::uint8_t>(y / 5),
                             static_cast<std::uint8_t>(x / 8));
    });
    const Bytes encoded = EncodeOrFail(source, kFormatTif);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
    EXPECT_TRUE(PixelsMatch(source, decoded, 12, testing::AlphaRule::kNone));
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

// Fax-coded rows end short of a whole byte; the bits past the last pixel
// must be cleared, or the outputs carry whatever memory the decoder left
// there and one file converts to different bytes from run to run.
TEST(TiffCodec, BilevelRowsEndInClearedPaddingBits) {
    TestFolder dir;
    for (const int compression : {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) {
        SCOPED_TRACE(::testing::Message() << "compression " << compression);
        const fs::path path = dir.path() / "fax.tif";
        constexpr int kWidth = 13;
        constexpr int kHeight = 9;
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t row[2] = {static_cast<std::uint8_t>(0x5A ^ y), 0xFF};
            ASSERT_EQ(TIFFWriteScanline(tif, row, static_cast<std::uint32_t>(y), 0), 1);
        }
        TIFFClose(tif);
        // Decoding again and again reuses freed buffers that held rows.
        for (int round = 0; round < 8; ++round) {
            Image image;
            ASSERT_TRUE(image.Load(path)) << Describe(image.LastStatus());
            ASSERT_EQ(image.GetBpp(), 1);
            for (int row = 0; row < kHeight; ++row) {
                EXPECT_EQ(image.GetBits(row)[1] & 0x07, 0) << "row " << row;
            }
        }
    }
}

// One-sample grey files of depths and sample formats that other writers
// use: three samples from the lowest through the middle to the highest
// value must come out black, mid grey and white.
TEST(TiffCodec, ReadsGreyOfEveryDepthSignedOrNot) {
    struct Case {
        int bits;
        int format;
        std::vector<std::int64_t> samples;
    };
    const Case cases[] = {
        {12, SAMPLEFORMAT_UINT, {0, 2048, 4095}},
        {16, SAMPLEFORMAT_UINT, {0, 32768, 65535}},
        {32, SAMPLEFORMAT_UINT, {0, 0x80000000LL, 0xFFFFFFFFLL}},
        {8, SAMPLEFORMAT_INT, {-128, 0, 127}},
        {16, SAMPLEFORMAT_INT, {-32768, 0, 32767}},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, format " << c.format);
        const fs::path path = dir.path() / "grey.tif";
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        // Samples packed from the high bit down, in the machine's order for
        // whole words, as libtiff expects them.
        std::vector<std::uint8_t> row(static_cast<std::size_t>((3 * c.bits + 7) / 8), 0);
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            const auto value = static_cast<std::uint64_t>(c.samples[i]);
            if (c.bits == 16 || c.bits == 32) {
                const auto word16 = static_cast<std::uint16_t>(value);
                const auto word32 = static_cast<std::uint32_t>(value);
                std::memcpy(&row[i * static_cast<std::size_t>(c.bits / 8)],
                            c.bits == 16 ? static_cast<const void*>(&word16) : &word32,
                            static_cast<std::size_t>(c.bits / 8));
                continue;
            }
            for (int b = 0; b < c.bits; ++b) {
                const std::size_t bit =
                    i * static_cast<std::size_t>(c.bits) + static_cast<std::size_t>(b);
                if ((value >> (c.bits - 1 - b)) & 1) {
                    row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                }
            }
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), 0, 0), 1);
        TIFFClose(tif);
        Image image;
        if (!image.Load(path)) {
            ADD_FAILURE() << Describe(image.LastStatus());
            continue;
        }
        EXPECT_EQ(image.GetPixelColor(0, 0).red, 0);
        EXPECT_EQ(image.GetPixelColor(1, 0).red, 128);
        EXPECT_EQ(image.GetPixelColor(2, 0).red, 255);
        EXPECT_TRUE(image.IsGrayRamp());
    }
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
    TestFolder dir;
    Image source = MakePicture(Picture::kColour, Transparency::kNone, 45, 33);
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
        EXPECT_TRUE(PixelsMatch(source, decoded, tolerance,
                                v.alpha ? testing::AlphaRule::kKept : testing::AlphaRule::kNone))
            << v.name;
    }
}

// A little-endian TIFF of one directory written tag by tag, for layouts that
// libtiff will not write: `payload` lies at offset 8; values are SHORT (3) or
// LONG (4), of any count.
struct RawTag {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
};

Bytes RawTiff(const Bytes& payload, std::vector<RawTag> tags) {
    std::sort(tags.begin(), tags.end(),
              [](const RawTag& a, const RawTag& b) { return a.tag < b.tag; });
    const auto put = [](Bytes& out, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    Bytes out = {'I', 'I', 42, 0};
    const auto ifd = static_cast<std::uint32_t>(8 + payload.size() + payload.size() % 2);
    put(out, ifd, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(ifd);
    std::uint32_t spill = ifd + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    Bytes spilled;
    put(out, static_cast<std::uint32_t>(tags.size()), 2);
    for (const RawTag& t : tags) {
        const int size = t.type == 3 ? 2 : 4;
        put(out, t.tag, 2);
        put(out, t.type, 2);
        put(out, static_cast<std::uint32_t>(t.values.size()), 4);
        Bytes value;
        for (const std::uint32_t v : t.values) {
            put(value, v, size);
        }
        if (value.size() <= 4) {
            value.resize(4);
            out.insert(out.end(), value.begin(), value.end());
        } else {
            put(out, spill + static_cast<std::uint32_t>(spilled.size()), 4);
            spilled.insert(spilled.end(), value.begin(), value.end());
        }
    }
    put(out, 0, 4);
    out.insert(out.end(), spilled.begin(), spilled.end());
    return out;
}

// The picture of the layouts below: a left and a right half of one colour.
constexpr int kHalvesSide = 16;
PaletteEntry HalfColour(std::int32_t x, std::int32_t width, const PaletteEntry& left,
                        const PaletteEntry& right) {
    return x < width / 2 ? left : right;
}

// The same ink amounts as one libtiff-written CMYK file of 8 or 16 bits.
Bytes CmykTiff(const fs::path& path, int bits, int compression) {
    const unsigned inks[2][4] = {{200, 100, 30, 20}, {0, 0, 0, 0}};
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) {
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kHalvesSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHalvesSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHalvesSide);
    Bytes row(static_cast<std::size_t>(kHalvesSide * 4 * bits / 8));
    for (int x = 0; x < kHalvesSide; ++x) {
        for (int s = 0; s < 4; ++s) {
            const unsigned ink = inks[x < kHalvesSide / 2 ? 0 : 1][s];
            const auto at = static_cast<std::size_t>(x * 4 + s);
            if (bits == 16) {
                const auto wide = static_cast<std::uint16_t>(ink * 257);
                std::memcpy(&row[2 * at], &wide, 2);
            } else {
                row[at] = static_cast<std::uint8_t>(ink);
            }
        }
    }
    for (int y = 0; y < kHalvesSide; ++y) {
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    TIFFClose(tif);
    return ReadBytes(path);
}

// Old-style JPEG compression: the whole JPEG stream (chroma subsampled in
// both directions) as the one strip and as the interchange format, the
// photometric tag as `photometric`.
Bytes OldStyleJpegTiff(const PaletteEntry& left, const PaletteEntry& right,
                       std::uint32_t photometric, std::uint32_t width = kHalvesSide,
                       std::uint32_t height = kHalvesSide) {
    const auto w = static_cast<std::int32_t>(width);
    const Image picture = testing::MakeRgb(
        w, static_cast<std::int32_t>(height),
        [&](std::int32_t x, std::int32_t) { return HalfColour(x, w, left, right); });
    const Bytes jpeg = EncodeOrFail(picture, kFormatJpg);
    const auto length = static_cast<std::uint32_t>(jpeg.size());
    return RawTiff(jpeg, {{256, 3, {width}},
                          {257, 3, {height}},
                          {258, 3, {8, 8, 8}},
                          {259, 3, {COMPRESSION_OJPEG}},
                          {262, 3, {photometric}},
                          {273, 4, {8}},
                          {277, 3, {3}},
                          {278, 3, {height}},
                          {279, 4, {length}},
                          {513, 4, {8}},
                          {514, 4, {length}}});
}

// Uncompressed RGB whose BitsPerSample tag holds one value for all three
// samples.
Bytes OneBitsPerSampleValueTiff(const PaletteEntry& left, const PaletteEntry& right, int bits) {
    Bytes pixels;
    for (int y = 0; y < kHalvesSide; ++y) {
        for (int x = 0; x < kHalvesSide; ++x) {
            const PaletteEntry c = HalfColour(x, kHalvesSide, left, right);
            for (const std::uint8_t v : {c.red, c.green, c.blue}) {
                pixels.push_back(v);
                if (bits == 16) {
                    pixels.push_back(v);  // v * 257 in either byte order
                }
            }
        }
    }
    const auto size = static_cast<std::uint32_t>(pixels.size());
    return RawTiff(pixels, {{256, 3, {kHalvesSide}},
                            {257, 3, {kHalvesSide}},
                            {258, 3, {static_cast<std::uint32_t>(bits)}},
                            {259, 3, {COMPRESSION_NONE}},
                            {262, 3, {PHOTOMETRIC_RGB}},
                            {273, 4, {8}},
                            {277, 3, {3}},
                            {278, 3, {kHalvesSide}},
                            {279, 4, {size}}});
}

// Uncompressed 8-bit CIE L*a*b*: L* scaled to 0..255, a* and b* signed.
Bytes LabTiff(const std::array<int, 3>& left, const std::array<int, 3>& right) {
    Bytes pixels;
    for (int y = 0; y < kHalvesSide; ++y) {
        for (int x = 0; x < kHalvesSide; ++x) {
            for (const int v : x < kHalvesSide / 2 ? left : right) {
                pixels.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    const auto size = static_cast<std::uint32_t>(pixels.size());
    return RawTiff(pixels, {{256, 3, {kHalvesSide}},
                            {257, 3, {kHalvesSide}},
                            {258, 3, {8, 8, 8}},
                            {259, 3, {COMPRESSION_NONE}},
                            {262, 3, {PHOTOMETRIC_CIELAB}},
                            {273, 4, {8}},
                            {277, 3, {3}},
                            {278, 3, {kHalvesSide}},
                            {279, 4, {size}}});
}

// Layouts that other programs read: each file holds a left and a right
// half; the expected colours are those ImageMagick and Pillow decode.
TEST(TiffCodec, ReadsLayoutsOfOtherWriters) {
    const PaletteEntry red = testing::Bgra(220, 40, 90);
    const PaletteEntry green = testing::Bgra(20, 180, 90);
    // Ink amounts (200, 100, 30, 20) and no ink.
    const PaletteEntry inked = testing::Bgra(50, 142, 207);
    const PaletteEntry paper = testing::Bgra(255, 255, 255);
    TestFolder dir;
    struct Case {
        const char* name;
        Bytes file;
        PaletteEntry left;
        PaletteEntry right;
        int tolerance;
    };
    const Case cases[] = {
        {"cmyk16", CmykTiff(dir.path() / "cmyk16.tif", 16, COMPRESSION_LZW), inked, paper, 1},
        {"cmyk8_jpeg", CmykTiff(dir.path() / "cmyk8.tif", 8, COMPRESSION_JPEG), inked, paper, 4},
        {"old_jpeg_rgb", OldStyleJpegTiff(red, green, PHOTOMETRIC_RGB), red, green, 6},
        {"old_jpeg_ycbcr", OldStyleJpegTiff(red, green, PHOTOMETRIC_YCBCR), red, green, 6},
        // Wide enough to be read in several bands, which must not start
        // inside a pair of subsampled rows.
        {"old_jpeg_wide", OldStyleJpegTiff(red, green, PHOTOMETRIC_YCBCR, 3000, 400), red, green,
         6},
        {"one_bps_8", OneBitsPerSampleValueTiff(red, green, 8), red, green, 0},
        {"one_bps_16", OneBitsPerSampleValueTiff(red, green, 16), red, green, 0},
        // L* 100 is white (D50); sRGB red is L* 54.29 a* 80.80 b* 69.89 there.
        {"lab8", LabTiff({255, 0, 0}, {138, 81, 70}), paper, testing::Bgra(255, 0, 0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        if (!image.Decode(c.file.data(), c.file.size())) {
            ADD_FAILURE() << Describe(image.LastStatus());
            continue;
        }
        EXPECT_EQ(image.GetType(), kFormatTif);
        const std::int32_t width = image.GetWidth();
        for (const std::int32_t y : {0, image.GetHeight() - 1}) {
            for (const std::int32_t x : {0, width / 2 - 2, width / 2 + 1, width - 1}) {
                const PaletteEntry want = HalfColour(x, width, c.left, c.right);
                const PaletteEntry got = image.GetPixelColor(x, y);
                EXPECT_LE(std::abs(got.red - want.red), c.tolerance) << x << "," << y;
                EXPECT_LE(std::abs(got.green - want.green), c.tolerance) << x << "," << y;
                EXPECT_LE(std::abs(got.blue - want.blue), c.tolerance) << x << "," << y;
            }
        }
    }
}

// ---- Orientation: every path hands out the stored rows ----

// Wide and short: the RGBA reader takes bands of 64 rows at this width, so
// the picture spans three of them. Red counts the rows, green the columns in
// steps of 64; both vary slowly enough for JPEG to keep them within a level
// or two.
constexpr std::uint32_t kWidth = 16384;
constexpr std::uint32_t kHeight = 150;
constexpr std::uint32_t kStripRows = 16;
constexpr std::uint32_t kTileSide = 64;

std::uint8_t RedAt(std::uint32_t, std::uint32_t y) {
    return static_cast<std::uint8_t>(y);
}
std::uint8_t GreenAt(std::uint32_t x, std::uint32_t) {
    return static_cast<std::uint8_t>(x / 64);
}
constexpr std::uint8_t kBlue = 128;

struct TiffForm {
    const char* name;
    bool tiled;
    bool planar;
    bool jpeg;  // YCbCr, JPEG-compressed
    int tolerance;
};

// The stored picture, one sample plane (planar files) or all samples pixel by
// pixel, for the rows [y0, y0 + rows) and the columns [x0, x0 + columns).
std::vector<std::uint8_t> Samples(const TiffForm& form, int plane, std::uint32_t x0,
                                  std::uint32_t y0, std::uint32_t columns, std::uint32_t rows) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = y0; y < y0 + rows; ++y) {
        for (std::uint32_t x = x0; x < x0 + columns; ++x) {
            const std::uint8_t rgb[3] = {RedAt(x, y), GreenAt(x, y), kBlue};
            if (form.planar) {
                out.push_back(rgb[plane]);
            } else {
                out.insert(out.end(), std::begin(rgb), std::end(rgb));
            }
        }
    }
    return out;
}

bool WriteTiff(const std::filesystem::path& path, const TiffForm& form, std::uint16_t orientation) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 form.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (form.jpeg) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    bool ok = true;
    const int planes = form.planar ? 3 : 1;
    if (form.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTileSide);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTileSide);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < kHeight; y += kTileSide) {
                for (std::uint32_t x = 0; x < kWidth; x += kTileSide) {
                    // Rows past the picture's end repeat nothing; zeros do.
                    std::vector<std::uint8_t> tile =
                        Samples(form, plane, x, y, kTileSide, std::min(kTileSide, kHeight - y));
                    tile.resize(static_cast<std::size_t>(kTileSide) * kTileSide *
                                (form.planar ? 1 : 3));
                    ok = ok && TIFFWriteTile(tif, tile.data(), x, y, 0,
                                             static_cast<std::uint16_t>(plane)) >= 0;
                }
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kStripRows);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                std::vector<std::uint8_t> row = Samples(form, plane, 0, y, kWidth, 1);
                ok = ok &&
                     TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(plane)) >= 0;
            }
        }
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// The largest distance, over the rows, between a decoded row and the stored
// one (the mean of the red and green differences along the row).
double WorstRowError(const Image& image) {
    double worst = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        long total = 0;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const PaletteEntry pixel =
                image.GetPixelColor(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            total += std::abs(pixel.red - RedAt(x, y)) + std::abs(pixel.green - GreenAt(x, y));
        }
        worst = std::max(worst, static_cast<double>(total) / (2.0 * kWidth));
    }
    return worst;
}

TEST(TiffOrientationTest, EveryPathHandsOutTheStoredRowsAndKeepsTheOrientation) {
    const TiffForm forms[] = {
        {"contiguous strips", false, false, false, 0},
        {"contiguous tiles", true, false, false, 0},
        {"planar strips (RGBA reader)", false, true, false, 0},
        {"planar tiles (RGBA reader)", true, true, false, 0},
        {"YCbCr JPEG strips (RGBA reader)", false, false, true, 2},
    };
    TestFolder folder;
    for (const TiffForm& form : forms) {
        for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(form.name) + ", orientation " + std::to_string(orientation));
            const auto path = folder.path() / "picture.tif";
            ASSERT_TRUE(WriteTiff(path, form, orientation));
            Image image;
            ASSERT_TRUE(image.Load(path));
            ASSERT_EQ(image.GetWidth(), static_cast<std::int32_t>(kWidth));
            ASSERT_EQ(image.GetHeight(), static_cast<std::int32_t>(kHeight));
            EXPECT_LE(WorstRowError(image), form.tolerance);
            EXPECT_EQ(exif::OrientationOf(image.Metadata().exif), orientation);
        }
    }
}

// ---- Floating-point grey, as Pillow reads it ----

// Writes float TIFFs, each with what Pillow reads of it: its 32-bit samples
// mapped to grey by the rule of our TIFF codec.
constexpr const char* kFloatTiffScript = R"PY(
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

const fs::path& FloatTiffFiles() {
    return testing::PillowVariantFolder(kFloatTiffScript);
}

using FloatGreyTiff = PeerVariant;

TEST_P(FloatGreyTiff, BecomesGreyByItsRange) {
    testing::ExpectAsPillowReads(FloatTiffFiles(), GetParam(), kFormatTif);
    Image image;
    const Bytes file = ReadBytes(FloatTiffFiles() / GetParam());
    ASSERT_TRUE(image.Decode(file.data(), file.size()));
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayRamp());
}

INSTANTIATE_TEST_SUITE_P(Pillow, FloatGreyTiff,
                         ::testing::Values("float_unit.tif", "float_own_range.tif",
                                           "float_nan_inf.tif"),
                         RowName);

// ---- 32-bit unsigned RGB, written by libtiff, as ImageMagick shows it ----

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
