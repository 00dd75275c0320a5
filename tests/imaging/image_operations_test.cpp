/*
 * Checks the operations that Image performs in memory: resampling, normalising, greying,
 * inverting, mirroring and changing the depth. A test builds a small picture with MakeRgb or
 * MakeIndexed, calls an operation and compares colours, indices, palette or alpha with values
 * worked out by hand; the nearest-colour search is also compared with a plain reference search.
 * GetBits and GetAlphaRow take storage rows, which start at the bottom, while the callbacks of
 * MakeRgb and the index lists count from the top. The tests share no images, and two parameterised
 * suites take their cases from tables.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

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
using testing::PaletteOf;

// A 24-bit image whose pixel at storage column x, storage row r has red x
// and green r, so a resampled pixel tells where it came from.
Image CoordinateImage(std::int32_t width, std::int32_t height) {
    // The callback's y counts from the top, so it is turned into a storage row: in a picture five
    // rows high, y = 0 is storage row 4. Both coordinates go into one byte, so sides must stay at
    // 256 or less.
    return MakeRgb(width, height, [height](std::int32_t x, std::int32_t y) {
        return Bgra(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(height - 1 - y), 0);
    });
}

// One resampling of a side. New position i takes source position i * (from / to), rounded down:
// from 10 to 4 the step is 2.5, so 0, 2.5, 5 and 7.5 give 0, 2, 5 and 7. The list needs one entry
// for each of the `to` positions, since the test indexes it that far.
struct ResampleCase {
    std::int32_t from;
    std::int32_t to;
    std::vector<std::int32_t> source;  // source column of each new column
};

// "From10To4": the side before and after.
std::string Describe(const ResampleCase& c) {
    // Also used as the name of the test case, so it may hold only letters, digits and underscores
    // and must differ between cases.
    return "From" + std::to_string(c.from) + "To" + std::to_string(c.to);
}
// GoogleTest finds this overload by argument type and uses it to show the parameter when a case
// fails.
void PrintTo(const ResampleCase& c, std::ostream* os) {
    *os << Describe(c);
}

class ResampleMapping : public ::testing::TestWithParam<ResampleCase> {};

// The picture is square and is resampled alike in both directions, so one list of sources serves
// for columns and storage rows. The colour of a new pixel names the source pixel it was copied
// from; a blend of neighbours would not give these whole coordinates throughout.
TEST_P(ResampleMapping, PicksSourcePixelsWithSinglePrecisionSteps) {
    const ResampleCase& c = GetParam();
    // The same mapping horizontally and (in storage rows) vertically.
    Image image = CoordinateImage(c.from, c.from);
    ASSERT_TRUE(image.Resample(c.to, c.to, 1));
    ASSERT_EQ(image.GetWidth(), c.to);
    ASSERT_EQ(image.GetHeight(), c.to);
    for (std::int32_t row = 0; row < c.to; ++row) {
        for (std::int32_t x = 0; x < c.to; ++x) {
            // Pixels are stored as blue, green, red: p[2] holds the source column and p[1] the
            // source storage row.
            const std::uint8_t* p = image.GetBits(row) + 3 * x;
            ASSERT_EQ(p[2], c.source[x]) << "column " << x;
            ASSERT_EQ(p[1], c.source[row]) << "storage row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleMapping,
    ::testing::Values(ResampleCase{10, 4, {0, 2, 5, 7}}, ResampleCase{5, 3, {0, 1, 3}},
                      ResampleCase{3, 7, {0, 0, 0, 1, 1, 2, 2}},
                      ResampleCase{4, 2, {0, 2}},  // storage row 2 is the second from the top
                      // 26/22 in single precision lies below 13/11: column 11 takes 12, not 13.
                      ResampleCase{26, 22, {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11,
                                            12, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24}}),
    [](const auto& info) { return Describe(info.param); });

TEST(Resample, PalettedDepthsAndAlphaFollowTheSameMapping) {
    for (const std::int32_t bpp : {1, 4, 8}) {
        SCOPED_TRACE(bpp);
        // The index has to fit the depth, so at 1 bit the row is 0, 1, 0, 1 and so on, while at 4
        // and 8 bits it is 0 to 9.
        const std::int32_t levels = 1 << bpp;
        std::vector<std::uint8_t> indices;
        for (std::int32_t i = 0; i < 10; ++i) {
            indices.push_back(static_cast<std::uint8_t>(i % levels));
        }
        Image image = MakeIndexed(bpp, 10, 1, {Bgra(1, 2, 3), Bgra(4, 5, 6)}, indices);
        image.AlphaCreate();
        // Ten different alpha values tell which column was taken even at 1 bit, where the index
        // alone can only be 0 or 1.
        for (std::int32_t x = 0; x < 10; ++x) {
            image.GetAlphaRow(0)[x] = static_cast<std::uint8_t>(100 + x);
        }
        // Read before resampling; read afterwards, the palette would be compared with itself.
        const std::vector<PaletteEntry> palette = PaletteOf(image);
        ASSERT_TRUE(image.Resample(4, 1, 1));
        EXPECT_EQ(image.GetBpp(), bpp);
        EXPECT_EQ(PaletteOf(image), palette);
        // The sources are those of the 10 to 4 case above. At 1 bit they give 0, 0, 1, 1, so
        // pixels have to move to other bit positions within the byte.
        const std::vector<std::uint8_t> expected = {indices[0], indices[2], indices[5], indices[7]};
        EXPECT_EQ(Indices(image), expected);
        EXPECT_EQ(AlphaValues(image), (std::vector<std::uint8_t>{100, 102, 105, 107}));
    }
}

// A side of zero or less is refused with false. Asking for the present size, 6 by 5, counts as
// success although nothing changes.
TEST(Resample, RefusedOrSameSizeLeavesImageAlone) {
    struct Case {
        std::int32_t width, height;
        bool result;
    };
    for (const Case c : {Case{0, 5, false}, Case{5, 0, false}, Case{-3, 4, false},
                         Case{4, -1, false}, Case{6, 5, true}}) {
        Image image = CoordinateImage(6, 5);
        const std::vector<PaletteEntry> before = Colours(image);
        EXPECT_EQ(image.Resample(c.width, c.height, 1), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(image.GetWidth(), 6);
        EXPECT_EQ(Colours(image), before);
    }
}

// Normalisation: n pixels of each grey, expected output grey per input grey.
struct NormalizeCase {
    // Becomes part of the test name, so letters, digits and underscores only.
    const char* name;
    std::vector<std::pair<std::uint8_t, int>> greys;  // grey, pixel count
    std::vector<std::uint8_t> expected;               // output grey per entry of `greys`
};
// Shows the short name instead of the raw bytes of the case when a test fails.
void PrintTo(const NormalizeCase& c, std::ostream* os) {
    *os << c.name;
}

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

// Lays the greys out as one row, normalises it and walks through the same groups again. The pixel
// counts matter as much as the greys, because the ends of the stretch are found by counting pixels
// from black and from white.
TEST_P(Normalize, StretchesGreyLevels) {
    const NormalizeCase& c = GetParam();
    std::vector<std::uint8_t> pixels;
    for (const auto& [grey, count] : c.greys) {
        pixels.insert(pixels.end(), static_cast<std::size_t>(count), grey);
    }
    const auto width = static_cast<std::int32_t>(pixels.size());
    Image image = MakeRgb(width, 1, [&](std::int32_t x, std::int32_t) {
        const std::uint8_t g = pixels[static_cast<std::size_t>(x)];
        return Bgra(g, g, g);
    });
    ASSERT_TRUE(image.HistogramNormalize());
    // x is not reset between groups, so it stays in step with the order in which the pixels were
    // inserted.
    std::size_t x = 0;
    for (std::size_t i = 0; i < c.greys.size(); ++i) {
        const std::uint8_t e = c.expected[i];
        for (int n = 0; n < c.greys[i].second; ++n, ++x) {
            ASSERT_EQ(image.GetPixelColor(static_cast<std::int32_t>(x), 0), Bgra(e, e, e, 255))
                << "input grey " << int(c.greys[i].first);
        }
    }
}

// The stretch maps low to 0 and high to 254. In RetryWithZero, greys 10 and 20 hold 2 of the 200
// pixels, which is not more than t = 2, so the search from black runs on to 100; the search from
// white stops at 100 straight away. With both ends equal there is no span to stretch, hence the
// second search.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(NormalizeCase{"TwoGreys", {{50, 50}, {200, 50}}, {0, 254}},
                      // With t = 2 both ends find level 100; the search again with t = 0
                      // finds 10 and 100: 20 maps to 254 * 10 / 90 = 28.
                      NormalizeCase{"RetryWithZero", {{10, 1}, {20, 1}, {100, 198}}, {0, 28, 254}},
                      // The one pixel at 250 lies above high = 100 and becomes 255.
                      NormalizeCase{
                          "AboveHighIsWhite", {{50, 100}, {100, 99}, {250, 1}}, {0, 254, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stretch changes the luminance and keeps the colour differences, then each channel is held
// within 0 to 255. The first colour has grey 18, which becomes 0: its red of 10 lies 8 below the
// grey and ends at 0, its green of 20 lies 2 above and ends at 2. Integer rounding moves some
// channels by a step or two, so the expected values are exact results and not ideal ones.
TEST(NormalizeColour, LuminanceStretchGoesThroughYuv) {
    // Greys 18, 140, 241, 81 by the integer formula; low 18, high 241.
    const std::vector<PaletteEntry> in = {Bgra(10, 20, 30), Bgra(100, 150, 200),
                                          Bgra(250, 240, 230), Bgra(200, 30, 40)};
    const std::vector<PaletteEntry> out = {Bgra(0, 2, 10), Bgra(97, 147, 196), Bgra(255, 252, 241),
                                           Bgra(188, 19, 28)};
    const std::vector<int> counts = {30, 30, 30, 10};
    // Holds the colour number of each of the 100 pixels: thirty each of colours 0, 1 and 2, then
    // ten of colour 3.
    std::vector<std::size_t> kind;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        kind.insert(kind.end(), static_cast<std::size_t>(counts[k]), k);
    }
    Image image = MakeRgb(static_cast<std::int32_t>(kind.size()), 1,
                          [&](std::int32_t x, std::int32_t) { return in[kind[x]]; });
    image.AlphaCreate();
    // A value other than the 255 a new plane holds, so a plane that was made afresh would be
    // noticed.
    image.GetAlphaRow(0)[0] = 7;
    ASSERT_TRUE(image.HistogramNormalize());
    const std::vector<PaletteEntry> colours = Colours(image);
    for (std::size_t x = 0; x < kind.size(); ++x) {
        ASSERT_EQ(colours[x], out[kind[x]]) << "pixel " << x;
    }
    EXPECT_EQ(image.GetAlphaRow(0)[0], 7);
}

// For an image with a palette the new colours go into the entries and the pixels keep their
// indices. Grey 50 is low and becomes 0, grey 200 is high and becomes 254; the alpha values 9 and
// 3 of the entries end as 0.
TEST(NormalizeColour, PalettedImageChangesEntriesAndClearsTheirAlpha) {
    Image image = MakeIndexed(1, 4, 1, {Bgra(50, 50, 50, 9), Bgra(200, 200, 200, 3)}, {0, 1, 1, 0});
    ASSERT_TRUE(image.HistogramNormalize());
    EXPECT_EQ(PaletteOf(image),
              (std::vector<PaletteEntry>{Bgra(0, 0, 0, 0), Bgra(254, 254, 254, 0)}));
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{0, 1, 1, 0}));
}

// All 20 pixels have the same grey, (306 * 90 + 601 * 40 + 117 * 10) >> 10 = 51, so low and high
// meet and there is no range to stretch. The call returns false and the colours stay.
TEST(NormalizeColour, SingleGreyLevelIsLeftAlone) {
    Image image = MakeRgb(5, 4, [](std::int32_t, std::int32_t) { return Bgra(90, 40, 10); });
    EXPECT_FALSE(image.HistogramNormalize());
    EXPECT_EQ(Colours(image), std::vector<PaletteEntry>(20, Bgra(90, 40, 10)));
}

// The weights add up to 1024, so white stays at exactly 255. For (10, 20, 30) the sum is 3060 +
// 12020 + 3510 = 18590, and the shift by 10 gives 18; the fraction is cut off, not rounded.
TEST(GrayScale, TrueColourGivesGreyRampImageAndKeepsAlpha) {
    // (306 R + 601 G + 117 B) >> 10
    const std::vector<std::pair<PaletteEntry, std::uint8_t>> cases = {
        {Bgra(255, 0, 0), 76},      {Bgra(0, 255, 0), 149}, {Bgra(0, 0, 255), 29},
        {Bgra(255, 255, 255), 255}, {Bgra(10, 20, 30), 18}, {Bgra(0, 0, 0), 0},
    };
    Image image = MakeRgb(static_cast<std::int32_t>(cases.size()), 1,
                          [&](std::int32_t x, std::int32_t) { return cases[x].first; });
    image.AlphaCreate();
    image.GetAlphaRow(0)[2] = 33;
    ASSERT_TRUE(image.GrayScale());
    EXPECT_EQ(image.GetBpp(), 8);
    // On a grey ramp entry i is grey i, so the indices compared below are the grey values
    // themselves.
    EXPECT_TRUE(image.IsGrayRamp());
    for (std::size_t x = 0; x < cases.size(); ++x) {
        EXPECT_EQ(image.GetPixelIndex(static_cast<std::int32_t>(x), 0), cases[x].second) << x;
    }
    EXPECT_EQ(image.GetAlphaRow(0)[2], 33);
}

// The indices 2, 0, 1 are out of order on purpose of the check: the result must be the greys of
// the entries they point to, 18, 76 and 149, and not values made from the indices. The depth grows
// from 4 to 8 bits to hold them.
TEST(GrayScale, PalettedSourceMapsThroughItsPalette) {
    Image image =
        MakeIndexed(4, 3, 1, {Bgra(255, 0, 0), Bgra(0, 255, 0), Bgra(10, 20, 30)}, {2, 0, 1});
    ASSERT_TRUE(image.GrayScale());
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayRamp());
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{18, 76, 149}));
}

// A channel c becomes 255 - c, so 128 turns into 127. Alpha is not a colour and stays at 12.
TEST(Negative, TrueColourInvertsChannels) {
    Image image = MakeRgb(2, 1, [](std::int32_t x, std::int32_t) {
        return x == 0 ? Bgra(10, 20, 30) : Bgra(255, 0, 128);
    });
    image.AlphaCreate();
    image.GetAlphaRow(0)[1] = 12;
    ASSERT_TRUE(image.Negative());
    EXPECT_EQ(Colours(image), (std::vector<PaletteEntry>{Bgra(245, 235, 225), Bgra(0, 255, 127)}));
    EXPECT_EQ(image.GetAlphaRow(0)[1], 12);
}

// A grey ramp is inverted in the pixels, index i becoming last - i, so its palette stays a ramp:
// at 4 bits 0, 1, 15 become 15, 14, 0. With other palettes the entries are inverted and the
// indices stay. Doing both would cancel out.
TEST(Negative, GreyRampInvertsIndicesOtherPalettesInvertEntries) {
    for (const std::int32_t bpp : {1, 4, 8}) {
        SCOPED_TRACE(bpp);
        const std::uint32_t last = (1u << bpp) - 1;
        Image ramp = MakeIndexed(bpp, 3, 1, {}, {0, 1, static_cast<std::uint8_t>(last)});
        // A ramp here means that entry i has grey i, also at low depths: a 1-bit ramp holds greys
        // 0 and 1, not black and white.
        for (std::uint32_t i = 0; i <= last; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            ramp.GetPalette()[i] = Bgra(v, v, v);
        }
        ASSERT_TRUE(ramp.IsGrayRamp());
        ASSERT_TRUE(ramp.Negative());
        EXPECT_EQ(Indices(ramp),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(last),
                                             static_cast<std::uint8_t>(last - 1), 0}));
        EXPECT_TRUE(ramp.IsGrayRamp());
    }
    // Two entries that are not grey make this an ordinary palette. Its first entry has alpha 5,
    // which must survive the inversion.
    Image colour = MakeIndexed(8, 2, 1, {Bgra(10, 20, 30, 5), Bgra(1, 2, 3)}, {1, 0});
    ASSERT_TRUE(colour.Negative());
    EXPECT_EQ(Indices(colour), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(colour.GetPalette()[0], Bgra(245, 235, 225, 5));
    EXPECT_EQ(colour.GetPalette()[1], Bgra(254, 253, 252));
    // Entry 2 was not named when the image was made and no pixel uses it. It goes from black to
    // white because the whole palette is inverted.
    EXPECT_EQ(colour.GetPalette()[2], Bgra(255, 255, 255));
}

// The indices are only 0 and 1, so the same picture fits all four depths. Mirroring turns the top
// row 0 1 1 0 1 into 1 0 1 1 0; flipping swaps the two rows and leaves their pixels in order.
// Alpha follows the index as 10 or 11, so the plane has to move together with the pixels.
TEST(MirrorAndFlip, ReversePixelsAndAlphaAtEveryDepth) {
    // 5 x 2 pixels (odd width crosses nibble and bit boundaries); top row first.
    const std::vector<std::uint8_t> indices = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<std::uint8_t> mirrored = {1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<std::uint8_t> flipped = {1, 0, 0, 1, 0, 0, 1, 1, 0, 1};
    const std::vector<PaletteEntry> palette = {Bgra(0, 0, 0), Bgra(200, 100, 50)};
    auto alphaOf = [](const std::vector<std::uint8_t>& v) {
        std::vector<std::uint8_t> out;
        for (const std::uint8_t i : v) {
            out.push_back(static_cast<std::uint8_t>(10 + i));
        }
        return out;
    };
    for (const std::int32_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        for (const bool flip : {false, true}) {
            Image image = bpp == 24 ? MakeRgb(5, 2,
                                              [&](std::int32_t x, std::int32_t y) {
                                                  return palette[indices[y * 5 + x]];
                                              })
                                    : MakeIndexed(bpp, 5, 2, palette, indices);
            image.AlphaCreate();
            for (std::int32_t y = 0; y < 2; ++y) {
                for (std::int32_t x = 0; x < 5; ++x) {
                    // GetAlphaRow takes a storage row, so row y from the top is row 1 - y in a
                    // picture two rows high.
                    image.GetAlphaRow(1 - y)[x] =
                        static_cast<std::uint8_t>(10 + indices[y * 5 + x]);
                }
            }
            ASSERT_TRUE(flip ? image.Flip() : image.Mirror());
            const std::vector<std::uint8_t>& expected = flip ? flipped : mirrored;
            std::vector<PaletteEntry> colours;
            for (const std::uint8_t i : expected) {
                colours.push_back(palette[i]);
            }
            EXPECT_EQ(Colours(image), colours) << (flip ? "flip" : "mirror");
            EXPECT_EQ(AlphaValues(image), alphaOf(expected)) << (flip ? "flip" : "mirror");
        }
    }
}

// The new image has the full palette for its depth, 16 or 256 entries, and the old two stay in
// front with their alpha. Five pixels fill part of a byte at 1 bit, two and a half bytes at 4 bits
// and five bytes at 8.
TEST(IncreaseBpp, PalettedTargetsKeepPaletteAndIndices) {
    const std::vector<std::uint8_t> indices = {1, 0, 0, 1, 1};
    for (const std::uint32_t target : {4u, 8u}) {
        Image image = MakeIndexed(1, 5, 1, {Bgra(9, 8, 7, 1), Bgra(200, 100, 50)}, indices);
        ASSERT_TRUE(image.IncreaseBpp(target));
        EXPECT_EQ(image.GetBpp(), static_cast<std::int32_t>(target));
        EXPECT_EQ(image.GetPaletteSize(), 1u << target);
        EXPECT_EQ(image.GetPalette()[0], Bgra(9, 8, 7, 1));
        EXPECT_EQ(image.GetPalette()[1], Bgra(200, 100, 50));
        EXPECT_EQ(Indices(image), indices);
    }
}

// A 24-bit image has no palette, so alpha kept in the entries has to move into a plane or be lost.
// Indices 1, 0, 1 with entry alphas 0 and 128 give 128, 0, 128. A plane that is already there wins
// over the palette, and AlphaCreate had filled it with 255.
TEST(IncreaseBpp, TrueColourTakesPaletteColoursAndPaletteAlpha) {
    struct Case {
        std::uint8_t alpha0, alpha1;
        bool existingPlane;
        std::vector<std::uint8_t> expectedAlpha;  // empty: no plane
    };
    const std::vector<Case> cases = {
        {0, 0, false, {}},                // no palette alpha: no plane
        {0, 128, false, {128, 0, 128}},   // palette alpha becomes a plane
        {0, 128, true, {255, 255, 255}},  // an existing plane is kept
    };
    for (const Case& c : cases) {
        Image image =
            MakeIndexed(4, 3, 1, {Bgra(1, 2, 3, c.alpha0), Bgra(40, 50, 60, c.alpha1)}, {1, 0, 1});
        if (c.existingPlane) {
            image.AlphaCreate();
        }
        ASSERT_TRUE(image.IncreaseBpp(24));
        EXPECT_EQ(image.GetBpp(), 24);
        EXPECT_EQ(image.GetPaletteSize(), 0u);
        EXPECT_EQ(Colours(image),
                  (std::vector<PaletteEntry>{Bgra(40, 50, 60), Bgra(1, 2, 3), Bgra(40, 50, 60)}));
        EXPECT_EQ(image.HasAlpha(), !c.expectedAlpha.empty());
        if (image.HasAlpha()) {
            EXPECT_EQ(AlphaValues(image), c.expectedAlpha);
        }
    }
}

// Starting from 4 bits, targets up to 4 are not an increase. Those above it in this list, 5, 7, 16
// and 32, are refused as well, and a refusal leaves depth and indices as they were.
TEST(IncreaseBpp, RefusesOtherTargets) {
    for (const std::uint32_t target : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 16u, 32u}) {
        Image image = MakeIndexed(4, 2, 1, {Bgra(1, 2, 3), Bgra(4, 5, 6)}, {1, 0});
        EXPECT_FALSE(image.IncreaseBpp(target)) << target;  // 4 is not above 4
        EXPECT_EQ(image.GetBpp(), 4);
        EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{1, 0}));
    }
}

// Distance is the sum of the squared channel differences. For (50, 0, 0) entries 0 and 1 both lie
// 2500 away, and the lower index wins. For (250, 250, 250) black lies 187500 away and entries 1, 2
// and 3 lie 147500 away, so it takes 1.
TEST(DecreaseBpp, NearestEntryAmongImportantColours) {
    std::vector<PaletteEntry> palette(256);
    palette[0] = Bgra(0, 0, 0);
    palette[1] = Bgra(100, 0, 0);
    palette[2] = Bgra(0, 100, 0);
    palette[3] = Bgra(100, 0, 0);      // duplicate of 1: the lower index wins
    palette[4] = Bgra(250, 250, 250);  // beyond 4 important colours: never chosen
    const std::vector<PaletteEntry> pixels = {
        Bgra(90, 0, 0),       // near 1
        Bgra(50, 0, 0),       // 0 and 1 at the same distance: 0
        Bgra(0, 60, 0),       // near 2
        Bgra(250, 250, 250),  // exact match with 4, which is not important: 1 or 2 tie, 1
        Bgra(100, 0, 0),      // exact: 1
        Bgra(100, 0, 0),      // the same colour again
    };
    Image image = MakeRgb(6, 1, [&](std::int32_t x, std::int32_t) { return pixels[x]; });
    image.AlphaCreate();
    image.GetAlphaRow(0)[3] = 44;
    ASSERT_TRUE(image.DecreaseBpp(2, false, palette.data(), 4));
    EXPECT_EQ(image.GetBpp(), 4);  // 2 bits are stored in 4
    ASSERT_EQ(image.GetPaletteSize(), 16u);
    // The palette is filled from the caller's array beyond the 4 important colours: entry 4 is
    // copied although no pixel may use it. The array therefore has to cover the stored depth.
    EXPECT_EQ(PaletteOf(image), std::vector<PaletteEntry>(palette.begin(), palette.begin() + 16));
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{1, 0, 2, 1, 1, 1}));
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlphaRow(0)[3], 44);
}

TEST(DecreaseBpp, AgreesWithSearchInIndexOrder) {
    // Pseudo-random palettes with many duplicates and near ties, against a
    // plain search in index order that keeps the first smallest distance.
    std::uint32_t seed = 7;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, so the sequence is repeatable. The byte comes
        // from bits 16 to 23, because the lowest bits of such a generator repeat after a few
        // steps.
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (const std::uint32_t important : {2u, 16u, 37u, 256u}) {
        SCOPED_TRACE(important);
        std::vector<PaletteEntry> palette(256);
        // Masking leaves 8 levels of red, 4 of green and 8 of blue, 256 colours in all, so 256
        // random draws are bound to bring plenty of repeats.
        for (PaletteEntry& e : palette) {
            // Coarse values: many entries share a green or a whole colour.
            e = Bgra(next() & 0xE0, next() & 0xC0, next() & 0xE0, next());
        }
        Image image = MakeRgb(
            64, 32, [&](std::int32_t, std::int32_t) { return Bgra(next(), next(), next()); });
        // The order in which the arguments above call next() is left open by the language. That
        // does no harm, since the expected indices are computed from the colours the image really
        // holds.
        const std::vector<PaletteEntry> before = Colours(image);
        ASSERT_TRUE(image.DecreaseBpp(8, false, palette.data(), important));
        const std::vector<std::uint8_t> indices = Indices(image);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // The reference search. It is meant to be simple rather than fast, so that a quicker
            // search in the image code can be measured against it.
            std::uint32_t best = 0;
            int bestDistance = INT32_MAX;
            for (std::uint32_t j = 0; j < important; ++j) {
                const int db = palette[j].blue - before[i].blue;
                const int dg = palette[j].green - before[i].green;
                const int dr = palette[j].red - before[i].red;
                const int d = db * db + dg * dg + dr * dr;
                // Strictly smaller, so the first of several equal entries is kept. With <= the
                // last duplicate would win and the indices would differ.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = j;
                }
                // Nothing can be nearer than zero and later equals would lose anyway, so stopping
                // here saves time without changing the result.
                if (d == 0) {
                    break;
                }
            }
            ASSERT_EQ(indices[i], best) << "pixel " << i;
        }
    }
}

// Pixels are stored at 1, 4 or 8 bits, so 3 bits go into 4 and 5 bits into 8. The important count
// of 256 is cut down to what the depth can index: at 1 bit only black and white remain, at
// distances 40200 and 123075, so the pixel takes index 0.
TEST(DecreaseBpp, StoredDepthAndImportantLimits) {
    struct Case {
        std::uint32_t bits;
        std::int32_t stored;
    };
    // Entry 5 matches exactly; a 1-bit image may only use entries 0 and 1,
    // so there black (0) is nearest.
    std::vector<PaletteEntry> palette(256, Bgra(0, 0, 0));
    palette[1] = Bgra(255, 255, 255);
    palette[5] = Bgra(10, 200, 10);
    for (const Case c : {Case{1, 1}, Case{3, 4}, Case{4, 4}, Case{5, 8}, Case{8, 8}}) {
        Image image = MakeRgb(1, 1, [](std::int32_t, std::int32_t) { return Bgra(10, 200, 10); });
        ASSERT_TRUE(image.DecreaseBpp(c.bits, false, palette.data(), 256)) << c.bits;
        EXPECT_EQ(image.GetBpp(), c.stored);
        EXPECT_EQ(image.GetPixelIndex(0, 0), c.stored == 1 ? 0 : 5) << c.bits;
    }
}

// In the last two calls the depth and the count are acceptable, so the refusal must come from the
// error diffusion flag and from the null palette. The same image is used throughout, so a change
// made by one of the calls would still show in the checks at the end.
TEST(DecreaseBpp, RefusedRequestsLeaveImageAlone) {
    std::vector<PaletteEntry> palette(256);
    Image image = MakeIndexed(4, 2, 1, {Bgra(1, 2, 3), Bgra(4, 5, 6)}, {1, 0});
    EXPECT_FALSE(image.DecreaseBpp(8, false, palette.data(), 256));  // not lower
    EXPECT_FALSE(image.DecreaseBpp(0, false, palette.data(), 256));
    EXPECT_FALSE(image.DecreaseBpp(1, true, palette.data(), 2));  // error diffusion
    EXPECT_FALSE(image.DecreaseBpp(1, false, nullptr, 2));
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{1, 0}));
}

}  // namespace
}  // namespace pictavor
