// WebP, AVIF, HEIF and JPEG XL through our own encoders and decoders: round
// trips of every depth, detection by content, damaged and hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"
#include "imaging/lossy_compare.h"
#include "imaging/test_images.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::CloseTo;
using testing::MakeSmoothGrey;
using testing::MakeSmoothRgb;
using testing::MakeSmoothRgba;
using testing::Tolerance;
using Bytes = std::vector<std::uint8_t>;

struct ModernFormat {
    ImageFormat format;
    const char* name;
    bool keepsGrey;       // a grey picture comes back as the 8-bit grey ramp
    Tolerance tolerance;  // of the default encoding, on smooth pictures
};
void PrintTo(const ModernFormat& c, std::ostream* os) {
    *os << c.name;
}

// HEIF's 4:2:0 chroma costs a little everywhere; JPEG XL at distance 1 keeps
// the mean low but lets a few samples stray further.
constexpr ModernFormat kModernFormats[] = {
    {kFormatWebp, "webp", false, {2.5, 24}},
    {kFormatAvif, "avif", true, {2.5, 24}},
    {kFormatHeif, "heif", false, {3.5, 24}},
    {kFormatJxl, "jxl", true, {2.5, 40}},
};

// Odd sides on purpose: chroma subsampling must not lose the last column.
constexpr std::int32_t kWidth = 33;
constexpr std::int32_t kHeight = 17;

std::uint8_t Scaled(std::int32_t value, std::int32_t range, int top) {
    return static_cast<std::uint8_t>(value * top / (range - 1));
}

Image ColourPalette8() {
    Image image;
    image.Create(kWidth, kHeight, 8);
    for (std::uint32_t i = 0; i < 256; ++i) {
        image.GetPalette()[i] =
            testing::Bgra(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 128);
    }
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            image.SetPixelIndex(x, y, static_cast<std::uint8_t>(Scaled(x, kWidth, 200) + 3 * y));
        }
    }
    return image;
}

// Sixteen colours whose palette alpha is in use, as a PNG with tRNS loads.
Image Palette4WithPaletteAlpha() {
    Image image;
    image.Create(kWidth, kHeight, 4);
    for (std::uint32_t i = 0; i < 16; ++i) {
        image.GetPalette()[i] = testing::Bgra(static_cast<std::uint8_t>(40 + 12 * i), 90,
                                              static_cast<std::uint8_t>(200 - 9 * i),
                                              static_cast<std::uint8_t>(255 - 10 * i));
    }
    image.AlphaPaletteEnable(true);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            image.SetPixelIndex(x, y, Scaled(x, kWidth, 15));
        }
    }
    return image;
}

// Black and white: a white right half and a white band across the top two
// rows, so a flip or a mirror shows.
Image BlackAndWhite() {
    Image image;
    image.Create(kWidth, kHeight, 1);
    image.GetPalette()[1] = testing::Bgra(255, 255, 255);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            image.SetPixelIndex(x, y, (x >= kWidth / 2) != (y < 2) ? 1 : 0);
        }
    }
    return image;
}

struct DepthCase {
    const char* name;
    Image (*make)();
    bool grey;
    bool alpha;
    Tolerance atLeast;  // hard edges ring in every lossy format
};
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

const DepthCase kDepthCases[] = {
    {"rgb24", [] { return MakeSmoothRgb(kWidth, kHeight); }, false, false, {}},
    {"rgb24_alpha", [] { return MakeSmoothRgba(kWidth, kHeight); }, false, true, {}},
    {"grey8", [] { return MakeSmoothGrey(kWidth, kHeight); }, true, false, {}},
    {"palette8", ColourPalette8, false, false, {}},
    {"palette4_palette_alpha", Palette4WithPaletteAlpha, false, true, {}},
    {"bits1", BlackAndWhite, true, false, {4.0, 96}},
};

class ModernRoundTrip : public ::testing::TestWithParam<std::tuple<ModernFormat, DepthCase>> {};

TEST_P(ModernRoundTrip, DecodesWhatItEncodedWithinTheLossyTolerance) {
    const auto& [format, depth] = GetParam();
    const Image source = depth.make();
    Bytes encoded;
    ASSERT_TRUE(source.Encode(format.format, encoded)) << Describe(source.LastStatus());
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size())) << Describe(decoded.LastStatus());
    EXPECT_EQ(decoded.GetType(), static_cast<std::uint32_t>(format.format));
    const bool grey = format.keepsGrey && depth.grey;
    EXPECT_EQ(decoded.GetBpp(), grey ? 8 : 24);
    EXPECT_EQ(decoded.IsGrayRamp(), grey);
    EXPECT_EQ(decoded.HasAlpha(), depth.alpha);
    const Tolerance tolerance = {std::max(format.tolerance.meanError, depth.atLeast.meanError),
                                 std::max(format.tolerance.maxError, depth.atLeast.maxError)};
    EXPECT_TRUE(CloseTo(source, decoded, tolerance));
}

INSTANTIATE_TEST_SUITE_P(FormatsAndDepths, ModernRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kModernFormats),
                                            ::testing::ValuesIn(kDepthCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(ModernFormats, TinyAndOddSizesSurvive) {
    for (const ModernFormat& format : kModernFormats) {
        for (const auto& [width, height] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{7, 2}}) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            // One colour: at two rows, 4:2:0 chroma would blur any gradient away.
            const Image source = testing::MakeRgb(width, height, [](std::int32_t, std::int32_t) {
                return testing::Bgra(200, 90, 40);
            });
            Bytes encoded;
            ASSERT_TRUE(source.Encode(format.format, encoded)) << Describe(source.LastStatus());
            Image decoded;
            ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
            EXPECT_TRUE(CloseTo(source, decoded, {4.0, 12}));
        }
    }
}

