// Small metafiles written record by record, rendered, and checked at a few
// pixels each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "imaging/codecs/metafile_codec.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "metafile_writer.h"

namespace pictavor {
namespace {

using testing::ByteWriter;
using testing::EmfWriter;
using testing::PackedDib;
using testing::Rgb;
using testing::WmfWriter;

// Colours are packed with red in the lowest byte, then green, then blue, as Windows metafiles
// store them. Hence 0xFF0000 is blue, and yellow, which is red plus green, is 0x00FFFF.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kYellow = 0x00FFFF;

// A position in the rendered picture, counted from the top-left corner with y growing downwards.
struct Pixel {
    int x;
    int y;
};

// Unpacks `rgb` from its lowest byte upwards and compares channel by channel, so the tolerance
// bounds each channel's own difference, not their sum. With the default of 40, a red of 215 still
// passes for kRed and 214 does not.
bool Near(const Image& image, Pixel p, std::uint32_t rgb, int tolerance = 40) {
    const PaletteEntry c = image.GetPixelColor(p.x, p.y);
    return std::abs(c.red - int(rgb & 0xFF)) <= tolerance &&
           std::abs(c.green - int((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(c.blue - int((rgb >> 16) & 0xFF)) <= tolerance;
}

// Gives the actual colour for failure messages, since a bare false from Near would not tell how
// far off the pixel was.
std::string Describe(const Image& image, Pixel p) {
    const PaletteEntry c = image.GetPixelColor(p.x, p.y);
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") is rgb(" +
           std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) +
           ")";
}

// Used for plain and enhanced metafiles alike, so both are expected to report kFormatWmf. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; after a failed decode the caller therefore goes on with whatever image came out.
Image Decode(const std::vector<std::uint8_t>& bytes) {
    Image image;
    EXPECT_TRUE(image.Decode(bytes.data(), bytes.size())) << pictavor::Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), kFormatWmf);
    return image;
}

// Uses EXPECT so that one wrong pixel does not hide the others; the message names the position and
// the colour found there.
void ExpectColours(const Image& image, const std::vector<Pixel>& pixels, std::uint32_t rgb) {
    for (Pixel p : pixels) {
        EXPECT_TRUE(Near(image, p, rgb)) << Describe(image, p);
    }
}

// --- EMF record bodies -------------------------------------------------------

constexpr std::int32_t kStockNullPen = static_cast<std::int32_t>(0x80000008u);

// Creates a solid brush in slot 1, selects it, then selects the stock null pen, so that shapes
// drawn next are filled without an outline. Stock objects are told from slots by the high bit of
// the handle, which is why that constant is negative as a signed integer. The writer is returned
// so that a caller can chain the drawing record.
EmfWriter& EmfSolidBrush(EmfWriter& emf, std::uint32_t rgb) {
    emf.Ints(39, {1, 0, static_cast<std::int32_t>(rgb), 0});  // brush in slot 1
    emf.Ints(37, {1});
    return emf.Ints(37, {kStockNullPen});
}

// --- mapping -----------------------------------------------------------------

struct MappingCase {
    // One picture together with the size it must have. `file` is a function, so the bytes are
    // built inside the loop, under the trace that names the case. Pixels in `inside` must be red,
    // those in `outside` must still be the white background.
    const char* name;
    std::function<std::vector<std::uint8_t>()> file;
    int width;
    int height;
    std::vector<Pixel> inside;
    std::vector<Pixel> outside;
};

// Starts a drawing whose shapes have a red inside and no outline. The pen is created before the
// brush and new objects take the lowest free slot, so the pen is in slot 0 and the brush in slot
// 1; the tests with hostile records select them again by these numbers.
WmfWriter RedFill() {
    WmfWriter w;
    w.NullPen().Brush(kRed);
    return w;
}

// Each case draws a red rectangle, one of them two, through another combination of header, window,
// viewport and transform. The sample pixels lie well away from the computed edges, so a rounding
// difference of a pixel does not matter, while a wrong scale, origin or direction does.
TEST(MetafileTest, FilledRectangleLandsWhereTheMappingSays) {
    const std::vector<MappingCase> cases = {
        {"placeable box in twips",
         [] { return RedFill().Rectangle(720, 0, 1440, 720).Build(true, 0, 0, 1440, 720, 1440); },
         96,
         48,
         {{70, 24}, {93, 3}},
         {{20, 24}, {45, 40}}},
        {"placeable box away from the origin",
         [] {
             // The box spans 100 units at 100 units per inch, and an inch is 96 pixels, so the
             // picture is 96 x 96. Less the box's corner (1000, 2000), the rectangle starts at
             // (50, 0) and ends at (100, 50), which is the upper right quarter.
             return RedFill()
                 .Rectangle(1050, 2000, 1100, 2050)
                 .Build(true, 1000, 2000, 1100, 2100, 100);
         },
         96,
         96,
         {{72, 24}},
         {{24, 24}, {72, 72}}},
        {"headerless window origin and extent",
         [] {
             WmfWriter w;
             // Records 0x020B and 0x020C take y before x, so this window starts at (100, 100) and
             // is 200 wide and 100 high. Without a placeable header that extent gives the picture
             // size at one pixel per unit, and the rectangle lands at 50 to 100 on both axes.
             w.Record(0x0103, {8}).Record(0x020B, {100, 100}).Record(0x020C, {100, 200});
             w.NullPen().Brush(kRed).Rectangle(150, 150, 200, 200);
             return w.Build();
         },
         200,
         100,
         {{75, 75}},
         {{25, 25}, {150, 75}}},
        {"headerless without a window: the drawing's box",
         [] {
             WmfWriter w = RedFill();
             // The two rectangles together span 20 to 120 across and 10 to 110 down, which gives
             // the 100 x 100 size. Moved to that corner, the first one covers 0 to 40 and the
             // second 80 to 100 on both axes.
             w.Rectangle(20, 10, 60, 50).Rectangle(100, 90, 120, 110);
             return w.Build();
         },
         100,
         100,
         {{20, 20}, {90, 90}},
         {{60, 20}, {20, 70}}},
        {"viewport extent halves the picture",
         [] {
             WmfWriter w = RedFill();
             // A window of 200 x 100 units shown in a viewport of 100 x 50 halves both axes: the
             // 100-unit square covers 50 pixels each way, while the picture size still comes from
             // the placeable box.
             w.Record(0x020C, {100, 200}).Record(0x020E, {50, 100}).Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 200, 100, 96);
         },
         200,
         100,
         {{25, 25}},
         {{75, 25}, {25, 75}}},
        {"isotropic keeps the aspect",
         [] {
             WmfWriter w = RedFill();
             // The window is 100 x 100 and the viewport 200 wide by 100 high, so the scales would
             // be 2 and 1. The isotropic mode uses the smaller one for both axes, and the square
             // ends at x 100.
             w.Record(0x0103, {7}).Record(0x020C, {100, 100}).Record(0x020E, {100, 200});
             w.Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 200, 100, 96);
         },
         200,
         100,
         {{50, 50}},
         {{150, 50}}},
        {"anisotropic stretches",
         [] {
             WmfWriter w = RedFill();
             // The extents are those of the isotropic case and only the mode differs: now x keeps
             // its own scale of 2, and the square reaches across all 200 pixels.
             w.Record(0x0103, {8}).Record(0x020C, {100, 100}).Record(0x020E, {100, 200});
             w.Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 200, 100, 96);
         },
         200,
         100,
         {{50, 50}, {150, 50}},
         {}},
        {"tenths of millimetres grow upwards",
         [] {
             WmfWriter w = RedFill();
             // The viewport origin is put at y 100, the bottom edge, because y grows upwards in
             // this mode. 100 tenths of a millimetre are 10 mm, about 38 pixels at 96 per inch, so
             // the square covers x 0 to 38 and y 62 to 100.
             w.Record(0x0103, {2}).Record(0x020D, {100, 0}).Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 200, 100, 96);
         },
         200,
         100,
         {{18, 80}},
         {{18, 40}, {60, 80}}},
        {"enhanced metafile frame",
         [] {
             // The frame is given in hundredths of a millimetre: 2540 is one inch, or 96 pixels,
             // and 1270 is 48.
             EmfWriter emf(2540, 1270);
             EmfSolidBrush(emf, kRed).Ints(43, {48, 0, 96, 48});
             return emf.Build();
         },
         96,
         48,
         {{70, 24}},
         {{20, 24}}},
        {"enhanced metafile world transform",
         [] {
             EmfWriter emf(2540, 2540);
             ByteWriter xform;
             // The matrix comes in the order m11, m12, m21, m22, dx, dy. It halves both axes and
             // then moves right by 48, so the rectangle of 0 to 96 ends up at x 48 to 96 and y 0
             // to 48.
             for (float v : {0.5f, 0.0f, 0.0f, 0.5f, 48.0f, 0.0f}) {
                 xform.F32(v);
             }
             emf.Record(35, xform.Bytes());
             EmfSolidBrush(emf, kRed).Ints(43, {0, 0, 96, 96});
             return emf.Build();
         },
         96,
         96,
         {{72, 24}},
         {{24, 24}, {72, 72}}},
        {"enhanced metafile anisotropic window",
         [] {
             EmfWriter emf(2540, 2540);
             // Ten window units cover 96 pixels, 9.6 each, so the rectangle from 5 to 10 fills the
             // lower right quarter, 48 to 96 on both axes.
             emf.Ints(17, {8}).Ints(9, {10, 10}).Ints(11, {96, 96});
             EmfSolidBrush(emf, kRed).Ints(43, {5, 5, 10, 10});
             return emf.Build();
         },
         96,
         96,
         {{72, 72}},
         {{24, 24}, {72, 24}}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is asserted before the colours, as the sample positions have a meaning only in
        // a picture of the expected size.
        const Image image = Decode(c.file());
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        ExpectColours(image, c.inside, kRed);
        ExpectColours(image, c.outside, kWhite);
    }
}

