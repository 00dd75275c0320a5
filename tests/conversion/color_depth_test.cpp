#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "conversion/color_depth.h"
#include "imaging/image.h"
#include "imaging/quantizer.h"
#include "imaging/test_images.h"

namespace pictavor {
namespace {

using testing::Bgra;
using testing::Colours;
using testing::Indices;
using testing::MakeIndexed;
using testing::MakeRgb;
using testing::PaletteOf;

// An image with `count[i]` pixels of colour `colours[i]`, in one row.
Image Strip(const std::vector<PaletteEntry>& colours, const std::vector<int>& counts) {
    std::vector<PaletteEntry> pixels;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        pixels.insert(pixels.end(), static_cast<std::size_t>(counts[i]), colours[i]);
    }
    return MakeRgb(static_cast<std::int32_t>(pixels.size()), 1,
                   [&](std::int32_t x, std::int32_t) { return pixels[x]; });
}

TEST(Quantizer, ReducesMostRecentNodeOfDeepestLevel) {
    // Sixteen greys, one per top nibble, fill the 16 leaves of a depth-4
    // tree; red then pushes the count to 17. The newest level-3 node is red's
    // own parent (one child: no gain); the next newest holds greys 232 and
    // 248, which merge into 240. The oldest pairs stay apart.
    std::vector<PaletteEntry> colours;
    for (int k = 0; k < 16; ++k) {
        const auto v = static_cast<std::uint8_t>(16 * k + 8);
        colours.push_back(Bgra(v, v, v));
    }
    colours.push_back(Bgra(255, 0, 0));
    const Image image = Strip(colours, std::vector<int>(colours.size(), 1));
    CQuantizer quantizer(16, 4);
    ASSERT_TRUE(quantizer.ScanImage(image.GetDIB()));
    EXPECT_EQ(quantizer.LeafCount(), 16u);
    std::vector<PaletteEntry> palette(256, Bgra(1, 1, 1, 1));
    quantizer.FillPalette(palette.data());

    std::vector<PaletteEntry> expected;
    for (int k = 0; k < 8; ++k) {  // octant 0 first, then red (4), then octant 7
        const auto v = static_cast<std::uint8_t>(16 * k + 8);
        expected.push_back(Bgra(v, v, v));
    }
    expected.push_back(Bgra(255, 0, 0));
    for (int k = 8; k < 14; ++k) {
        const auto v = static_cast<std::uint8_t>(16 * k + 8);
        expected.push_back(Bgra(v, v, v));
    }
    expected.push_back(Bgra(240, 240, 240));
    EXPECT_EQ(std::vector<PaletteEntry>(palette.begin(), palette.begin() + 16), expected);
    EXPECT_EQ(palette[16], Bgra(1, 1, 1, 1));  // entries beyond stay as they were
}

TEST(Quantizer, RefusesDepthsItCannotRead) {
    const std::vector<std::uint8_t> bits(64, 0xFF);
    for (const std::int32_t bpp : {0, 2, 16, 32}) {
        DibView dib{4, 4, bpp, nullptr, 0, bits.data(), 16};
        CQuantizer quantizer(256, 8);
        EXPECT_FALSE(quantizer.ScanImage(dib)) << bpp;
        EXPECT_EQ(quantizer.LeafCount(), 0u);
    }
}

TEST(Quantizer, SumsDoNotOverflowOnLargeImages) {
    // 255 * 16.9 million passes 2^32.
    const std::int32_t width = 4108;
    const std::int32_t height = 4101;
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    const std::vector<std::uint8_t> bits(stride * height, 255);
    CQuantizer quantizer(256, 8);
    ASSERT_TRUE(quantizer.ScanImage(DibView{width, height, 24, nullptr, 0, bits.data(), stride}));
    std::vector<PaletteEntry> palette(256);
    quantizer.FillPalette(palette.data());
    EXPECT_EQ(palette[0], Bgra(255, 255, 255, 0));
}

TEST(ChangeColorDepth, EightBitsOnTrueColourKeepsFewColoursExactly) {
    // 200 distinct colours: one leaf each at depth 8, every pixel exact.
    Image image = MakeRgb(20, 10, [](std::int32_t x, std::int32_t y) {
        return Bgra(static_cast<std::uint8_t>(12 * x), static_cast<std::uint8_t>(25 * y),
                    static_cast<std::uint8_t>(x * y));
    });
    const std::vector<PaletteEntry> before = Colours(image);
    ChangeColorDepth(image, 8);
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(Colours(image), before);
}

TEST(ChangeColorDepth, EightBitsOnPhotoMapsEveryPixelToItsNearestEntry) {
    // 4096 colours: the tree is reduced while scanning.
    Image image = MakeRgb(64, 64, [](std::int32_t x, std::int32_t y) {
        return Bgra(static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                    static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
    });
    const std::vector<PaletteEntry> before = Colours(image);
    ChangeColorDepth(image, 8);
    ASSERT_EQ(image.GetBpp(), 8);
    const std::vector<PaletteEntry> palette = PaletteOf(image);
    const std::set<std::uint32_t> distinct = [&] {
        std::set<std::uint32_t> out;
        for (const PaletteEntry& e : palette) {
            out.insert(e.red << 16 | e.green << 8 | e.blue);
        }
        return out;
    }();
    EXPECT_GT(distinct.size(), 200u);
    auto distance = [](const PaletteEntry& a, const PaletteEntry& b) {
        const int db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red;
        return db * db + dg * dg + dr * dr;
    };
    const std::vector<std::uint8_t> indices = Indices(image);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int chosen = distance(before[i], palette[indices[i]]);
        for (std::size_t j = 0; j < palette.size(); ++j) {
            const int other = distance(before[i], palette[j]);
            ASSERT_TRUE(other > chosen || (other == chosen && j >= indices[i]))
                << "pixel " << i << " took " << int(indices[i]) << ", entry " << j
                << " is nearer or equal with a lower index";
        }
    }
}

TEST(ChangeColorDepth, OneBitMergesOctantsByPixelCount) {
    // Octants 0 (black x3), 1 (blue x1), 2 (green x2), 4 (red x4): entry 0
    // is the mean of the first two leaves, entry 1 of the other two.
    Image image =
        Strip({Bgra(0, 0, 0), Bgra(0, 0, 255), Bgra(0, 255, 0), Bgra(255, 0, 0)}, {3, 1, 2, 4});
    image.AlphaPaletteEnable(true);
    ChangeColorDepth(image, 1);
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(PaletteOf(image), (std::vector<PaletteEntry>{Bgra(0, 0, 63), Bgra(170, 85, 0)}));
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(image.AlphaPaletteIsEnabled());  // merged alpha is 0
}

TEST(ChangeColorDepth, OneBitOnSingleColour) {
    Image image = Strip({Bgra(90, 80, 70)}, {6});
    ChangeColorDepth(image, 1);
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(PaletteOf(image), (std::vector<PaletteEntry>{Bgra(90, 80, 70), Bgra(0, 0, 0)}));
    EXPECT_EQ(Indices(image), std::vector<std::uint8_t>(6, 0));
}

TEST(ChangeColorDepth, TwoBitsAreStoredInFourWithTwelveBlackEntries) {
    // Eight colours in distinct depth-2 cells merge pairwise into 4 entries.
    const std::vector<PaletteEntry> colours = {Bgra(0, 0, 0),   Bgra(0, 0, 100),    Bgra(0, 100, 0),
                                               Bgra(100, 0, 0), Bgra(200, 0, 0),    Bgra(0, 200, 0),
                                               Bgra(0, 0, 200), Bgra(200, 200, 200)};
    Image image = Strip(colours, std::vector<int>(8, 1));
    ChangeColorDepth(image, 2);
    ASSERT_EQ(image.GetBpp(), 4);
    ASSERT_EQ(image.GetPaletteSize(), 16u);
    for (std::uint32_t i = 4; i < 16; ++i) {
        EXPECT_EQ(image.GetPalette()[i], Bgra(0, 0, 0)) << i;
    }
    for (const std::uint8_t index : Indices(image)) {
        EXPECT_LT(index, 4);
    }
}

TEST(ChangeColorDepth, TwoBitsMergeLeavesByPixelCount) {
    // Six leaves of a depth-2 tree, in index order: black (1 pixel),
    // (0,0,100) x3 and (0,100,0) x2 under octant 0 at level 1, (100,0,0) x1,
    // then (0,0,200) x1 under octant 1 and (200,0,0) x2 under octant 4.
    // Entry j is the weighted mean of leaves 6j/4 up to 6(j+1)/4.
    Image image = Strip({Bgra(0, 0, 0), Bgra(0, 0, 100), Bgra(0, 100, 0), Bgra(100, 0, 0),
                         Bgra(200, 0, 0), Bgra(0, 0, 200)},
                        {1, 3, 2, 1, 2, 1});
    ChangeColorDepth(image, 2);
    ASSERT_EQ(image.GetBpp(), 4);
    std::vector<PaletteEntry> expected = {Bgra(0, 0, 0), Bgra(0, 40, 60), Bgra(100, 0, 0),
                                          Bgra(133, 0, 66)};
    expected.resize(16, Bgra(0, 0, 0));
    EXPECT_EQ(PaletteOf(image), expected);
    // (0,0,200) is nearer to (0,40,60) than to (133,0,66).
    EXPECT_EQ(Indices(image), (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 2, 3, 3, 1}));
}

