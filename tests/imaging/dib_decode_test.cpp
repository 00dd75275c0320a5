// Bitmaps whose header run and pixel bits are kept apart, as metafile records
// keep them: the shared decoder and the metafile's ARGB32 view of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imaging/codecs/dib_reader.h"
#include "imaging/image.h"
#include "imaging/metafile/metafile_dib.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of `v`, low byte first, and drops anything above them: 0x1234 becomes 34
// 12. The tests need this order because every multi-byte header field and mask is little-endian.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so the four bytes are little-endian as a whole: 40 becomes 28 00 00 00.
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 40-byte info header followed by `extra` (masks or colour table).
Bytes InfoHeader(std::int32_t width, std::int32_t height, std::uint32_t bpp,
                 std::uint32_t compression, std::uint32_t coloursUsed,
                 std::initializer_list<std::uint8_t> extra = {}) {
    Bytes out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits, -2 being written as 0xFFFFFFFE. That sign
    // is the header's only mark of top-down rows.
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, bpp);
    Put32(out, compression);
    // The image size stays 0 even for the run-length test, so decoding has to rely on the length
    // of the bits passed in. The next two zeros are the resolution.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, coloursUsed);
    Put32(out, 0);
    out.insert(out.end(), extra);
    return out;
}

metafile::ByteView View(const Bytes& bytes) {
    return metafile::ByteView(bytes);
}

TEST(DibDecodeTest, SplitPalettedBitmapKeepsIndicesPaletteAndRowOrder) {
    // Top-down 8-bit, two declared colours; the bits live elsewhere.
    const Bytes info = InfoHeader(3, -2, 8, 0, 2, {1, 2, 3, 0, 4, 5, 6, 0});
    // Rows are padded to four bytes: 1 0 1 plus a pad byte, then 0 1 0 plus a pad byte.
    const Bytes bits = {1, 0, 1, 0, 0, 1, 0, 0};
    Image image;
    ASSERT_EQ(DecodeDibImage(info, bits, DibOptions{}, image), ImageStatus::kOk);
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);  // first stored row is the top one
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 1), 1);
    EXPECT_EQ(image.GetPixelIndex(2, 1), 0);
    // Entries keep the file's order of blue, green, red, reserved.
    EXPECT_EQ(image.GetPalette()[1], (PaletteEntry{4, 5, 6, 0}));

    DibLayout layout;
    ASSERT_TRUE(ReadDibLayout(info, layout));
    EXPECT_TRUE(layout.topDown);
    EXPECT_EQ(layout.colourTableOffset, 40u);
    EXPECT_EQ(layout.colourEntries, 2u);
    EXPECT_EQ(layout.colourEntryBytes, 4u);
}