// --- fill mode ---------------------------------------------------------------

TEST(MetafileTest, PolygonFillModeDecidesWhetherTheStarCentreIsFilled) {
    // A five-pointed star drawn in one stroke: its centre is wound twice.
    std::vector<std::int32_t> words{5};
    // Steps of two fifths of a turn join every second corner, which makes the outline cross
    // itself. The first point is straight up at (50, 5), as y grows downwards; the second, 144
    // degrees on, is (76, 86).
    for (int k = 0; k < 5; ++k) {
        const double angle = -std::acos(-1.0) / 2 + k * 2 * (2 * std::acos(-1.0) / 5);
        words.push_back(static_cast<std::int32_t>(std::lround(50 + 45 * std::cos(angle))));
        words.push_back(static_cast<std::int32_t>(std::lround(50 + 45 * std::sin(angle))));
    }
    // The polygon record holds 16-bit words: the point count, already the first element of
    // `words`, then an x and a y for each point.
    ByteWriter polygon;
    for (std::int32_t w : words) {
        polygon.I16(static_cast<std::int16_t>(w));
    }
    // Mode 1 fills where the number of crossings is odd, mode 2 where the winding is not zero. The
    // centre is wound twice, so it stays empty in the first and is filled in the second.
    const struct {
        int mode;
        std::uint32_t centre;
    } cases[] = {{1, kWhite}, {2, kRed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        WmfWriter w = RedFill();
        w.Record(0x0106, {c.mode}).Record(0x0324, {}, polygon.Bytes());
        const Image image = Decode(w.Build(true, 0, 0, 100, 100, 96));
        ExpectColours(image, {{50, 50}}, c.centre);
        // The tips are wound once and must be red in both modes, which shows that the star itself
        // was drawn even where its centre is white.
        ExpectColours(image, {{50, 12}}, kRed);  // a tip
        ExpectColours(image, {{5, 95}}, kWhite);
    }
}

// --- text --------------------------------------------------------------------

struct InkBox {
    // Starts as an empty box with the minimum above and the maximum below any real position, so
    // the first matching pixel sets all four. An empty box would pass most bound checks, so
    // callers look at `count` first.
    int count = 0;
    int minX = std::numeric_limits<int>::max();
    int maxX = -1;
    int minY = std::numeric_limits<int>::max();
    int maxY = -1;
};

// The wide tolerance of 90 also takes in the darker part of smoothed glyph edges: blue ink on
// white counts once red and green have fallen to 90 or less, which is about two thirds coverage.
InkBox FindInk(const Image& image, std::uint32_t rgb) {
    InkBox box;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (Near(image, {x, y}, rgb, 90)) {
                ++box.count;
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    return box;
}

// One byte per character, with no length and no terminator; the text record adds its own count and
// padding.
std::vector<std::uint8_t> Text8(const std::string& text) {
    return {text.begin(), text.end()};
}

// The same word is drawn around one reference point with different alignments, and only the side
// on which the ink falls is checked. That keeps the test independent of the glyph shapes and
// widths of the font that is found.
TEST(MetafileTest, TextAppearsInItsColourOnTheSideItsAlignmentSays) {
    const struct {
        const char* name;
        int align;
        int x;
        int y;
        // The bounds leave one pixel of slack on the side of the reference point, such as 99 for
        // text starting at x 100. On the free side they mostly reach the picture edge. Text on the
        // baseline at y 50 may come down to 52.
        int minX, maxX, minY, maxY;  // where the ink may be
    } cases[] = {
        {"left top", 0, 100, 10, 99, 199, 9, 59},
        {"right top", 2, 100, 10, 0, 101, 9, 59},
        {"centre top", 6, 100, 10, 40, 160, 9, 59},
        {"left baseline", 24, 100, 50, 99, 199, 0, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter w;
        ByteWriter face;
        for (char ch : std::string("Sans")) {
            face.U8(static_cast<std::uint8_t>(ch));
        }
        face.U8(0);
        // The height of -40 asks for a character height of 40 units, not for a line height. The
        // last four words hold the remaining font fields, two bytes in each, and the face name
        // follows. The font is the first object in this file, hence slot 0.
        w.Record(0x02FB, {-40, 0, 0, 0, 700, 0, 0, 0, 0}, face.Bytes()).Select(0);
        // The colour is split into two words with the low one first: blue, 0xFF0000, becomes
        // 0x0000 and 0x00FF.
        w.Record(0x0209, {int(kBlue & 0xFFFF), int(kBlue >> 16)});
        w.Record(0x0102, {1}).Record(0x012E, {c.align});
        ByteWriter params;
        // This text record puts the string between its length and its position. Three characters
        // need a padding byte to bring the position back to a word boundary, and y is written
        // before x.
        params.U16(3);
        params.Append(Text8("HHH"));
        params.U8(0);
        params.I16(static_cast<std::int16_t>(c.y));
        params.I16(static_cast<std::int16_t>(c.x));
        w.Record(0x0521, {}, params.Bytes());
        const Image image = Decode(w.Build(true, 0, 0, 200, 60, 96));
        const InkBox ink = FindInk(image, kBlue);
        // Must come before the bounds, since a picture without any ink would pass them.
        ASSERT_GT(ink.count, 20);
        EXPECT_GE(ink.minX, c.minX);
        EXPECT_LE(ink.maxX, c.maxX);
        EXPECT_GE(ink.minY, c.minY);
        EXPECT_LE(ink.maxY, c.maxY);
    }
}

// The text record with `options`, after a bold 40-pixel font, blue text and
// an opaque yellow background are set up.
std::vector<std::uint8_t> EnhancedText(std::uint32_t options) {
    // At 2540 hundredths of a millimetre per inch and 96 pixels per inch, 1587 comes to 59.98 and
    // is rounded to 60.
    EmfWriter emf(5080, 1587);  // 192 x 60 pixels
    ByteWriter font;
    font.I32(1);  // slot
    for (std::int32_t v : {-40, 0, 0, 0, 400}) {
        font.I32(v);
    }
    // Eight bytes of style, character set and quality fields, all zero. The face name after them
    // has a fixed length of 32 two-byte units and is written in full.
    font.U32(0);
    font.U32(0);
    for (int i = 0; i < 32; ++i) {
        font.U16(0);
    }
    emf.Record(82, font.Bytes()).Ints(37, {1});
    emf.Ints(24, {static_cast<std::int32_t>(kBlue)}).Ints(25, {static_cast<std::int32_t>(kYellow)});
    emf.Ints(18, {2});  // opaque background
    ByteWriter text;
    for (std::int32_t v : {0, 0, 0, 0, 1}) {
        text.I32(v);  // bounds, graphics mode
    }
    text.F32(0);
    text.F32(0);
    text.I32(20);  // reference
    text.I32(10);
    text.U32(3);   // characters
    // The 76 bytes are the 8-byte record header, 20 of bounds and mode, 8 of scales, 8 of
    // reference point, 12 of count, offset and options, 16 of rectangle and 4 for the offset of
    // the advances. A field added before the string changes this number.
    text.U32(76);  // string offset from the record start
    text.U32(options);
    // An empty rectangle, its right and bottom lying before its left and top, so the yellow seen
    // in the test comes from the background mode and not from a rectangle filled by the record.
    for (std::int32_t v : {0, 0, -1, -1}) {
        text.I32(v);
    }
    text.U32(0);  // no advances
    // The count of 3 is in 16-bit units, and each of these characters takes one. The middle one
    // lies outside ASCII, so the string also exercises wide characters.
    for (char16_t ch : std::u16string(u"HÉH")) {
        text.U16(ch);
    }
    emf.Record(84, text.Bytes());
    return emf.Build();
}

// Ink and background must both begin at the reference point (20, 10), with a pixel of slack. The
// pixel at (5, 5) shows that the opaque background stays with the text and does not flood the
// picture.
TEST(MetafileTest, EnhancedTextDrawsInTextColourOverAnOpaqueBackground) {
    const Image image = Decode(EnhancedText(0));
    const InkBox ink = FindInk(image, kBlue);
    ASSERT_GT(ink.count, 20);
    EXPECT_GE(ink.minX, 19);
    EXPECT_GE(ink.minY, 9);
    const InkBox background = FindInk(image, kYellow);
    EXPECT_GT(background.count, 20);
    EXPECT_GE(background.minX, 19);
    EXPECT_TRUE(Near(image, {5, 5}, kWhite));
}

// With option 0x10 the string holds glyph numbers of one particular font. Read as characters they
// would come out as unrelated letters, so no blue may appear, while the file as a whole still has
// to decode.
TEST(MetafileTest, GlyphIndexTextIsNotDrawnAsCharacters) {
    const Image image = Decode(EnhancedText(0x10));
    EXPECT_EQ(FindInk(image, kBlue).count, 0);
}

// --- bitmaps -----------------------------------------------------------------

struct Quadrants {
    // For depths with a palette `pixels` holds indices into it, otherwise the colours themselves.
    // `expected` has the same order of corners as `pixels`.
    std::vector<std::uint32_t> palette;
    std::vector<std::uint32_t> pixels;  // top-left, top-right, bottom-left, bottom-right
    std::vector<std::uint32_t> expected;
};

// One bit can name only two colours, so that depth uses a diagonal pattern: indices 0, 1, 1, 0
// give red, blue, blue, red. This still tells a flipped or mirrored bitmap from a correct one. The
// depths without a palette pass the colours through.
Quadrants QuadrantsFor(int bpp) {
    const std::vector<std::uint32_t> four{kRed, kGreen, kBlue, kYellow};
    switch (bpp) {
        case 1:
            return {{kRed, kBlue}, {0, 1, 1, 0}, {kRed, kBlue, kBlue, kRed}};
        case 4:
        case 8:
            return {four, {0, 1, 2, 3}, four};
        default:
            return {{}, four, four};
    }
}

// Expects a 2 x 2 bitmap stretched over the square from 20 to 60, 20 pixels for each source pixel.
// The four samples are the centres of those blocks, and the white ones lie just outside the
// square.
void ExpectQuadrants(const Image& image, const std::vector<std::uint32_t>& expected) {
    ExpectColours(image, {{30, 30}}, expected[0]);
    ExpectColours(image, {{50, 30}}, expected[1]);
    ExpectColours(image, {{30, 50}}, expected[2]);
    ExpectColours(image, {{50, 50}}, expected[3]);
    ExpectColours(image, {{10, 10}, {70, 70}, {50, 10}}, kWhite);
}

// Each depth goes through four kinds of record that differ in the order and size of their fields
// but must paint the same square, so ExpectQuadrants serves them all.
TEST(MetafileTest, BitmapRecordsAreDrawnWhereTheyArePlaced) {
    const std::uint32_t srcCopy = 0x00CC0020;
    // Plain metafiles carry the copy operation 0x00CC0020 as two words, low word first. The later
    // tests write the same pair directly as 0x20, 0xCC.
    const int lo = int(srcCopy & 0xFFFF);
    const int hi = int(srcCopy >> 16);
    for (int bpp : {1, 4, 8, 24, 32}) {
        const Quadrants q = QuadrantsFor(bpp);
        const std::vector<std::uint8_t> dib = PackedDib(2, 2, bpp, q.palette, q.pixels);
        {
            SCOPED_TRACE("stretch record, depth " + std::to_string(bpp));
            WmfWriter w;
            // The parameters run from the last to the first: source height and width, source y and
            // x, then destination height, width, y and x. The 0 after the operation tells how the
            // palette is to be read; the next record kind has no such word.
            w.Record(0x0F43, {lo, hi, 0, 2, 2, 0, 0, 40, 40, 20, 20}, dib);
            ExpectQuadrants(Decode(w.Build(true, 0, 0, 100, 100, 96)), q.expected);
        }
        {
            SCOPED_TRACE("stretch blit record, depth " + std::to_string(bpp));
            WmfWriter w;
            w.Record(0x0B41, {lo, hi, 2, 2, 0, 0, 40, 40, 20, 20}, dib);
            ExpectQuadrants(Decode(w.Build(true, 0, 0, 100, 100, 96)), q.expected);
        }
        {
            SCOPED_TRACE("bit blit record in a window of 5 units, depth " + std::to_string(bpp));
            WmfWriter w;
            // This record has no destination size of its own and draws at one logical unit per
            // bitmap pixel. A window of 5 units over 100 pixels makes each unit 20 pixels, so 2
            // units from position 1 cover 20 to 60.
            w.Record(0x020C, {5, 5}).Record(0x0940, {lo, hi, 0, 0, 2, 2, 1, 1}, dib);
            ExpectQuadrants(Decode(w.Build(true, 0, 0, 100, 100, 96)), q.expected);
        }
        {
            SCOPED_TRACE("enhanced stretch record, depth " + std::to_string(bpp));
            // The enhanced record refers to header and pixels separately, so the packed bitmap is
            // cut after its 40-byte header and 4 bytes for each palette entry. With four colours
            // the cut is at 56.
            const std::size_t infoSize = 40 + q.palette.size() * 4;
            const std::vector<std::uint8_t> info(dib.begin(), dib.begin() + infoSize);
            const std::vector<std::uint8_t> bits(dib.begin() + infoSize, dib.end());
            ByteWriter body;
            for (std::int32_t v : {0, 0, 0, 0, 20, 20, 0, 0, 2, 2}) {
                body.I32(v);
            }
            // Offsets count from the start of the record. The fixed part is 80 bytes including the
            // 8-byte record header, so the bitmap header begins at 80 and the pixels right after
            // it, at 136 for a palette of four.
            body.U32(80);
            body.U32(static_cast<std::uint32_t>(info.size()));
            body.U32(static_cast<std::uint32_t>(80 + info.size()));
            body.U32(static_cast<std::uint32_t>(bits.size()));
            body.U32(0);
            body.U32(srcCopy);
            body.I32(40);
            body.I32(40);
            body.Append(info);
            body.Append(bits);
            // 26.46 mm are 100 pixels at 96 per inch, so the sample positions of the plain
            // metafiles hold here too.
            EmfWriter emf(2646, 2646);
            emf.Record(81, body.Bytes());
            ExpectQuadrants(Decode(emf.Build()), q.expected);
        }
    }
}

TEST(MetafileTest, RunLengthEncodedBitmapsAreDrawn) {
    // Bottom row blue, yellow; top row red, green (palette indices 2, 3, 0, 1).
    const struct {
        int bpp;
        int compression;
        // The data is made of byte pairs. A count above zero repeats a value: in the 8-bit case 1,
        // 2 is one pixel of index 2; in the 4-bit case the value holds two indices used in turn,
        // so 2, 0x01 gives index 0 and then 1. The pair 0, 0 ends a row and 0, 1 ends the bitmap.
        std::vector<std::uint8_t> runs;
    } cases[] = {
        {8, 1, {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1}},
        {4, 2, {1, 0x20, 1, 0x30, 0, 0, 2, 0x01, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        ByteWriter dib;
        // A positive height of 2 means that rows are stored from the bottom up, which is why the
        // runs begin with the bottom row.
        for (std::int32_t v : {40, 2, 2}) {
            dib.I32(v);
        }
        dib.U16(1);
        dib.U16(static_cast<std::uint16_t>(c.bpp));
        for (std::uint32_t v :
             {std::uint32_t(c.compression), std::uint32_t(c.runs.size()), 0u, 0u, 4u, 0u}) {
            dib.U32(v);
        }
        // Palette entries are stored as blue, green, red and a spare byte, the reverse of the
        // packed constants, so the highest byte goes first.
        for (std::uint32_t colour : {kRed, kGreen, kBlue, kYellow}) {
            dib.U8(static_cast<std::uint8_t>(colour >> 16));
            dib.U8(static_cast<std::uint8_t>(colour >> 8));
            dib.U8(static_cast<std::uint8_t>(colour));
            dib.U8(0);
        }
        dib.Append(c.runs);
        WmfWriter w;
        w.Record(0x0F43, {0x20, 0xCC, 0, 2, 2, 0, 0, 40, 40, 20, 20}, dib.Bytes());
        ExpectQuadrants(Decode(w.Build(true, 0, 0, 100, 100, 96)), {kRed, kGreen, kBlue, kYellow});
    }
}

// Only one source row is stretched over the whole square, so the upper and lower samples must
// agree. Counting rows from the top instead would give blue and yellow.
TEST(MetafileTest, BitmapSourceRectangleCountsFromTheBottomRow) {
    // In a bottom-up bitmap, source y 1 with height 1 is the top row.
    const Quadrants q = QuadrantsFor(24);
    const std::vector<std::uint8_t> dib = PackedDib(2, 2, 24, q.palette, q.pixels);
    WmfWriter w;
    w.Record(0x0F43, {0x20, 0xCC, 0, 1, 2, 1, 0, 40, 40, 20, 20}, dib);
    ExpectQuadrants(Decode(w.Build(true, 0, 0, 100, 100, 96)), {kRed, kGreen, kRed, kGreen});
}

// A blit record of the alpha-blend / transparent-blit layout with a packed
// bitmap of `width` x 1 pixels drawn over the whole 96 x 96 picture.
std::vector<std::uint8_t> BlendRecordBody(std::uint32_t parameter, int width, int bpp,
                                          const std::vector<std::uint32_t>& pixels) {
    // The bitmap is one pixel high and has no palette, so its header is exactly 40 bytes; the
    // offsets below depend on that.
    const std::vector<std::uint8_t> dib = PackedDib(width, 1, bpp, {}, pixels);
    ByteWriter body;
    for (std::int32_t v : {0, 0, 0, 0, 0, 0, 96, 96}) {
        body.I32(v);  // bounds, destination
    }
    // The one field whose meaning depends on the record type: for the alpha blend it packs the
    // constant opacity and the per-pixel flag, for the transparent blit it is the colour to leave
    // out.
    body.U32(parameter);
    body.I32(0);  // source origin
    body.I32(0);
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
        body.F32(v);
    }
    body.U32(0);    // background colour
    body.U32(0);    // usage
    // The fixed part is 108 bytes with the record header, and the 40-byte bitmap header puts the
    // pixels at 148. The source width and height written after these four numbers belong to the
    // fixed part.
    body.U32(108);  // bitmap header offset and size, bits offset and size
    body.U32(40);
    body.U32(148);
    body.U32(static_cast<std::uint32_t>(dib.size() - 40));
    body.I32(width);
    body.I32(1);
    body.Append(dib);
    return body.Bytes();
}

TEST(MetafileTest, AlphaBlendAndTransparentBlitsComposite) {
    const struct {
        const char* name;
        // Type 114 blends and 116 leaves out a key colour. A premultiplied pixel is added to what
        // remains of the background: red 128 with alpha 128 over white gives 128 + 127 = 255 for
        // red and 127 for the others. Blending the stored red by alpha once more would darken it.
        std::uint32_t type;
        std::vector<std::uint8_t> body;
        std::uint32_t left;
        std::uint32_t right;
    } cases[] = {
        // Premultiplied half-transparent red over white.
        {"per-pixel alpha", 114, BlendRecordBody(0x01FF0000, 1, 32, {0x80 | (0x80u << 24)}),
         Rgb(255, 127, 127), Rgb(255, 127, 127)},
        {"constant opacity", 114, BlendRecordBody(0x00800000, 1, 24, {kBlue}), Rgb(127, 127, 255),
         Rgb(127, 127, 255)},
        {"colour key", 116, BlendRecordBody(kGreen, 2, 24, {kGreen, kRed}), kWhite, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter emf(2540, 2540);
        emf.Record(c.type, c.body);
        const Image image = Decode(emf.Build());
        // The tolerance is 12 instead of 40 because the blended colours are half-tones, and errors
        // in the blending are smaller than a swap of pure colours. The two samples lie in
        // different halves, which matters for the two-pixel key bitmap.
        EXPECT_TRUE(Near(image, {20, 50}, c.left, 12)) << Describe(image, {20, 50});
        EXPECT_TRUE(Near(image, {75, 50}, c.right, 12)) << Describe(image, {75, 50});
    }
}

TEST(MetafileTest, ArcDirectionDecidesWhichPartOfThePieIsDrawn) {
    // From the right to the top: a quarter counter-clockwise, three quarters
    // clockwise.
    const struct {
        int direction;
        std::uint32_t upperRight;
        std::uint32_t lowerLeft;
    } cases[] = {{1, kRed, kWhite}, {2, kWhite, kRed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        EmfWriter emf(2540, 2540);
        EmfSolidBrush(emf, kRed).Ints(57, {c.direction});
        // The pie fills the 96 x 96 box, with its start ray through (96, 48) and its end ray
        // through (48, 0). Both directions use the same rays, so the two results are complements
        // of each other.
        emf.Ints(47, {0, 0, 96, 96, 96, 48, 48, 0});
        const Image image = Decode(emf.Build());
        ExpectColours(image, {{70, 30}}, c.upperRight);
        ExpectColours(image, {{30, 70}}, c.lowerLeft);
        // The remaining two quarters lie outside the short sweep and inside the long one, so they
        // go with the lower left.
        ExpectColours(image, {{30, 30}, {70, 70}}, c.lowerLeft);
    }
}

// --- curves and paths --------------------------------------------------------

TEST(MetafileTest, EnhancedBezierPathIsFilled) {
    // The path is opened, given a start point and one curve, closed and ended before it is filled.
    // The fill has to use the brush selected before the path began.
    EmfWriter emf(2540, 2540);
    EmfSolidBrush(emf, kRed);
    emf.Record(59, {});
    emf.Ints(27, {10, 50});
    ByteWriter curve;
    for (std::int32_t v : {0, 0, 0, 0}) {
        curve.I32(v);
    }
    curve.U32(3);
    // Two control points and an end point; the curve starts from the current point (10, 50).
    // Halfway it reaches y = (50 + 3*10 + 3*10 + 50) / 8 = 20, so it peaks at (48, 20).
    for (std::int16_t v : {10, 10, 86, 10, 86, 50}) {
        curve.I16(v);
    }
    emf.Record(88, curve.Bytes());
    emf.Record(61, {}).Record(60, {}).Ints(62, {0, 0, 0, 0});
    const Image image = Decode(emf.Build());
    ExpectColours(image, {{48, 35}, {30, 45}}, kRed);
    // The point (48, 12) lies above the curve but below the control points at y 10, so a fill of
    // the control polygon would be caught here. (48, 60) lies under the closing line at y 50.
    ExpectColours(image, {{48, 12}, {48, 60}, {5, 45}}, kWhite);
}

TEST(MetafileTest, ShapesWithPenAndBrush) {
    // Ellipse, rounded rectangle, pie and a thick pen line, each checked at its
    // inside and just outside its bounds.
    WmfWriter w;
    // Objects get slots in the order of creation: the blue pen 0, the red brush 1, and the green
    // pen further down 2.
    w.Pen(0, 0, kBlue).Select(0).SolidBrush(kRed).Select(1);
    // Boxes are stored as bottom, right, top, left; the rounded rectangle has its corner height
    // and width in front of them, the pie its two ray points.
    w.Record(0x0418, {40, 40, 0, 0});                        // ellipse 0..40
    w.Record(0x061C, {10, 10, 40, 100, 0, 60});              // rounded rect 60..100 x 0..40
    // The ray points (60, 100) and (100, 60) both lie on the diagonal through the centre (80, 80).
    // The piece drawn is the one below that diagonal, so (90, 85) is red and (68, 75) stays white.
    w.Record(0x081A, {60, 100, 100, 60, 100, 100, 60, 60});  // quarter pie, top-right
    w.Pen(0, 6, kGreen).Select(2);
    // Positions have y first: the line runs from (0, 90) to (50, 90). A pen 6 wide covers about y
    // 87 to 93, so (25, 88) is green as well.
    w.Record(0x0214, {90, 0}).Record(0x0213, {90, 50});  // horizontal line at y 90
    const Image image = Decode(w.Build(true, 0, 0, 100, 100, 96));
    ExpectColours(image, {{20, 20}, {80, 20}, {90, 85}}, kRed);
    ExpectColours(image, {{2, 2}, {68, 75}, {50, 50}}, kWhite);
    ExpectColours(image, {{25, 90}, {25, 88}}, kGreen);
}

// --- clipping ----------------------------------------------------------------

TEST(MetafileTest, ClipRectanglesLimitDrawingUntilRestored) {
    const struct {
        const char* name;
        // Each file paints the whole picture red under a different clip, so the colours of the two
        // halves show directly which part was let through.
        std::function<std::vector<std::uint8_t>()> file;
        std::uint32_t left;
        std::uint32_t right;
    } cases[] = {
        {"intersect",
         [] {
             WmfWriter w = RedFill();
             // The clip box is stored as bottom, right, top, left, so it is the left half, x 0 to
             // 50.
             w.Record(0x0416, {100, 50, 0, 0}).Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 100, 100, 96);
         },
         kRed, kWhite},
        {"exclude",
         [] {
             WmfWriter w = RedFill();
             w.Record(0x0415, {100, 50, 0, 0}).Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 100, 100, 96);
         },
         kWhite, kRed},
        {"restored by the save stack",
         [] {
             WmfWriter w = RedFill();
             // The state is saved before the clip is set and -1 goes back to the latest save, so
             // the fill must no longer be limited. The brush was selected before the save and has
             // to be in force after the restore.
             w.Record(0x001E, {}).Record(0x0416, {100, 50, 0, 0}).Record(0x0127, {-1});
             w.Rectangle(0, 0, 100, 100);
             return w.Build(true, 0, 0, 100, 100, 96);
         },
         kRed, kRed},
        {"enhanced region replaces the clip",
         [] {
             EmfWriter emf(2646, 2646);
             emf.Ints(30, {0, 0, 10, 10});  // replaced below
             // 48 bytes of region data follow in copy mode: a 32-byte header with the count, the
             // size of the rectangles and their bounds, then one rectangle of 16 bytes, the right
             // half. If it were intersected with the earlier 10 x 10 clip, nothing would be left
             // to paint.
             emf.Ints(75, {48, 5, 32, 1, 1, 16, 50, 0, 100, 100, 50, 0, 100, 100});
             EmfSolidBrush(emf, kRed).Ints(43, {0, 0, 100, 100});
             return emf.Build();
         },
         kWhite, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = Decode(c.file());
        ExpectColours(image, {{25, 50}}, c.left);
        ExpectColours(image, {{75, 50}}, c.right);
    }
}

// --- robustness --------------------------------------------------------------

TEST(MetafileTest, UnknownRecordsAreSkipped) {
    WmfWriter w = RedFill();
    // The unknown record has parameters, so the player has to step over it by its stated size;
    // going on right after its header would read them as the next record.
    w.Record(0x0999, {1, 2, 3, 4, 5}).Rectangle(0, 0, 50, 100);
    ExpectColours(Decode(w.Build(true, 0, 0, 100, 100, 96)), {{25, 50}}, kRed);

    EmfWriter emf(2540, 2540);
    emf.Ints(250, {1, 2, 3});
    EmfSolidBrush(emf, kRed).Ints(43, {0, 0, 48, 96});
    ExpectColours(Decode(emf.Build()), {{24, 50}}, kRed);
}

// A record whose size does not fit ends the playback; what came before is
// kept, nothing after it is drawn.
TEST(MetafileTest, BrokenRecordEndsPlaybackAndKeepsWhatCameBefore) {
    const struct {
        const char* name;
        std::function<std::vector<std::uint8_t>()> file;
    } cases[] = {
        {"record longer than the file",
         [] {
             WmfWriter w = RedFill();
             // The stated size counts 16-bit words and reaches far beyond the file. The rectangle
             // after it is intact, yet its half must stay white, because with a broken size there
             // is no telling where the next record starts.
             w.Rectangle(0, 0, 50, 100).Raw(0x7FFFFFFF, 0x041B, {0, 0}).Rectangle(50, 0, 100, 100);
             return w.Build(true, 0, 0, 100, 100, 96);
         }},
        {"record shorter than its own header",
         [] {
             WmfWriter w = RedFill();
             // The header alone takes three words, two for the size and one for the function, so a
             // size of 1 cannot be true and would move the reader into the middle of this header.
             w.Rectangle(0, 0, 50, 100).Raw(1, 0x041B, {}).Rectangle(50, 0, 100, 100);
             return w.Build(true, 0, 0, 100, 100, 96);
         }},
        {"file cut in the middle of a record",
         [] {
             WmfWriter w = RedFill();
             w.Rectangle(0, 0, 50, 100).Rectangle(50, 0, 100, 100);
             std::vector<std::uint8_t> bytes = w.Build(true, 0, 0, 100, 100, 96, false);
             // Three bytes are one and a half parameters, so the last rectangle has its header but
             // not all of its coordinates and must not be drawn with what is left.
             bytes.resize(bytes.size() - 3);
             return bytes;
         }},
        {"enhanced record of size 4",
         [] {
             EmfWriter emf(2646, 2646);
             EmfSolidBrush(emf, kRed).Ints(43, {0, 0, 50, 100});
             ByteWriter bad;
             // An enhanced record begins with type and size, 8 bytes in all, so a size of 4 is
             // less than its own header.
             bad.U32(43);
             bad.U32(4);
             emf.Raw(bad.Bytes()).Ints(43, {50, 0, 100, 100});
             return emf.Build();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = Decode(c.file());
        ExpectColours(image, {{25, 50}}, kRed);
        ExpectColours(image, {{75, 50}}, kWhite);
    }
}

// Unlike a broken size, bad values inside a record of correct size must not stop the playback: the
// rectangle drawn after the hostile records has to appear.
TEST(MetafileTest, HostileRecordsAreSurvivedAndPlaybackGoesOn) {
    const struct {
        const char* name;
        std::function<void(WmfWriter&)> hostile;
    } cases[] = {
        {"thousands of saves, wild restores",
         [](WmfWriter& w) {
             // More saves than a real drawing needs, then restores to levels that do not exist,
             // relative and absolute, and finally enough single restores to empty whatever stack
             // is left.
             for (int i = 0; i < 3000; ++i) {
                 w.Record(0x001E, {});
             }
             w.Record(0x0127, {-5000}).Record(0x0127, {32000}).Record(0x0127, {0});
             for (int i = 0; i < 3000; ++i) {
                 w.Record(0x0127, {-1});
             }
         }},
        {"object indices out of range",
         [](WmfWriter& w) { w.Record(0x012D, {60000}).Record(0x01F0, {65535}); }},
        {"zero window extent",
         [](WmfWriter& w) {
             // Zero extents would be divisors in the mapping. They must also leave it usable,
             // because the rectangle that follows has to cover its pixel.
             w.Record(0x020C, {0, 0}).Record(0x020E, {0, 0});
         }},
        {"point counts beyond the record",
         [](WmfWriter& w) {
             // The first polygon claims 30000 points and holds one, the polyline claims 65535 and
             // holds none, and the last record claims three polygons of 1000 points each with a
             // single point behind them.
             w.Record(0x0324, {30000, 1, 2}).Record(0x0325, {65535});
             w.Record(0x0538, {3, 1000, 1000, 1000, 0, 0});
         }},
        {"bitmap larger than its data",
         [](WmfWriter& w) {
             ByteWriter dib;
             // At 24 bits a row would take 300000 bytes and the whole bitmap 30000000000, more
             // than 32 bits can hold, while the data ends inside the bitmap header.
             for (std::int32_t v : {40, 100000, 100000}) {
                 dib.I32(v);
             }
             dib.U16(1);
             dib.U16(24);
             w.Record(0x0F43, {0x20, 0xCC, 0, 100, 100, 0, 0, 50, 50, 0, 0}, dib.Bytes());
         }},
        {"text lengths beyond the record",
         [](WmfWriter& w) {
             // Both strings claim 5000 characters. The second record also sets options that call
             // for a rectangle, and too few words follow for even that.
             w.Record(0x0521, {5000, 0, 0}).Record(0x0A32, {0, 0, 5000, 6, 1, 2});
         }},
        {"enormous font and far coordinates",
         [](WmfWriter& w) {
             // The height -32768 has no positive counterpart in 16 bits, so its sign must be
             // changed in a wider type. Slot 2 is the first one free after the pen and brush of
             // RedFill.
             w.Record(0x02FB, {-32768, 0, 900, 0, 700, 0, 0, 0, 0}).Select(2);
             ByteWriter p;
             p.U16(2);
             p.U8('W');
             p.U8('W');
             p.I16(-32768);
             p.I16(32767);
             w.Record(0x0521, {}, p.Bytes());
             // The box is 65535 units wide and high, a difference that does not fit into 16 bits.
             w.Record(0x0418, {32767, 32767, -32768, -32768});
             w.Select(2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter w = RedFill();
        c.hostile(w);
        // The restores and the font selection may have changed the current objects, so pen and
        // brush are selected again before the rectangle that must appear.
        w.Select(0).Select(1).Rectangle(0, 0, 50, 100);
        const Image image = Decode(w.Build(true, 0, 0, 100, 100, 96));
        ExpectColours(image, {{25, 50}}, kRed);
    }
}

TEST(MetafileTest, HostileEnhancedRecordsAreSurvived) {
    const struct {
        const char* name;
        std::function<void(EmfWriter&)> hostile;
    } cases[] = {
        {"singular and non-finite world transforms",
         [](EmfWriter& emf) {
             ByteWriter zero, nan;
             for (int i = 0; i < 6; ++i) {
                 // A matrix of zeros maps everything to one point and has no inverse; one of NaN
                 // makes every coordinate unusable. The rectangle drawn later must still land at
                 // its plain position, so neither may remain in force.
                 zero.F32(0);
                 nan.F32(std::numeric_limits<float>::quiet_NaN());
             }
             emf.Record(35, zero.Bytes()).Record(35, nan.Bytes());
             // Added after the same six numbers were used for the record that sets a transform:
             // the record that combines one with the current transform needs a mode behind the
             // matrix.
             nan.U32(2);
             emf.Record(36, nan.Bytes());
         }},
        {"counts beyond the record",
         [](EmfWriter& emf) {
             // The count -1 reads as 4294967295 when unsigned. The count 1 << 30 times 4 bytes is
             // exactly 2 to the power of 32, which becomes 0 in 32-bit arithmetic and would slip
             // through a size check done that way.
             emf.Ints(3, {0, 0, 0, 0, -1}).Ints(8, {0, 0, 0, 0, 1 << 30, -1, 5});
             // These 17 numbers and the 8-byte header make 76 bytes, so the string offset of 76
             // points exactly at the end of the record, with no character behind it.
             emf.Ints(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 76, 0, 0, 0, 0, 0, 0});
             emf.Ints(75, {64, 5, 32, 1, 1 << 30, 0, 0, 0, 10, 10});
         }},
        {"handles out of range and bitmaps without bits",
         [](EmfWriter& emf) {
             emf.Ints(37, {1 << 30}).Ints(40, {-1}).Ints(39, {1 << 30, 0, 0, 0});
             // The record itself is 80 bytes long, so the bitmap header at 80 and the pixels at
             // 120 both lie entirely past its end.
             emf.Ints(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 1000, 0, 0xCC0020, 40, 40});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter emf(2646, 2646);
        c.hostile(emf);
        EmfSolidBrush(emf, kRed).Ints(43, {0, 0, 50, 100});
        ExpectColours(Decode(emf.Build()), {{25, 50}}, kRed);
    }
}

TEST(MetafileTest, RecognitionIsStrict) {
    MetafileCodec codec;
    // The undamaged file must be accepted first; only then does each refusal below come from the
    // one byte that was changed.
    std::vector<std::uint8_t> good = WmfWriter().Rectangle(0, 0, 1, 1).Build();
    ASSERT_TRUE(codec.Probe(good));
    const struct {
        const char* name;
        // Offsets into a file without placeable header: the fixed header takes 18 bytes and the
        // first record starts with its four-byte size, lowest byte first. Clearing byte 18 turns
        // its 7 words into 0, and 0x40 in byte 21 makes it more than a thousand million words.
        std::size_t offset;
        std::uint8_t value;
    } damage[] = {
        {"type", 0, 3},
        {"header size", 2, 10},
        {"version", 5, 2},
        {"first record size", 18, 0},
        {"first record beyond the file", 21, 0x40},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        std::vector<std::uint8_t> bad = good;
        bad[d.offset] = d.value;
        EXPECT_FALSE(codec.Probe(bad));
    }
    std::vector<std::uint8_t> emf = EmfWriter(100, 100).Build();
    ASSERT_TRUE(codec.Probe(emf));
    // Byte 40 begins the signature of an enhanced metafile; the first record's type and size alone
    // must not be enough to recognise one.
    emf[40] = 'X';
    EXPECT_FALSE(codec.Probe(emf));
    const std::vector<std::uint8_t> junk(200, 0x55);
    EXPECT_FALSE(codec.Probe(junk));
}

TEST(MetafileTest, PicturesAboveTheSizeLimitAreRefused) {
    const struct {
        const char* name;
        // At one unit per inch, 30000 units are 2880000 pixels a side; 2000000 hundredths of a
        // millimetre are about 75590. The size comes from a few header bytes, so it has to be
        // refused before a picture of that size is set up.
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"placeable box of 30000 inches", WmfWriter().Build(true, 0, 0, 30000, 30000, 1)},
        {"enhanced frame of 20 metres", EmfWriter(2000000, 2000000).Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_FALSE(image.Decode(c.file.data(), c.file.size()));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kTooLarge);
        // A refused picture must not leave a half-prepared image behind.
        EXPECT_FALSE(image.IsValid());
    }
    // A box smaller than a pixel still gives one pixel.
    const Image tiny = Decode(WmfWriter().Build(true, 0, 0, 1, 1, 1440));
    // One unit of 1440 to the inch is 96 / 1440, about 0.07 pixels, which would round to an empty
    // picture.
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
}

class MetafileSaveTest : public ::testing::Test {
  protected:
    // Must be declared before `folder_`, which refers to the path it holds: members are
    // initialised in the order of declaration.
    TestFolder testFolder_;
    const std::filesystem::path& folder_ = testFolder_.path();
};

TEST_F(MetafileSaveTest, SavingAsMetafileFailsAndKeepsTheExistingFile) {
    const std::vector<std::uint8_t> bytes =
        RedFill().Rectangle(0, 0, 50, 100).Build(true, 0, 0, 100, 100, 96);
    const Image image = Decode(bytes);
    const std::filesystem::path target = folder_ / "picture.wmf";
    { std::ofstream(target) << "keep me"; }
    // Saves under the picture's own type, as a plain save would. There is no encoder for it, and
    // that has to be found out before the target is opened for writing, or the file already there
    // would be lost.
    EXPECT_FALSE(image.Save(target, image.GetType()));
    EXPECT_EQ(image.LastStatus(), ImageStatus::kNoEncoder);
    std::ifstream in(target);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    // Counts the entries of the folder: the failed save may not leave a temporary file beside the
    // target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);

    // The same picture converts to another format.
    const std::filesystem::path png = folder_ / "picture.png";
    // Shows that the failure belongs to the format and not to the image, which is still usable
    // after it. Reading the file back checks the pixels that were really written.
    ASSERT_TRUE(image.Save(png, kFormatPng));
    Image reloaded;
    ASSERT_TRUE(reloaded.Load(png));
    EXPECT_TRUE(Near(reloaded, {25, 50}, kRed));
    EXPECT_TRUE(Near(reloaded, {75, 50}, kWhite));
}

}  // namespace
}  // namespace pictavor