// Depths the kit does not store are kept at the next stored depth, with only
// the first 2^v entries filled and used.
TEST(ChangeColorDepth, OddDepthsUseTheirColourCountInTheNextStoredDepth) {
    struct Case {
        std::int32_t requested;
        std::int32_t stored;
    };
    for (const Case c : {Case{3, 4}, Case{5, 8}, Case{6, 8}, Case{7, 8}}) {
        SCOPED_TRACE(c.requested);
        Image image = MakeRgb(64, 64, [](std::int32_t x, std::int32_t y) {
            return Bgra(static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                        static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
        });
        ChangeColorDepth(image, c.requested);
        ASSERT_EQ(image.GetBpp(), c.stored);
        const std::uint32_t colours = 1u << c.requested;
        const std::vector<std::uint8_t> indices = Indices(image);
        const std::set<std::uint8_t> used(indices.begin(), indices.end());
        EXPECT_GT(used.size(), colours / 2);
        EXPECT_LT(*used.rbegin(), colours);
        for (std::uint32_t i = colours; i < image.GetPaletteSize(); ++i) {
            ASSERT_EQ(image.GetPalette()[i], Bgra(0, 0, 0)) << i;
        }
    }
}

TEST(ChangeColorDepth, RequestsThatKeepTheImage) {
    const std::vector<PaletteEntry> palette = {Bgra(10, 20, 30, 4), Bgra(200, 100, 50, 0)};
    const std::vector<std::uint8_t> indices = {1, 0, 1};
    struct Case {
        std::int32_t bpp;
        std::int32_t requested;
    };
    for (const Case c : {Case{1, 0}, Case{1, 1}, Case{1, 2}, Case{1, 3}, Case{4, 5}, Case{4, 6},
                         Case{4, 7}, Case{8, 8}}) {
        Image image = MakeIndexed(c.bpp, 3, 1, palette, indices);
        image.AlphaPaletteEnable(true);
        const std::vector<PaletteEntry> paletteBefore = PaletteOf(image);
        ChangeColorDepth(image, c.requested);
        EXPECT_EQ(image.GetBpp(), c.bpp) << c.bpp << " <- " << c.requested;
        EXPECT_EQ(PaletteOf(image), paletteBefore);
        EXPECT_EQ(Indices(image), indices);
        EXPECT_TRUE(image.AlphaPaletteIsEnabled());
    }
}

TEST(ChangeColorDepth, RaisingKeepsColours) {
    const std::vector<PaletteEntry> palette = {Bgra(10, 20, 30), Bgra(200, 100, 50)};
    const std::vector<std::uint8_t> indices = {1, 0, 1, 1};
    {
        Image image = MakeIndexed(1, 4, 1, palette, indices);
        ChangeColorDepth(image, 4);
        EXPECT_EQ(image.GetBpp(), 4);
        EXPECT_EQ(Indices(image), indices);
        EXPECT_EQ(image.GetPalette()[1], palette[1]);
    }
    {
        Image image = MakeIndexed(8, 4, 1, palette, indices);
        const std::vector<PaletteEntry> before = Colours(image);
        ChangeColorDepth(image, 24);
        EXPECT_EQ(image.GetBpp(), 24);
        EXPECT_EQ(Colours(image), before);
    }
}

TEST(ChangeColorDepth, PaletteAlphaIsAveragedAndStays) {
    // 8-bit source whose palette carries alpha: the two merged entries carry
    // the weighted mean alpha, and palette alpha stays on.
    Image image = MakeIndexed(
        8, 4, 1,
        {Bgra(0, 0, 0, 10), Bgra(0, 0, 255, 30), Bgra(0, 255, 0, 100), Bgra(255, 0, 0, 200)},
        {0, 1, 2, 3});
    image.AlphaPaletteEnable(true);
    ChangeColorDepth(image, 1);
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPalette()[0], Bgra(0, 0, 127, 20));
    EXPECT_EQ(image.GetPalette()[1], Bgra(127, 127, 0, 150));
    EXPECT_TRUE(image.AlphaPaletteIsEnabled());
}

TEST(ChangeColorDepth, FewColoursAtEightBitsMapToTheirLeaves) {
    // Three colours, v = 8: 253 black entries take part in the search, yet
    // near-black (1, 1, 1) still finds its own leaf.
    Image image = Strip({Bgra(1, 1, 1), Bgra(250, 0, 0), Bgra(0, 0, 9)}, {2, 2, 2});
    const std::vector<PaletteEntry> before = Colours(image);
    ChangeColorDepth(image, 8);
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(Colours(image), before);
    const std::vector<std::uint8_t> indices = Indices(image);
    const std::set<std::uint8_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), 3u);
    for (std::uint32_t i = 3; i < 256; ++i) {
        ASSERT_EQ(image.GetPalette()[i], Bgra(0, 0, 0)) << i;
    }
}

}  // namespace
}  // namespace pictavor
