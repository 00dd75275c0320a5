/*
 * Tests reading, recognising and writing bitmaps. Most decoding tests describe a file by its
 * header fields, palette and pixel bytes, turn it into bytes and compare the decoded picture with
 * values worked out by hand. Damaged files start from one valid file with a single thing changed,
 * and each must be refused with a given status. Round trips go the other way, from a picture
 * through the encoder and back. Expected pixels are listed from the top row down, although bitmap
 * files usually store the bottom row first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"
#include "imaging/test_images.h"

namespace pictavor {
namespace {

using testing::AlphaValues;
using testing::Bgra;
using testing::Colours;
using testing::Indices;
using testing::MakeIndexed;
using testing::MakeRgb;

// Writes the low 16 bits, low byte first, and drops anything above them.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Builds a bitmap file byte by byte, the way other programs write them.
struct BmpFile {
    // The size also selects the layout in Bytes(): 12 is the old core header, 40 puts masks after
    // the header, and larger sizes put them inside it.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    // A negative height marks rows stored from the top down.
    std::int32_t height = 1;
    std::uint16_t bpp = 24;
    // The tests use 0 for plain pixels, 1 for 8-bit run lengths, 2 for 4-bit run lengths and 3 for
    // channel masks.
    std::uint32_t compression = 0;
    // Written as given and not derived from the palette, so a test can let the two differ.
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;  // after a 40-byte header, else inside the header
    std::vector<PaletteEntry> palette;
    // Raw bytes as they go into the file: the caller supplies the row padding to four bytes, or
    // the run-length commands.
    std::vector<std::uint8_t> pixels;

    // Builds the info part first, because the file header must state where the pixels begin, and
    // that depends on the header, masks and palette together.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> info;
        Put32(info, headerSize);
        // The core header has 16-bit dimensions and no fields for compression or colour count, so
        // those members are ignored here.
        if (headerSize == 12) {
            Put16(info, static_cast<std::uint32_t>(width));
            Put16(info, static_cast<std::uint32_t>(height));
            Put16(info, 1);
            Put16(info, bpp);
        } else {
            Put32(info, static_cast<std::uint32_t>(width));
            Put32(info, static_cast<std::uint32_t>(height));
            Put16(info, 1);
            Put16(info, bpp);
            Put32(info, compression);
            Put32(info, static_cast<std::uint32_t>(pixels.size()));
            Put32(info, 2835);
            Put32(info, 2835);
            Put32(info, coloursUsed);
            Put32(info, 0);
            if (headerSize > 40) {
                for (const std::uint32_t mask : masks) {
                    Put32(info, mask);
                }
            }
            // Fills the rest of a longer header with zeros. With four masks, 40 + 16 = 56 bytes
            // are written and a 124-byte header gets 68 more.
            info.resize(headerSize, 0);
        }
        if (headerSize == 40) {
            for (const std::uint32_t mask : masks) {
                Put32(info, mask);
            }
        }
        // Colours are stored blue, green, red. The core header has three bytes per colour, the
        // others add a fourth.
        for (const PaletteEntry& e : palette) {
            info.insert(info.end(), {e.blue, e.green, e.red});
            if (headerSize != 12) {
                info.push_back(0);
            }
        }
        std::vector<std::uint8_t> file = {'B', 'M'};
        // The file header takes 14 bytes, so without masks or palette a 40-byte header puts the
        // pixels at 54.
        const auto offset = static_cast<std::uint32_t>(14 + info.size());
        Put32(file, offset + static_cast<std::uint32_t>(pixels.size()));
        Put32(file, 0);
        Put32(file, offset);
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

// Names no format, unlike the last test in this file, which asks for BMP.
bool DecodeBytes(const std::vector<std::uint8_t>& bytes, Image& image) {
    return image.Decode(bytes.data(), bytes.size());
}

// Entry i is the grey 10 * i, so a colour shows which index it came from. Values would wrap beyond
// 26 entries.
std::vector<PaletteEntry> Greys(int count) {
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint8_t>(10 * i);
        palette.push_back(Bgra(v, v, v));
    }
    return palette;
}

// The bottom row gets 5, 5, 7, 8, and the 9 falls outside the width of 4. End of line moves to
// column 0 of the middle row, and the delta goes on to column 1 of the top row, where the 6 lands.
// Pixels that no command reaches keep index 0.
TEST(BmpDecode, RunLength8WithAbsoluteDeltaAndClipping) {
    BmpFile f;
    f.width = 4;
    f.height = 3;
    f.bpp = 8;
    f.compression = 1;
    f.coloursUsed = 10;
    f.palette = Greys(10);
    f.pixels = {2, 5,              // run of two 5s
                0, 3, 7, 8, 9, 0,  // three literal pixels (the last one clipped), padded
                0, 0,              // end of line
                0, 2, 1, 1,        // move right 1, up 1
                1, 6,              // one 6
                0, 1};             // end of bitmap
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(image.GetType(), kFormatBmp);
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{0, 6, 0, 0,  //
                                                         0, 0, 0, 0,  //
                                                         5, 5, 7, 8}));
    EXPECT_EQ(image.GetPalette()[9], Bgra(90, 90, 90));
}

// A run alternates the two nibbles of its byte: 3 and 0x12 give 1, 2, 1. The literal count is in
// pixels too, so 3 takes 3, 4, 5 from two bytes and leaves the last nibble unused. The fourth
// column of both rows stays 0.
TEST(BmpDecode, RunLength4AlternatesNibbles) {
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bpp = 4;
    f.compression = 2;
    f.palette = Greys(16);
    f.pixels = {3, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1};
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{3, 4, 5, 0, 1, 2, 1, 0}));
}

// The first run fills the bottom row with 2s. The lone count that follows has no value byte, so
// the top row stays 0, and decoding still succeeds.
TEST(BmpDecode, RunLengthWithoutEndMarkKeepsWhatItHas) {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bpp = 8;
    f.compression = 1;
    f.palette = Greys(4);
    f.pixels = {3, 2, 0, 0, 1};  // the second row breaks off mid-command
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{0, 0, 0, 2, 2, 2}));
}

struct MaskedCase {
    const char* name;
    BmpFile file;
    std::vector<PaletteEntry> colours;  // top row first
    std::vector<std::uint8_t> alpha;    // empty: no alpha plane
};
// Lets the test framework print the case's name in a failure instead of the object's raw bytes.
void PrintTo(const MaskedCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpMasked : public ::testing::TestWithParam<MaskedCase> {};

TEST_P(BmpMasked, BecomesTrueColour) {
    const MaskedCase& c = GetParam();
    Image image;
    ASSERT_TRUE(DecodeBytes(c.file.Bytes(), image));
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(Colours(image), c.colours);
    // Fatal, because the alpha values can only be compared when both sides have a plane.
    ASSERT_EQ(image.HasAlpha(), !c.alpha.empty());
    if (image.HasAlpha()) {
        EXPECT_EQ(AlphaValues(image), c.alpha);
    }
}

// Makes a file of two pixels in one row. That is four bytes at 16 bits and eight at 32, so the
// cases need no row padding.
BmpFile Masked(std::uint32_t headerSize, std::uint16_t bpp, std::uint32_t compression,
               std::vector<std::uint32_t> masks, std::vector<std::uint8_t> pixels) {
    BmpFile f;
    f.headerSize = headerSize;
    f.width = 2;
    f.height = 1;
    f.bpp = bpp;
    f.compression = compression;
    f.masks = std::move(masks);
    f.pixels = std::move(pixels);
    return f;
}

// Pixel bytes are little-endian, while Bgra takes red first. In V5Argb1555Widened the bytes F8 8C
// are 0x8CF8: alpha 1, red 3, green 7, blue 24. Five bits v widen to v * 8 + v / 4, rounded down,
// which gives 24, 57 and 198. The names become part of the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpMasked,
    ::testing::Values(
        // 5-6-5: 0xF800 is full red; 0x8410 has 16/31, 32/63, 16/31.
        MaskedCase{"Rgb565",
                   Masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0x10, 0x84}),
                   {Bgra(255, 0, 0), Bgra(132, 130, 132)},
                   {}},
        // Narrow fields widen by repeating their bits, as other readers do:
        // 5-bit 3 is 24, 6-bit 11 is 44 and 48 is 195.
        MaskedCase{"Rgb565Widened",
                   Masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x60, 0xF9, 0x03, 0x06}),
                   {Bgra(255, 44, 0), Bgra(0, 195, 24)},
                   {}},
        // 1-5-5-5 with the alpha bit in the header's alpha mask.
        MaskedCase{"V5Argb1555Widened",
                   Masked(124, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xF8, 0x8C, 0x1F, 0x70}),
                   {Bgra(24, 57, 198), Bgra(231, 0, 255)},
                   {255, 0}},
        // Plain 16 bits are 5-5-5.
        MaskedCase{"Rgb555",
                   Masked(40, 16, 0, {}, {0xE0, 0x03, 0x1F, 0x00}),
                   {Bgra(0, 255, 0), Bgra(0, 0, 255)},
                   {}},
        MaskedCase{"V5AlphaMask",
                   Masked(124, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                          {1, 2, 3, 10, 4, 5, 6, 200}),
                   {Bgra(3, 2, 1), Bgra(6, 5, 4)},
                   {10, 200}},
        // Alpha bytes all 255 say nothing: no plane.
        MaskedCase{"V4OpaqueAlpha",
                   Masked(108, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                          {1, 2, 3, 255, 4, 5, 6, 255}),
                   {Bgra(3, 2, 1), Bgra(6, 5, 4)},
                   {}},
        // Plain 32 bits: a fourth byte left at 0 is padding, a varying one is alpha.
        MaskedCase{"Plain32ZeroFourthByte",
                   Masked(40, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
                   {Bgra(3, 2, 1), Bgra(6, 5, 4)},
                   {}},
        MaskedCase{"Plain32AlphaFourthByte",
                   Masked(40, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 77}),
                   {Bgra(3, 2, 1), Bgra(6, 5, 4)},
                   {0, 77}},
        // Masks in a 40-byte header's tail, in a different channel order.
        MaskedCase{
            "Bgr32Masks",
            Masked(40, 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, {1, 2, 3, 0, 4, 5, 6, 0}),
            {Bgra(1, 2, 3), Bgra(4, 5, 6)},
            {}},
        // Every channel in another byte: red at the top, alpha in the low byte.
        MaskedCase{"V5AlphaInLowByte",
                   Masked(124, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
                          {10, 3, 2, 1, 200, 6, 5, 4}),
                   {Bgra(1, 2, 3), Bgra(4, 5, 6)},
                   {10, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// A height of -2 comes back as 2. The first row in the file is the top one here, so the expected
// colours follow file order. Each row has six bytes of pixels and two of padding.
TEST(BmpDecode, TopDownRowsAreReversed) {
    BmpFile f;
    f.width = 2;
    f.height = -2;
    f.pixels = {1, 2, 3, 4,  5,  6,  0, 0,  // top row (file order first)
                7, 8, 9, 10, 11, 12, 0, 0};
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(Colours(image), (std::vector<PaletteEntry>{Bgra(3, 2, 1), Bgra(6, 5, 4),
                                                         Bgra(9, 8, 7), Bgra(12, 11, 10)}));
}

// The leading bits 1, 0, 1 choose the second, first and second colour. Skipping four bytes per
// colour instead of three would misread the second entry.
TEST(BmpDecode, Os2CoreHeaderWithThreeByteColours) {
    BmpFile f;
    f.headerSize = 12;
    f.width = 3;
    f.height = 1;
    f.bpp = 1;
    f.palette = {Bgra(10, 20, 30), Bgra(40, 50, 60)};
    f.pixels = {0b10100000, 0, 0, 0};
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(Colours(image),
              (std::vector<PaletteEntry>{Bgra(40, 50, 60), Bgra(10, 20, 30), Bgra(40, 50, 60)}));
}

// Two colours are stored, yet the palette must have 256 entries, so that index 200 refers to an
// existing one and shows black.
TEST(BmpDecode, ShortPaletteLeavesTheRestBlack) {
    BmpFile f;
    f.width = 3;
    f.height = 1;
    f.bpp = 8;
    f.coloursUsed = 2;
    f.palette = {Bgra(10, 20, 30), Bgra(40, 50, 60)};
    f.pixels = {1, 0, 200, 0};
    Image image;
    ASSERT_TRUE(DecodeBytes(f.Bytes(), image));
    EXPECT_EQ(image.GetPaletteSize(), 256u);
    EXPECT_FALSE(image.AlphaPaletteIsValid());
    EXPECT_EQ(Colours(image),
              (std::vector<PaletteEntry>{Bgra(40, 50, 60), Bgra(10, 20, 30), Bgra(0, 0, 0)}));
}

// A valid 3 x 2 24-bit file, then damaged in one way per case.
struct CorruptCase {
    const char* name;
    // A plain function pointer, so the lambdas in the case list cannot capture anything.
    void (*damage)(std::vector<std::uint8_t>&);
    ImageStatus status;
};
void PrintTo(const CorruptCase& c, std::ostream* os) {
    *os << c.name;
}

// A row of three pixels takes 9 bytes, padded to 12, so two rows make 24 and the file has 54 + 24
// = 78. The damage below relies on these positions: pixel offset at 10, header size at 14, width
// at 18, height at 22, depth at 28 and compression at 30.
std::vector<std::uint8_t> ValidFile() {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.pixels.assign(24, 7);
    return f.Bytes();
}

// Overwrites four bytes in place, low one first; the vector must already reach at + 3.
void SetU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

class BmpCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// A refused file must also leave the image invalid, not half filled, and give the reason as its
// status.
TEST_P(BmpCorrupt, FailsCleanly) {
    std::vector<std::uint8_t> bytes = ValidFile();
    GetParam().damage(bytes);
    Image image;
    EXPECT_FALSE(DecodeBytes(bytes, image));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.LastStatus(), GetParam().status);
}

// Cutting four bytes removes the last row's three padding bytes and one byte of its last pixel.
// The width 0xFFFFFFFD is -3, and the height 0x80000000 has no positive counterpart in 32 bits.
// Huge would need 20000 * 20000 * 3 bytes, 1.2 billion, and must report the size although its rows
// are missing too. HugeRowsMissing needs only 60000 bytes, so there the missing data is the
// reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpCorrupt,
    ::testing::Values(
        CorruptCase{"Empty", [](auto& b) { b.clear(); }, ImageStatus::kNotAnImage},
        CorruptCase{"SignatureOnly", [](auto& b) { b.resize(2); }, ImageStatus::kNotAnImage},
        CorruptCase{"HeaderCut", [](auto& b) { b.resize(30); }, ImageStatus::kNotAnImage},
        CorruptCase{"NoPixels", [](auto& b) { b.resize(54); }, ImageStatus::kNotAnImage},
        // The last row may lack its padding, not a pixel.
        CorruptCase{"LastPixelCut", [](auto& b) { b.resize(b.size() - 4); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"ZeroWidth", [](auto& b) { SetU32(b, 18, 0); }, ImageStatus::kNotAnImage},
        CorruptCase{"NegativeWidth", [](auto& b) { SetU32(b, 18, 0xFFFFFFFD); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"ZeroHeight", [](auto& b) { SetU32(b, 22, 0); }, ImageStatus::kNotAnImage},
        CorruptCase{"MostNegativeHeight", [](auto& b) { SetU32(b, 22, 0x80000000); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"TwoBitDepth", [](auto& b) { b[28] = 2; }, ImageStatus::kNotAnImage},
        CorruptCase{"EmbeddedJpeg", [](auto& b) { SetU32(b, 30, 4); }, ImageStatus::kNotAnImage},
        CorruptCase{"RunLengthAt24Bits", [](auto& b) { SetU32(b, 30, 1); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"OddHeaderSize", [](auto& b) { SetU32(b, 14, 41); }, ImageStatus::kNotAnImage},
        CorruptCase{"OffsetPastEnd", [](auto& b) { SetU32(b, 10, 5000); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"OffsetIntoHeader", [](auto& b) { SetU32(b, 10, 20); },
                    ImageStatus::kNotAnImage},
        CorruptCase{"Huge", [](auto& b) { SetU32(b, 18, 20000), SetU32(b, 22, 20000); },
                    ImageStatus::kTooLarge},
        CorruptCase{"HugeRowsMissing", [](auto& b) { SetU32(b, 18, 10000); },
                    ImageStatus::kNotAnImage}),
    [](const auto& info) { return std::string(info.param.name); });

// The data is a complete stream with just the end mark, which leaves the negative height as the
// reason to refuse it.
TEST(BmpDecode, RunLengthTopDownIsRefused) {
    BmpFile f;
    f.width = 2;
    f.height = -2;
    f.bpp = 8;
    f.compression = 1;
    f.palette = Greys(2);
    f.pixels = {0, 1};
    Image image;
    EXPECT_FALSE(DecodeBytes(f.Bytes(), image));
}

// Each change is made to a fresh valid file, so each refusal has one cause: the signature, a
// header size of 1000 or a depth of 3.
TEST(BmpProbe, NeedsSignatureAndPlausibleHeader) {
    const Codec* bmp = CodecForFormat(kFormatBmp);
    ASSERT_NE(bmp, nullptr);
    std::vector<std::uint8_t> bytes = ValidFile();
    EXPECT_TRUE(bmp->Probe(bytes));
    bytes[1] = 'A';
    EXPECT_FALSE(bmp->Probe(bytes));
    bytes = ValidFile();
    SetU32(bytes, 14, 1000);
    EXPECT_FALSE(bmp->Probe(bytes));
    bytes = ValidFile();
    bytes[28] = 3;
    EXPECT_FALSE(bmp->Probe(bytes));
}

// Round trips at every depth the encoder writes, odd widths included.
class BmpRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(BmpRoundTrip, KeepsPixelsPaletteAndAlpha) {
    // The parameter is the depth in the file. 32 stands for a 24-bit picture with an alpha plane,
    // which the image keeps apart from its colours.
    const int bpp = GetParam() == 32 ? 24 : GetParam();
    const bool withAlpha = GetParam() == 32;
    // The widths are chosen so that rows end inside a byte or need padding: 13 pixels take two
    // bytes at 1 bit, and 5 pixels take three at 4 bits, each padded to four.
    const std::int32_t width = bpp == 1 ? 13 : 5;
    const std::int32_t height = 3;
    Image image;
    if (bpp == 24) {
        image = MakeRgb(width, height, [](std::int32_t x, std::int32_t y) {
            // Colours differ from pixel to pixel, so swapped rows, columns or channels show up.
            return Bgra(static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(70 * y),
                        static_cast<std::uint8_t>(x + y));
        });
    } else {
        std::vector<PaletteEntry> palette;
        // A full palette for the depth. Green wraps at 8 bits, but red alone keeps the entries
        // distinct.
        for (int i = 0; i < (1 << bpp); ++i) {
            palette.push_back(Bgra(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i),
                                   static_cast<std::uint8_t>(255 - i)));
        }
        std::vector<std::uint8_t> indices;
        for (int i = 0; i < width * height; ++i) {
            // Steps of 7 spread the indices over the palette, so neighbouring pixels differ at
            // each depth.
            indices.push_back(static_cast<std::uint8_t>((i * 7) % (1 << bpp)));
        }
        image = MakeIndexed(bpp, width, height, palette, indices);
    }
    if (withAlpha) {
        image.AlphaCreate();
        // Only the middle row is set, to 0, 50, 100, 150, 200. The values have to vary, since a
        // plane that says nothing may be left out on reading, as the masked cases show.
        for (std::int32_t x = 0; x < width; ++x) {
            image.GetAlphaRow(1)[x] = static_cast<std::uint8_t>(50 * x);
        }
    }
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(image.Encode(kFormatBmp, encoded));
    // Fatal, so that the header bytes read below are sure to exist.
    ASSERT_GE(encoded.size(), 30u);
    EXPECT_EQ(encoded[28], GetParam());  // bits per pixel in the file
    // The file header states the whole size from byte 2 on; three of its four bytes are enough for
    // files this small.
    EXPECT_EQ(encoded[2] | (encoded[3] << 8) | (encoded[4] << 16), encoded.size());

    Image decoded;
    ASSERT_TRUE(DecodeBytes(encoded, decoded));
    EXPECT_EQ(decoded.GetBpp(), bpp);
    EXPECT_EQ(decoded.GetWidth(), width);
    EXPECT_EQ(Colours(decoded), Colours(image));
    // Equal colours could also come from a reordered palette, so the indices are compared as well.
    if (bpp != 24) {
        EXPECT_EQ(Indices(decoded), Indices(image));
    }
    ASSERT_EQ(decoded.HasAlpha(), withAlpha);
    if (withAlpha) {
        EXPECT_EQ(AlphaValues(decoded), AlphaValues(image));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::Values(1, 4, 8, 24, 32),
                         [](const auto& info) { return "Bpp" + std::to_string(info.param); });

// A fuzz finding: a 52-byte header asking for four masks holds only three;
// the fourth lay past the end of the file.
TEST(BmpCodecHostile, AHeaderShorterThanItsMasksIsRefused) {
    // The three masks fill 40 + 3 * 4 = 52 bytes, the whole header; a fourth would need 56.
    const std::vector<std::uint8_t> file = {
        0x42, 0x4d, 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x34, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x24,
        0x20, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xc4, 0x3b, 0x00,
        0x00, 0x55, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0xf0, 0x00, 0x02, 0xff, 0xff,
        0xf7, 0xff, 0xff, 0x0d, 0x00, 0x30, 0x25, 0xc4, 0x0e, 0x00, 0xff};
    Image image;
    EXPECT_FALSE(image.Decode(file.data(), file.size(), kFormatBmp));
}

}  // namespace
}  // namespace pictavor