TEST(ModernFormats, ProbedAfterTheFifteenOlderFormatsInCodeOrder) {
    std::vector<std::uint32_t> order;
    for (const Codec* codec : CodecsInRecognitionOrder()) {
        order.push_back(codec->Format());
    }
    // Bare DIBs, read as BMP, come last of all.
    const std::vector<std::uint32_t> expected = {1,  3,  5,  2,  4,  6,  7,  8,  9,  10,
                                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 1};
    EXPECT_EQ(order, expected);
}

TEST(ModernFormats, ContentDecidesNotTheExtension) {
    const fs::path folder = fs::temp_directory_path() / "pictavor_modern_detection";
    fs::create_directories(folder);
    const Image source = MakeSmoothRgb(kWidth, kHeight);
    for (const ModernFormat& format : kModernFormats) {
        for (const char* misleading : {"photo.png", "photo.jpg", "photo"}) {
            SCOPED_TRACE(std::string(format.name) + " as " + misleading);
            ASSERT_TRUE(source.Save(folder / misleading, format.format));
            Image loaded;
            ASSERT_TRUE(loaded.Load(folder / misleading)) << Describe(loaded.LastStatus());
            EXPECT_EQ(loaded.GetType(), static_cast<std::uint32_t>(format.format));
        }
    }
    fs::remove_all(folder);
}

TEST(ModernFormats, TruncatedFilesFailCleanly) {
    const Image source = MakeSmoothRgba(kWidth, kHeight);
    for (const ModernFormat& format : kModernFormats) {
        Bytes encoded;
        ASSERT_TRUE(source.Encode(format.format, encoded));
        for (const std::size_t length : {std::size_t{0}, std::size_t{12}, std::size_t{16},
                                         std::size_t{40}, encoded.size() / 2, encoded.size() - 1}) {
            SCOPED_TRACE(std::string(format.name) + " cut to " + std::to_string(length));
            Image image;
            EXPECT_FALSE(image.Decode(encoded.data(), length));
            EXPECT_FALSE(image.IsValid());
        }
    }
}

// A still WebP whose extended header declares a 20000 x 20000 canvas.
Bytes HugeWebpHeader() {
    Bytes file = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P',
                  'V', 'P', '8', 'X', 10, 0, 0, 0, 0,   0,   0,   0};
    for (int side = 0; side < 2; ++side) {
        const std::uint32_t minusOne = 20000 - 1;
        file.push_back(static_cast<std::uint8_t>(minusOne));
        file.push_back(static_cast<std::uint8_t>(minusOne >> 8));
        file.push_back(static_cast<std::uint8_t>(minusOne >> 16));
    }
    return file;
}

// A JPEG XL codestream whose size header declares 20000 x 20000 pixels,
// followed by default metadata.
Bytes HugeJxlHeader() {
    std::vector<bool> bits;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bits.push_back(((value >> i) & 1) != 0);
        }
    };
    put(0, 1);  // not a small size
    put(3, 2);  // height: the 30-bit form
    put(20000 - 1, 30);
    put(0, 3);  // no fixed aspect ratio: the width follows
    put(3, 2);
    put(20000 - 1, 30);
    put(1, 1);  // image metadata: all default
    Bytes file = {0xFF, 0x0A};
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 8 && i + j < bits.size(); ++j) {
            byte |= static_cast<std::uint8_t>(bits[i + j] ? 1u << j : 0u);
        }
        file.push_back(byte);
    }
    file.resize(file.size() + 64, 0);
    return file;
}

// Our own file with the size in its 'ispe' property raised to 40000 x 40000.
Bytes WithHugeSpatialExtent(ImageFormat format) {
    Bytes file;
    MakeSmoothRgb(kWidth, kHeight).Encode(format, file);
    for (std::size_t at = 0; at + 16 <= file.size(); ++at) {
        if (std::memcmp(file.data() + at, "ispe", 4) == 0) {
            const std::uint8_t huge[8] = {0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40};
            std::memcpy(file.data() + at + 8, huge, sizeof huge);
        }
    }
    return file;
}

TEST(ModernFormats, HugeDeclaredSizesAreRefused) {
    const std::pair<const char*, Bytes> files[] = {
        {"webp", HugeWebpHeader()},
        {"jxl", HugeJxlHeader()},
        {"avif", WithHugeSpatialExtent(kFormatAvif)},
        {"heif", WithHugeSpatialExtent(kFormatHeif)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        Image image;
        EXPECT_FALSE(image.Decode(file.data(), file.size()));
        EXPECT_FALSE(image.IsValid());
        EXPECT_TRUE(image.LastStatus() == ImageStatus::kTooLarge ||
                    image.LastStatus() == ImageStatus::kNotAnImage)
            << Describe(image.LastStatus());
    }
    // Where the header is simple enough to state, the reason is the size.
    for (const Bytes& file : {HugeWebpHeader(), HugeJxlHeader()}) {
        Image image;
        image.Decode(file.data(), file.size());
        EXPECT_EQ(image.LastStatus(), ImageStatus::kTooLarge);
    }
}

TEST(ModernFormats, WebpRefusesSidesAboveItsLimit) {
    Image wide;
    ASSERT_TRUE(wide.Create(16384, 1, 24));
    Bytes out;
    EXPECT_FALSE(wide.Encode(kFormatWebp, out));
    EXPECT_EQ(wide.LastStatus(), ImageStatus::kRefused);
    Image widest;
    ASSERT_TRUE(widest.Create(16383, 1, 24));
    EXPECT_TRUE(widest.Encode(kFormatWebp, out)) << Describe(widest.LastStatus());
}

}  // namespace
}  // namespace pictavor
