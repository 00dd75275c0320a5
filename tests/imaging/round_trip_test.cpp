// Round trips of every format we write through our own encoder and decoder,
// as one table: what comes back, found by content, at the depth the format
// keeps, with the pixels and the alpha the case states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"
#include "imaging/lossy_compare.h"
#include "modern_formats.h"
#include "test_images.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::AlphaRule;
using testing::CloseTo;
using testing::kHeight;
using testing::kModernFormats;
using testing::kWidth;
using testing::MakePicture;
using testing::MakeSmoothGrey;
using testing::MakeSmoothRgb;
using testing::MakeSmoothRgba;
using testing::ModernFormat;
using testing::Picture;
using testing::PixelsMatch;
using testing::Tolerance;
using testing::Transparency;

// One row of the table below. The rows fill the fields by position, so a new field belongs at the
// end with a default; anywhere else it would shift the values of the existing rows.
struct RoundTrip {
    const char* name;
    ImageFormat format;
    Picture picture;
    Transparency transparency;
    // The depth expected after decoding, which need not be that of the source: a 4-bit palette
    // with an alpha plane comes back from PNG at 24 bits, and a colour picture comes back from GIF
    // at 8.
    std::int32_t decodedBpp;
    AlphaRule alpha;
    int tolerance;  // largest difference of one sample; 0 where nothing is lost
    std::int32_t width = 37;
    std::int32_t height = 21;
};

// GoogleTest finds this through the namespace of its argument and prints the case name in
// failures; without it the parameter would be shown as raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Encodes a generated picture, checks that encoding left the source alone, then decodes the bytes
// and compares type, depth, pixels and alpha with what the row states.
TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
    const RoundTrip& c = GetParam();
    const Image source = MakePicture(c.picture, c.transparency, c.width, c.height);
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(source.Encode(c.format, encoded)) << Describe(source.LastStatus());
    // The encoder works on a copy where it changes the depth.
    EXPECT_EQ(source.GetBpp(), testing::DepthOf(c.picture));
    // The same arguments build the picture a second time, and that fresh copy is compared with the
    // encoded source. Comparing `source` with itself would not show pixels that the encoder
    // changed in place.
    EXPECT_TRUE(PixelsMatch(MakePicture(c.picture, c.transparency, c.width, c.height), source));

    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size())) << Describe(decoded.LastStatus());
    // Decode is given bytes and a length but no format, so a matching type shows that the format
    // was recognised from the content alone.
    EXPECT_EQ(decoded.GetType(), static_cast<std::uint32_t>(c.format));
    EXPECT_EQ(decoded.GetBpp(), c.decodedBpp);
    EXPECT_TRUE(PixelsMatch(source, decoded, c.tolerance, c.alpha));
    // Grey that comes back at 8 bits must still carry a grey ramp as its palette, not just
    // grey-looking colours. Results of another depth are left out, whatever the source was.
    if (source.IsGrayRamp() && c.decodedBpp == 8) {
        EXPECT_TRUE(decoded.IsGrayRamp());
    }
}

// Two enumerations have a kNone, so the one for the source's transparency is called kNoAlpha here
// and the one for the alpha comparison stays kNone.
constexpr auto kNoAlpha = Transparency::kNone;
constexpr auto kPlane = Transparency::kPlane;
constexpr auto kPaletteEntry = Transparency::kPaletteEntry;
constexpr auto kNone = AlphaRule::kNone;
constexpr auto kKept = AlphaRule::kKept;
constexpr auto kDropped = AlphaRule::kDropped;