TEST(DibDecodeTest, StoredAlphaIsKeptOnlyOnRequest) {
    // Three little-endian masks: red 0x00FF0000, green 0x0000FF00, blue 0x000000FF. They leave the
    // top byte of each pixel unclaimed, which is where the alpha values below sit.
    const std::uint8_t kBitFieldMasks[] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    struct Case {
        bool bitFields;
        bool keepStoredAlpha;
        std::uint8_t alpha0, alpha1;
        bool expectPlane;
    };
    // Without bit fields, a fourth byte that varies gives an alpha plane even unasked, while one
    // that is 255 throughout gives a plane only on request. With bit fields and no alpha mask,
    // even varying values need the request.
    for (const Case& c : {Case{false, false, 255, 255, false}, Case{false, true, 255, 255, true},
                          Case{false, false, 0x80, 0, true}, Case{true, false, 0x80, 0, false},
                          Case{true, true, 0x80, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.bitFields << c.keepStoredAlpha << int(c.alpha0));
        Bytes info = InfoHeader(2, 1, 32, c.bitFields ? 3 : 0, 0);
        if (c.bitFields) {
            info.insert(info.end(), std::begin(kBitFieldMasks), std::end(kBitFieldMasks));
        }
        const Bytes bits = {10, 20, 30, c.alpha0, 40, 50, 60, c.alpha1};
        DibOptions options;
        options.keepStoredAlpha = c.keepStoredAlpha;
        Image image;
        ASSERT_EQ(DecodeDibImage(info, bits, options, image), ImageStatus::kOk);
        EXPECT_EQ(image.GetPixelColor(1, 0).red, 60);
        // This must stop the test on a mismatch, because the rows read next exist only when there
        // is a plane.
        ASSERT_EQ(image.HasAlpha(), c.expectPlane);
        if (c.expectPlane) {
            EXPECT_EQ(image.GetAlphaRow(0)[0], c.alpha0);
            EXPECT_EQ(image.GetAlphaRow(0)[1], c.alpha1);
        }
    }
}

// Bit fields in an unusual order: red in the high byte, alpha (by mask, or
// as the byte the colour masks leave free) in the low one.
TEST(DibDecodeTest, BitFieldsWithAlphaInTheLowByte) {
    for (const bool alphaMask : {false, true}) {
        SCOPED_TRACE(alphaMask ? "alpha mask given" : "alpha in the free byte");
        // Compression 3 is followed by three colour masks, compression 6 by a fourth one for
        // alpha.
        Bytes info = InfoHeader(2, 1, 32, alphaMask ? 6 : 3, 0);
        for (const std::uint32_t mask : {0xFF000000u, 0x00FF0000u, 0x0000FF00u}) {
            Put32(info, mask);
        }
        if (alphaMask) {
            Put32(info, 0x000000FFu);
        }
        const Bytes bits = {0x80, 30, 20, 10, 0x00, 60, 50, 40};  // A, B, G, R
        DibOptions options;
        options.keepStoredAlpha = true;
        Image image;
        ASSERT_EQ(DecodeDibImage(info, bits, options, image), ImageStatus::kOk);
        // The first pixel reads as the little-endian word 0x0A141E80, so red is 10, green 20, blue
        // 30 and alpha 0x80. PaletteEntry lists blue first.
        EXPECT_EQ(image.GetPixelColor(0, 0), (PaletteEntry{30, 20, 10, 0x80}));
        EXPECT_EQ(image.GetPixelColor(1, 0), (PaletteEntry{60, 50, 40, 0x00}));
    }
}

TEST(DibDecodeTest, MetafilePixelsArePremultipliedWithKeepAlphaAndOpaqueOtherwise) {
    const Bytes info = InfoHeader(1, 1, 32, 0, 0);
    const Bytes bits = {0x10, 0x90, 0x20, 0x80};  // green above alpha gets capped
    metafile::DibPixels pixels;
    ASSERT_TRUE(metafile::DecodeDib(View(info), View(bits), false, 100, pixels, true));
    // The stored colours count as already premultiplied: red stays 0x20 instead of being halved,
    // and only green, 0x90, is cut to the alpha of 0x80.
    EXPECT_EQ(pixels.argb.at(0), 0x80208010u);
    ASSERT_TRUE(metafile::DecodeDib(View(info), View(bits), false, 100, pixels, false));
    // Without keepAlpha the fourth byte is ignored, so green is not capped either.
    EXPECT_EQ(pixels.argb.at(0), 0xFF209010u);
}

TEST(DibDecodeTest, MetafileColourTableOrPaletteIndicesAsGreyLevels) {
    // Three indices and a pad byte. Index 2 lies outside the two declared colours and must come
    // out as 0, fully transparent, in both decodes below.
    const Bytes bits = {1, 0, 2, 0};
    metafile::DibPixels pixels;
    // Indices into a logical palette: 16-bit entries, drawn as grey levels.
    const Bytes indexed = InfoHeader(3, 1, 8, 0, 2, {5, 0, 0x34, 0x12});
    ASSERT_TRUE(metafile::DecodeDib(View(indexed), View(bits), true, 100, pixels));
    // The table holds 0x0005 and 0x1234; only the low byte becomes the grey level, so index 1
    // gives 0x34.
    EXPECT_EQ(pixels.argb, (std::vector<std::uint32_t>{0xFF343434u, 0xFF050505u, 0u}));
    const Bytes coloured = InfoHeader(3, 1, 8, 0, 2, {1, 2, 3, 0, 4, 5, 6, 0});
    ASSERT_TRUE(metafile::DecodeDib(View(coloured), View(bits), false, 100, pixels));
    EXPECT_EQ(pixels.argb, (std::vector<std::uint32_t>{0xFF060504u, 0xFF030201u, 0u}));
}

TEST(DibDecodeTest, MetafileRowOrderFollowsTheHeight) {
    const Bytes bits = {1, 1, 1, 0, 2, 2, 2, 0};  // two 24-bit rows of one pixel
    for (const std::int32_t height : {2, -2}) {
        const Bytes info = InfoHeader(1, height, 24, 0, 0);
        metafile::DibPixels pixels;
        ASSERT_TRUE(metafile::DecodeDib(View(info), View(bits), false, 100, pixels));
        EXPECT_EQ(pixels.bottomUp, height > 0);
        // The output starts with the top row whatever the storage order. With height 2 the first
        // stored row is the bottom one, so the top pixel comes from the second row, 2.
        EXPECT_EQ(pixels.argb.at(0), height > 0 ? 0xFF020202u : 0xFF010101u);
    }
}

TEST(DibDecodeTest, MetafileRunLengthAndLimits) {
    const Bytes info = InfoHeader(4, 2, 8, 1, 3, {0, 0, 0, 0, 1, 1, 1, 0, 2, 2, 2, 0});
    // Bottom row: two pixels of 1; top row: one pixel of 2; the rest stays 0.
    const Bytes runs = {2, 1, 0, 0, 1, 2, 0, 1};
    metafile::DibPixels pixels;
    ASSERT_TRUE(metafile::DecodeDib(View(info), View(runs), false, 100, pixels));
    EXPECT_EQ(pixels.argb,
              (std::vector<std::uint32_t>{0xFF020202u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                          0xFF010101u, 0xFF010101u, 0xFF000000u, 0xFF000000u}));
    // The picture has 4 x 2 = 8 pixels, one more than the limit of 7 given here.
    EXPECT_FALSE(metafile::DecodeDib(View(info), View(runs), false, 7, pixels));
    // A few bytes of runs may not claim millions of pixels.
    const Bytes huge = InfoHeader(4000, 4000, 8, 1, 0);
    EXPECT_FALSE(metafile::DecodeDib(View(huge), View(runs), false, kMaxImagePixels, pixels));
}

TEST(DibDecodeTest, PackedCoreBitmapFindsItsBitsBehindTheTable) {
    Bytes packed;
    // A 12-byte core header has 16-bit fields: width 8, height 1, one plane, one bit per pixel.
    // Two 3-byte colours follow, so the pixel bits start at 12 + 6 = 18.
    Put32(packed, 12);
    Put16(packed, 8);
    Put16(packed, 1);
    Put16(packed, 1);
    Put16(packed, 1);
    packed.insert(packed.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});  // black, white (3-byte entries)
    // 0xA0 is 10100000 in binary, and the highest bit is the leftmost pixel: white, black, white,
    // then black. Three bytes pad the row to four.
    packed.insert(packed.end(), {0xA0, 0, 0, 0});
    metafile::DibPixels pixels;
    ASSERT_TRUE(metafile::DecodePackedDib(View(packed), false, 100, pixels));
    ASSERT_EQ(pixels.argb.size(), 8u);
    EXPECT_EQ(pixels.argb[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels.argb[1], 0xFF000000u);
    EXPECT_EQ(pixels.argb[2], 0xFFFFFFFFu);
    EXPECT_EQ(pixels.argb[3], 0xFF000000u);
}

}  // namespace
}  // namespace pictavor
