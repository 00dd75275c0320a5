// WebP, AVIF, HEIF and JPEG XL through our own encoders and decoders:
// detection by content, damaged and hostile files (their round trips of
// every depth are in round_trip_test.cpp).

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
#include "modern_formats.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::CloseTo;
using testing::kHeight;
using testing::kModernFormats;
using testing::kWidth;
using testing::MakeSmoothGrey;
using testing::MakeSmoothRgb;
using testing::MakeSmoothRgba;
using testing::ModernFormat;
using testing::Tolerance;
using Bytes = std::vector<std::uint8_t>;

// Takes small generated pictures through Image's encoders and back, then compares pixels, reported
// type or status. Most tests loop over kModernFormats, with SCOPED_TRACE naming the failing format
// and case. The refusal tests get their input in three ways: passing Decode a shortened length,
// building WebP and JPEG XL headers by hand, or overwriting the size in an AVIF or HEIF file
// encoded here. A refused Decode must return false and also leave the Image invalid.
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
            // Used in place of format.tolerance, which is set for smooth pictures. With as few as
            // one pixel, each sample weighs heavily on the mean, so the mean may stray further
            // (4.0) while a single sample may stray less (12).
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
    // Comparing the whole list catches a codec that is added, dropped or moved. It has 20 entries
    // for 19 formats because code 1 is probed twice.
    EXPECT_EQ(order, expected);
}

TEST(ModernFormats, ContentDecidesNotTheExtension) {
    const fs::path folder = fs::temp_directory_path() / "pictavor_modern_detection";
    fs::create_directories(folder);
    const Image source = MakeSmoothRgb(kWidth, kHeight);
    for (const ModernFormat& format : kModernFormats) {
        for (const char* misleading : {"photo.png", "photo.jpg", "photo"}) {
            SCOPED_TRACE(std::string(format.name) + " as " + misleading);
            // The format is passed explicitly, so the name cannot steer the encoder; only the
            // loader could be misled by it.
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
        // For WebP, 12 bytes end right after the RIFF header and 16 after the first chunk's name,
        // so the signature is present but no picture. The last length drops a single byte. The
        // fixed lengths rely on every encoded file being longer than 40 bytes, since Decode gets
        // the full buffer's pointer with only the length reduced.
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
    // The RIFF size 22 counts what follows it: 4 for 'WEBP', 8 for the chunk header and 10 for the
    // payload. The zero flags declare neither alpha nor animation.
    Bytes file = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P',
                  'V', 'P', '8', 'X', 10, 0, 0, 0, 0,   0,   0,   0};
    for (int side = 0; side < 2; ++side) {
        // VP8X stores each side less one in 24 bits, low byte first: 19999 is 0x4E1F, written 1F
        // 4E 00.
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
    // JPEG XL packs fields from the lowest bit up, so values are collected low bit first.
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
    // The 69 bits fill nine bytes, the last padded with zeros. The first byte holds 0, then 1 1,
    // then the five low bits of 19999, all ones, which gives 0xFE.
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
    // The bound leaves room for the type, four bytes of version and flags, and two 4-byte sides.
    // The scan does not stop at the first match, so every 'ispe' is raised.
    for (std::size_t at = 0; at + 16 <= file.size(); ++at) {
        if (std::memcmp(file.data() + at, "ispe", 4) == 0) {
            const std::uint8_t huge[8] = {0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40};
            // Overwriting in place keeps the file's length, so box sizes and offsets still hold.
            // 0x9C40 is 40000, high byte first.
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
    // 16383 is the largest side that fits WebP's 14 bits. Create accepts 16384, so the refusal
    // comes from encoding.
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