// The tolerance is 0 except where colour is lost: 12 for the JPEG rows and for colour TIFF, 40 for
// colour GIF. The two optional numbers at the end of a row replace the 37 x 21 default. Names
// become test names, so they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"JpegColour", kFormatJpg, Picture::kColour, kNoAlpha, 24, kNone, 12},
        RoundTrip{"JpegGrey", kFormatJpg, Picture::kGrey, kNoAlpha, 8, kNone, 12},
        RoundTrip{"PngBlackWhite", kFormatPng, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"PngPalette4", kFormatPng, Picture::kPalette4, kNoAlpha, 4, kNone, 0},
        RoundTrip{"PngPalette8", kFormatPng, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PngPaletteAlpha", kFormatPng, Picture::kPalette, kPaletteEntry, 8, kKept, 0},
        RoundTrip{"PngGrey", kFormatPng, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PngGreyAlpha", kFormatPng, Picture::kGrey, kPlane, 8, kKept, 0},
        RoundTrip{"PngColour", kFormatPng, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"PngColourAlpha", kFormatPng, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"PngPaletteWithAlphaPlane", kFormatPng, Picture::kPalette4, kPlane, 24, kKept, 0},
        RoundTrip{"GifBlackWhite", kFormatGif, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"GifPalette4", kFormatGif, Picture::kPalette4, kNoAlpha, 4, kNone, 0},
        RoundTrip{"GifPalette8", kFormatGif, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"GifTransparent", kFormatGif, Picture::kPalette, kPaletteEntry, 8, kKept, 0},
        // Colour pictures are reduced to 256 colours on the way out.
        RoundTrip{"GifColour", kFormatGif, Picture::kColour, kNoAlpha, 8, kNone, 40},
        RoundTrip{"TiffBlackWhite", kFormatTif, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"TiffWhiteBlack", kFormatTif, Picture::kWhiteBlack, kNoAlpha, 1, kNone, 0},
        RoundTrip{"TiffTwoColours", kFormatTif, Picture::kTwoColours, kNoAlpha, 1, kNone, 0},
        RoundTrip{"TiffPalette4", kFormatTif, Picture::kPalette4, kNoAlpha, 4, kNone, 0},
        RoundTrip{"TiffPalette8", kFormatTif, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"TiffGrey", kFormatTif, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"TiffGreyAlpha", kFormatTif, Picture::kGrey, kPlane, 8, kKept, 0},
        RoundTrip{"TiffColourJpeg", kFormatTif, Picture::kColour, kNoAlpha, 24, kNone, 12},
        RoundTrip{"TiffColourAlpha", kFormatTif, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"IcoBlackWhite", kFormatIco, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"IcoTwoColours", kFormatIco, Picture::kTwoColours, kNoAlpha, 1, kNone, 0},
        RoundTrip{"IcoPalette4", kFormatIco, Picture::kPalette4, kNoAlpha, 4, kNone, 0},
        RoundTrip{"IcoPalette8", kFormatIco, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"IcoColour", kFormatIco, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"IcoColourAlpha", kFormatIco, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"IcoWidest", kFormatIco, Picture::kColour, kPlane, 24, kKept, 0, 255, 3},
        RoundTrip{"TgaGrey", kFormatTga, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        // Grey and true-colour files carry an alpha plane as attribute bits.
        RoundTrip{"TgaGreyAlpha", kFormatTga, Picture::kGrey, kPlane, 8, kKept, 0},
        RoundTrip{"TgaPalette8", kFormatTga, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"TgaColour", kFormatTga, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"TgaColourAlpha", kFormatTga, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"TgaOnePixel", kFormatTga, Picture::kColour, kNoAlpha, 24, kNone, 0, 1, 1},
        RoundTrip{"PcxBlackWhite", kFormatPcx, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"PcxBlackWhiteOnePixel", kFormatPcx, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0,
                  1, 1},
        RoundTrip{"PcxTwoColours", kFormatPcx, Picture::kTwoColours, kNoAlpha, 4, kNone, 0},
        RoundTrip{"PcxPalette4", kFormatPcx, Picture::kPalette4, kNoAlpha, 4, kNone, 0},
        RoundTrip{"PcxGrey", kFormatPcx, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PcxPalette8", kFormatPcx, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PcxColour", kFormatPcx, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"PcxColourAlpha", kFormatPcx, Picture::kColour, kPlane, 24, kDropped, 0},
        RoundTrip{"WbmpBlackWhite", kFormatWbmp, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"WbmpLargest", kFormatWbmp, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0, 255,
                  255},
        RoundTrip{"WbmpOnePixel", kFormatWbmp, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0, 1, 1},
        RoundTrip{"Jp2Grey", kFormatJp2, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        // A grey-ramp palette of 16 entries is still grey.
        RoundTrip{"Jp2Grey4", kFormatJp2, Picture::kGrey4, kNoAlpha, 8, kNone, 0},
        RoundTrip{"Jp2Colour", kFormatJp2, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"Jp2ColourAlpha", kFormatJp2, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"Jp2OnePixel", kFormatJp2, Picture::kColour, kNoAlpha, 24, kNone, 0, 1, 1},
        RoundTrip{"JpcGrey", kFormatJpc, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"JpcGreyTwoRows", kFormatJpc, Picture::kGrey, kNoAlpha, 8, kNone, 0, 70, 2},
        RoundTrip{"JpcColour", kFormatJpc, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"JpcColourAlpha", kFormatJpc, Picture::kColour, kPlane, 24, kKept, 0},
        RoundTrip{"PgxGrey", kFormatPgx, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PgxGrey4", kFormatPgx, Picture::kGrey4, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PnmGrey", kFormatPnm, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PnmGrey4", kFormatPnm, Picture::kGrey4, kNoAlpha, 8, kNone, 0},
        RoundTrip{"PnmColour", kFormatPnm, Picture::kColour, kNoAlpha, 24, kNone, 0},
        RoundTrip{"PnmColourAlpha", kFormatPnm, Picture::kColour, kPlane, 24, kDropped, 0},
        RoundTrip{"PnmOnePixel", kFormatPnm, Picture::kColour, kNoAlpha, 24, kNone, 0, 1, 1},
        RoundTrip{"RasBlackWhite", kFormatRas, Picture::kBlackWhite, kNoAlpha, 1, kNone, 0},
        RoundTrip{"RasTwoColours", kFormatRas, Picture::kTwoColours, kNoAlpha, 1, kNone, 0},
        RoundTrip{"RasPalette4", kFormatRas, Picture::kPalette4, kNoAlpha, 8, kNone, 0},
        RoundTrip{"RasGrey", kFormatRas, Picture::kGrey, kNoAlpha, 8, kNone, 0},
        RoundTrip{"RasPalette8", kFormatRas, Picture::kPalette, kNoAlpha, 8, kNone, 0},
        RoundTrip{"RasColour", kFormatRas, Picture::kColour, kNoAlpha, 24, kNone, 0}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// ---- WebP, AVIF, HEIF and JPEG XL: every depth, within the lossy tolerance ----

std::uint8_t Scaled(std::int32_t value, std::int32_t range, int top) {
    // Maps 0 .. range - 1 onto 0 .. top, rounding down. The product is formed before the division
    // to keep the precision: Scaled(5, 11, 15) is 75 / 10 = 7. `range` must be at least 2, or the
    // divisor is zero.
    return static_cast<std::uint8_t>(value * top / (range - 1));
}

Image ColourPalette8() {
    Image image;
    image.Create(kWidth, kHeight, 8);
    // Red rises while green falls and blue stays at 128, so entry 10 is (10, 245, 128). Red and
    // green are never equal, which keeps the palette from being taken for a grey ramp, and
    // neighbouring entries are close in colour.
    for (std::uint32_t i = 0; i < 256; ++i) {
        image.GetPalette()[i] =
            testing::Bgra(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 128);
    }
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // The column gives 0 to 200 and each row adds 3, so adjacent pixels use nearby entries
            // and the picture stays smooth enough for a lossy codec. The sum fits a byte up to y =
            // 18, where the right edge reaches 254.
            image.SetPixelIndex(x, y, static_cast<std::uint8_t>(Scaled(x, kWidth, 200) + 3 * y));
        }
    }
    return image;
}

// Sixteen colours whose palette alpha is in use, as a PNG with tRNS loads.
Image Palette4WithPaletteAlpha() {
    Image image;
    image.Create(kWidth, kHeight, 4);
    // Each channel stays within a byte for all 16 entries: red runs from 40 to 220, blue from 200
    // down to 65 and alpha from 255 down to 105. No entry is fully transparent, so the colour of
    // each pixel still counts.
    for (std::uint32_t i = 0; i < 16; ++i) {
        image.GetPalette()[i] = testing::Bgra(static_cast<std::uint8_t>(40 + 12 * i), 90,
                                              static_cast<std::uint8_t>(200 - 9 * i),
                                              static_cast<std::uint8_t>(255 - 10 * i));
    }
    // The alpha bytes stored in the palette count only once this is switched on. The case expects
    // the decoded picture to have alpha, so the call is part of the picture and not an option.
    image.AlphaPaletteEnable(true);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // With a top of 15 the right edge lands on the last palette entry, so the index stays
            // within 4 bits.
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
    // Only entry 1 is set; the black half relies on entry 0 being black in a newly created
    // picture.
    image.GetPalette()[1] = testing::Bgra(255, 255, 255);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // The != acts as an exclusive or: below the band the right half is 1, and in the top
            // two rows the halves swap, so the top left is 1 and the top right 0. Each corner
            // therefore differs from its horizontal and vertical neighbour.
            image.SetPixelIndex(x, y, (x >= kWidth / 2) != (y < 2) ? 1 : 0);
        }
    }
    return image;
}

// One kind of source picture for the modern formats. `make` is a plain function pointer, so a
// lambda used for it cannot capture anything.
struct DepthCase {
    const char* name;
    Image (*make)();
    // True when the source holds only grey; whether it comes back as grey depends on the format as
    // well.
    bool grey;
    bool alpha;
    // A lower limit for the tolerance: the test takes the larger of this and the format's own
    // value, field by field.
    Tolerance atLeast;  // hard edges ring in every lossy format
};
// The test parameter is a tuple, which GoogleTest prints element by element; this serves the depth
// half of it.
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the 1-bit picture raises the tolerance, to a mean error of 4.0 and a largest error of 96,
// because its black and white areas meet without any transition.
const DepthCase kDepthCases[] = {
    {"rgb24", [] { return MakeSmoothRgb(kWidth, kHeight); }, false, false, {}},
    {"rgb24_alpha", [] { return MakeSmoothRgba(kWidth, kHeight); }, false, true, {}},
    {"grey8", [] { return MakeSmoothGrey(kWidth, kHeight); }, true, false, {}},
    {"palette8", ColourPalette8, false, false, {}},
    {"palette4_palette_alpha", Palette4WithPaletteAlpha, false, true, {}},
    {"bits1", BlackAndWhite, true, false, {4.0, 96}},
};

class ModernRoundTrip : public ::testing::TestWithParam<std::tuple<ModernFormat, DepthCase>> {};

// One body serves each pair of format and depth, so what it expects is worked out from both halves
// instead of being listed in a table.
TEST_P(ModernRoundTrip, DecodesWhatItEncodedWithinTheLossyTolerance) {
    const auto& [format, depth] = GetParam();
    const Image source = depth.make();
    Bytes encoded;
    ASSERT_TRUE(source.Encode(format.format, encoded)) << Describe(source.LastStatus());
    Image decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size())) << Describe(decoded.LastStatus());
    EXPECT_EQ(decoded.GetType(), static_cast<std::uint32_t>(format.format));
    // Grey survives only when the source is grey and the format can store it. The picture then
    // comes back at 8 bits with a grey ramp, the 1-bit source included; every other pair is
    // expected at 24 bits.
    const bool grey = format.keepsGrey && depth.grey;
    EXPECT_EQ(decoded.GetBpp(), grey ? 8 : 24);
    EXPECT_EQ(decoded.IsGrayRamp(), grey);
    EXPECT_EQ(decoded.HasAlpha(), depth.alpha);
    // For the 1-bit picture, a format that allows a mean error of 2.0 is given 4.0, while one that
    // allows 5.0 keeps 5.0.
    const Tolerance tolerance = {std::max(format.tolerance.meanError, depth.atLeast.meanError),
                                 std::max(format.tolerance.maxError, depth.atLeast.maxError)};
    EXPECT_TRUE(CloseTo(source, decoded, tolerance));
}

// Combine pairs every format with every row of kDepthCases, so a format added to kModernFormats
// gets all six depths without further code here.
INSTANTIATE_TEST_SUITE_P(FormatsAndDepths, ModernRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kModernFormats),
                                            ::testing::ValuesIn(kDepthCases)),
                         [](const auto& info) {
                             // Joining both names keeps the test names unique across the product;
                             // either name alone would repeat.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace pictavor
