// Refusals, detection and hostile input for the ICO/CUR, TGA, PCX, WBMP,
// JPEG 2000, PGX, PNM and Sun raster codecs (the round trips of every format
// are one table in round_trip_test.cpp).

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/codecs/jpeg2000_centring.h"
#include "imaging/codecs/jpeg2000_codec.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "test_images.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::MakePicture;
using testing::Picture;
using testing::PixelsMatch;
using testing::Rgba;
using testing::Transparency;

Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void PutU16LE(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32LE(Bytes& b, std::uint32_t v) {
    PutU16LE(b, v);
    PutU16LE(b, v >> 16);
}
void PutU32BE(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// --- refusals -------------------------------------------------------------

TEST(Refusals, EachFormatRefusesExactlyTheImagesItCannotCarry) {
    const struct {
        const char* name;
        Picture picture;
        Transparency transparency;
    } pictures[] = {
        {"black and white", Picture::kBlackWhite, Transparency::kNone},
        {"two colours", Picture::kTwoColours, Transparency::kNone},
        {"16 colours", Picture::kPalette4, Transparency::kNone},
        {"grey", Picture::kGrey, Transparency::kNone},
        {"256 colours", Picture::kPalette, Transparency::kNone},
        {"colour", Picture::kColour, Transparency::kNone},
        {"colour with alpha", Picture::kColour, Transparency::kPlane},
    };
    // One letter per picture, in the order above: o = saved, r = refused.
    struct Row {
        ImageFormat format;
        const char* outcome;
    };
    const Row rows[] = {
        {kFormatIco, "ooooooo"},  {kFormatTga, "rrroooo"}, {kFormatPcx, "ooooooo"},
        {kFormatWbmp, "oorrrrr"}, {kFormatJp2, "rrroroo"}, {kFormatJpc, "rrroroo"},
        {kFormatPgx, "rrrorrr"},  {kFormatPnm, "rrroroo"}, {kFormatRas, "ooooooo"},
    };
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < std::size(pictures); ++k) {
            SCOPED_TRACE(std::string("format ") + std::to_string(row.format) + " " +
                         pictures[k].name);
            Bytes out;
            const Image image = MakePicture(pictures[k].picture, pictures[k].transparency);
            const bool saved = image.Encode(row.format, out);
            EXPECT_EQ(saved ? 'o' : 'r', row.outcome[k]);
            EXPECT_EQ(image.LastStatus(), saved ? ImageStatus::kOk : ImageStatus::kRefused);
            EXPECT_EQ(out.empty(), !saved);
        }
    }
}

TEST(Refusals, SizeLimitsOfIconAndWirelessBitmap) {
    struct Case {
        ImageFormat format;
        Picture picture;
        std::int32_t width, height;
        bool saved;
    };
    const Case cases[] = {
        {kFormatIco, Picture::kColour, 255, 255, true},
        {kFormatIco, Picture::kColour, 256, 256, true},
        {kFormatIco, Picture::kColour, 257, 1, false},
        {kFormatIco, Picture::kPalette, 1, 257, false},
        {kFormatWbmp, Picture::kBlackWhite, 255, 255, true},
        {kFormatWbmp, Picture::kBlackWhite, 256, 2, false},
        {kFormatWbmp, Picture::kBlackWhite, 2, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        Bytes out;
        const Image image = MakePicture(c.picture, Transparency::kNone, c.width, c.height);
        EXPECT_EQ(image.Encode(c.format, out), c.saved);
        EXPECT_EQ(image.LastStatus(), c.saved ? ImageStatus::kOk : ImageStatus::kRefused);
    }
}

// --- decoding files written by hand ---------------------------------------

struct Fixture {
    const char* name;
    Bytes bytes;
    ImageFormat format;
    int bpp;
    std::int32_t width, height;
    std::vector<Rgba> pixels;  // top row first
};

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
Rgba Grey(std::uint8_t v) {
    return {v, v, v, 255};
}

Bytes TgaHeader(std::uint8_t mapType, std::uint8_t type, std::uint16_t mapFirst,
                std::uint16_t mapLength, std::uint8_t mapBits, std::uint16_t w, std::uint16_t h,
                std::uint8_t bits, std::uint8_t descriptor) {
    Bytes b = {0, mapType, type};
    PutU16LE(b, mapFirst);
    PutU16LE(b, mapLength);
    b.push_back(mapBits);
    PutU32LE(b, 0);
    PutU16LE(b, w);
    PutU16LE(b, h);
    b.push_back(bits);
    b.push_back(descriptor);
    return b;
}

Bytes RasHeader(std::uint32_t w, std::uint32_t h, std::uint32_t depth, std::uint32_t type,
                std::uint32_t mapType, std::uint32_t mapLength) {
    Bytes b;
    for (std::uint32_t v : {0x59A66A95u, w, h, depth, 0u, type, mapType, mapLength})
        PutU32BE(b, v);
    return b;
}

Bytes PcxHeader(std::uint8_t bits, std::uint16_t w, std::uint16_t h, std::uint8_t planes,
                std::uint16_t bpl, const std::vector<Rgba>& headerPalette) {
    Bytes b = {0x0A, 5, 1, bits};
    PutU16LE(b, 0);
    PutU16LE(b, 0);
    PutU16LE(b, w - 1);
    PutU16LE(b, h - 1);
    PutU32LE(b, 0);
    for (int i = 0; i < 16; ++i) {
        const Rgba c = i < static_cast<int>(headerPalette.size()) ? headerPalette[i] : Rgba{};
        b.insert(b.end(), {c.r, c.g, c.b});
    }
    b.push_back(0);
    b.push_back(planes);
    PutU16LE(b, bpl);
    b.resize(128, 0);
    return b;
}

// A DIB icon entry: header, palette (BGRX), XOR rows, AND rows, all bottom-up.
Bytes DibEntry(std::int32_t w, std::int32_t h, std::uint16_t bits, const Bytes& palette,
               const Bytes& xorRows, const Bytes& andRows) {
    Bytes b;
    PutU32LE(b, 40);
    PutU32LE(b, static_cast<std::uint32_t>(w));
    PutU32LE(b, static_cast<std::uint32_t>(2 * h));
    PutU16LE(b, 1);
    PutU16LE(b, bits);
    b.resize(40, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), xorRows.begin(), xorRows.end());
    b.insert(b.end(), andRows.begin(), andRows.end());
    return b;
}

Bytes IconFile(std::uint16_t type, const std::vector<Bytes>& entries) {
    Bytes b;
    PutU16LE(b, 0);
    PutU16LE(b, type);
    PutU16LE(b, static_cast<std::uint16_t>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const Bytes& e : entries) {
        b.insert(b.end(), {0, 0, 0, 0});
        PutU16LE(b, 1);
        PutU16LE(b, 0);
        PutU32LE(b, static_cast<std::uint32_t>(e.size()));
        PutU32LE(b, offset);
        offset += static_cast<std::uint32_t>(e.size());
    }
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

// A one-image cursor as small writers make it: the hot spot in the
// directory's planes and depth fields, and an entry size counted without
// row padding, so it falls short of the padded rows stored.
Bytes TinyCursor(const Bytes& entry, std::uint16_t hotX, std::uint16_t hotY,
                 std::uint32_t unpaddedSize) {
    Bytes b = IconFile(2, {entry});
    b[10] = static_cast<std::uint8_t>(hotX);
    b[12] = static_cast<std::uint8_t>(hotY);
    b[14] = static_cast<std::uint8_t>(unpaddedSize);
    b[15] = static_cast<std::uint8_t>(unpaddedSize >> 8);
    return b;
}

std::vector<Fixture> HandMadeFiles() {
    std::vector<Fixture> f;
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};

    f.push_back({"pnm plain bitmap with comments",
                 FromText("P1\n# a comment\n3 2 # trailing\n101\n0 1\n# mid\n0\n"),
                 kFormatPnm,
                 1,
                 3,
                 2,
                 {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}});
    f.push_back({"pnm plain greymap maxval 15",
                 FromText("P2 2 2 15 0 15\n5 10"),
                 kFormatPnm,
                 8,
                 2,
                 2,
                 {Grey(0), Grey(255), Grey(85), Grey(170)}});
    f.push_back({"pnm plain pixmap maxval 65535",
                 FromText("P3 2 1 65535 65535 0 0 0 0 32768"),
                 kFormatPnm,
                 24,
                 2,
                 1,
                 {red, {0, 0, 128, 255}}});
    {
        Bytes b = FromText("P5\n2 1\n1023\n");
        b.insert(b.end(), {0x03, 0xFF, 0x01, 0x00});  // 1023, 256
        f.push_back({"pnm raw greymap 16-bit", b, kFormatPnm, 8, 2, 1, {Grey(255), Grey(64)}});
    }
    {
        Bytes b = FromText("P4 10 2\n");
        b.insert(b.end(), {0x80, 0x40, 0x00, 0xC0});
        f.push_back(
            {"pnm raw bitmap", b, kFormatPnm, 1, 10, 2, {kBlack, kWhite, kWhite, kWhite, kWhite,
                                                         kWhite, kWhite, kWhite, kWhite, kBlack,
                                                         kWhite, kWhite, kWhite, kWhite, kWhite,
                                                         kWhite, kWhite, kWhite, kBlack, kBlack}});
    }
    {
        Bytes b = FromText("PG LM - 12 2 1\n");
        b.insert(b.end(), {0x00, 0x08, 0xFF, 0x07});  // -2048, 2047 (little-endian)
        f.push_back(
            {"pgx signed 12-bit little-endian", b, kFormatPgx, 8, 2, 1, {Grey(0), Grey(255)}});
    }
    {
        Bytes b = FromText("PG ML +4 3 1\n");
        b.insert(b.end(), {0, 5, 15});
        f.push_back({"pgx unsigned 4-bit", b, kFormatPgx, 8, 3, 1, {Grey(0), Grey(85), Grey(255)}});
    }
    {
        // Byte-encoded 8-bit raster with a three-entry map: a run of four 1s,
        // the escaped literal 0x80 is not used (index 2), and a run crossing rows.
        Bytes b = RasHeader(3, 2, 8, 2, 1, 9);
        b.insert(b.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255});
        // Row 0: 1, 1, 1, pad 1 | row 1: 0, 2, 2, pad 2.
        b.insert(b.end(), {0x80, 3, 1, 0, 0x80, 3, 2});
        f.push_back({"ras byte-encoded with colour map",
                     b,
                     kFormatRas,
                     8,
                     3,
                     2,
                     {green, green, green, red, blue, blue}});
    }
    {
        Bytes b = RasHeader(2, 1, 32, 3, 0, 0);
        b.insert(b.end(), {0, 10, 20, 30, 0, 40, 50, 60});  // pad, R, G, B
        f.push_back({"ras 32-bit rgb order",
                     b,
                     kFormatRas,
                     24,
                     2,
                     1,
                     {{10, 20, 30, 255}, {40, 50, 60, 255}}});
    }
    {
        // Other programs put alpha in the extra byte; a constant one is padding.
        Bytes b = RasHeader(3, 1, 32, 1, 0, 0);
        b.insert(b.end(), {255, 30, 20, 10, 0, 60, 50, 40, 128, 90, 80, 70});  // A, B, G, R
        f.push_back({"ras 32-bit with alpha",
                     b,
                     kFormatRas,
                     24,
                     3,
                     1,
                     {{10, 20, 30, 255}, {40, 50, 60, 0}, {70, 80, 90, 128}}});
        Bytes padded = RasHeader(2, 1, 32, 1, 0, 0);
        padded.insert(padded.end(), {7, 30, 20, 10, 7, 60, 50, 40});
        f.push_back({"ras 32-bit constant extra byte is padding",
                     padded,
                     kFormatRas,
                     24,
                     2,
                     1,
                     {{10, 20, 30, 255}, {40, 50, 60, 255}}});
    }
    {
        Bytes b = RasHeader(3, 1, 1, 1, 0, 0);
        b.insert(b.end(), {0xA0, 0x00});  // a set bit is black
        f.push_back({"ras 1-bit without map", b, kFormatRas, 1, 3, 1, {kBlack, kWhite, kBlack}});
    }
    {
        Bytes b = RasHeader(1, 1, 24, 0x80808080u, 0, 0);
        f.push_back({"ras unknown type", b, kFormatUnknown, 0, 0, 0, {}});
    }
    {
        // Run-length 16-bit true colour, top-left origin, right to left:
        // a run of two reds then one raw blue with the attribute bit clear.
        Bytes b = TgaHeader(0, 10, 0, 0, 0, 3, 1, 16, 0x20 | 0x10 | 1);
        b.insert(b.end(), {0x81, 0x00, 0xFC, 0x00, 0x1F, 0x00});
        f.push_back(
            {"tga rle 16-bit right-to-left", b, kFormatTga, 24, 3, 1, {{0, 0, 255, 0}, red, red}});
    }
    {
        // 16-bit, 2 x 1, one attribute bit: set on the red pixel only.
        Bytes b = TgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 1);
        b.insert(b.end(), {0x00, 0xFC, 0x1F, 0x00});
        f.push_back(
            {"tga 16-bit 2x1 attribute bit", b, kFormatTga, 24, 2, 1, {red, {0, 0, 255, 0}}});
    }
    {
        // The same pixels in 48 bytes: map fields left set without a map, and
        // the version 2 footer that says the file is TGA.
        Bytes b = TgaHeader(0, 2, 0, 2, 16, 2, 1, 16, 1);
        b.insert(b.end(), {0x00, 0xFC, 0x1F, 0x00});
        PutU32LE(b, 0);
        PutU32LE(b, 0);
        const std::string signature = "TRUEVISION-XFILE.";
        b.insert(b.end(), signature.begin(), signature.end());
        b.push_back(0);
        f.push_back({"tga 16-bit 2x1 with footer and unset map fields",
                     b,
                     kFormatTga,
                     24,
                     2,
                     1,
                     {red, {0, 0, 255, 0}}});
        // Eight attribute bits declared where a 16-bit pixel has room for one.
        Bytes eight = TgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 8);
        eight.insert(eight.end(), {0x00, 0xFC, 0x1F, 0x00});
        f.push_back({"tga 16-bit with eight attribute bits declared",
                     eight,
                     kFormatTga,
                     24,
                     2,
                     1,
                     {red, {0, 0, 255, 0}}});
    }
    {
        // Colour-mapped, map starting at index 2, bottom-left origin, two rows.
        Bytes b = TgaHeader(1, 1, 2, 2, 24, 2, 2, 8, 0);
        b.insert(b.end(), {0, 0, 255, 255, 0, 0});  // entry 2 red, entry 3 blue (BGR)
        b.insert(b.end(), {2, 3, 3, 2});            // bottom row first
        f.push_back(
            {"tga mapped with first index", b, kFormatTga, 8, 2, 2, {blue, red, red, blue}});
    }
    {
        Bytes b = TgaHeader(0, 11, 0, 0, 0, 4, 1, 8, 0);
        b.insert(b.end(), {0x83, 0x40});
        f.push_back(
            {"tga rle grey", b, kFormatTga, 8, 4, 1, {Grey(64), Grey(64), Grey(64), Grey(64)}});
    }
    {
        Bytes b = TgaHeader(0, 2, 0, 0, 0, 1, 1, 32, 8);
        b.insert(b.end(), {1, 2, 3, 128});
        f.push_back({"tga 32-bit alpha", b, kFormatTga, 24, 1, 1, {{3, 2, 1, 128}}});
    }
    {
        // EGA: 1 bit in four planes; pixel 0 = index 5, pixel 1 = index 10.
        std::vector<Rgba> ega(16, Rgba{});
        ega[5] = red;
        ega[10] = blue;
        Bytes b = PcxHeader(1, 2, 1, 4, 2, ega);
        // Planes 0..3, two bytes each: bit p of index at x.
        b.insert(b.end(), {0x80, 0x00, 0x40, 0x00, 0x80, 0x00, 0x40, 0x00});
        f.push_back({"pcx 4-plane ega", b, kFormatPcx, 4, 2, 1, {red, blue}});
    }
    {
        std::vector<Rgba> cga = {kBlack, red, green, blue};
        Bytes b = PcxHeader(2, 4, 1, 1, 2, cga);
        b.insert(b.end(), {0x1B, 0x00});  // 0, 1, 2, 3
        f.push_back({"pcx 2-bit", b, kFormatPcx, 4, 4, 1, {kBlack, red, green, blue}});
    }
    {
        Bytes b = PcxHeader(8, 3, 2, 1, 4, {});
        // A run crossing into the next line: 4 + 4 bytes from two runs.
        b.insert(b.end(), {0xC5, 7, 0xC3, 9});
        b.push_back(0x0C);
        for (int i = 0; i < 256; ++i)
            b.insert(b.end(), {static_cast<std::uint8_t>(i), 0, 0});
        f.push_back({"pcx 8-bit palette at end",
                     b,
                     kFormatPcx,
                     8,
                     3,
                     2,
                     {{7, 0, 0, 255},
                      {7, 0, 0, 255},
                      {7, 0, 0, 255},
                      {7, 0, 0, 255},
                      {9, 0, 0, 255},
                      {9, 0, 0, 255}}});
    }
    {
        // Two images: 1x1 8-bit and 2x2 4-bit with an AND mask. The larger is
        // chosen; its mask makes the top-left pixel transparent.
        Bytes small = DibEntry(1, 1, 8, Bytes(1024, 0), {0, 0, 0, 0}, {0, 0, 0, 0});
        Bytes pal4(64, 0);
        pal4[4 * 1 + 2] = 255;  // entry 1 red
        pal4[4 * 2 + 0] = 255;  // entry 2 blue
        // Rows bottom-up, padded to four bytes: bottom row 2,1 ; top row 1,2.
        Bytes xorRows = {0x21, 0, 0, 0, 0x12, 0, 0, 0};
        Bytes andRows = {0x00, 0, 0, 0, 0x80, 0, 0, 0};
        Bytes large = DibEntry(2, 2, 4, pal4, xorRows, andRows);
        f.push_back({"ico picks the largest entry",
                     IconFile(1, {small, large}),
                     kFormatIco,
                     4,
                     2,
                     2,
                     {{255, 0, 0, 0}, blue, blue, red}});
        f.push_back({"cur decodes like ico",
                     IconFile(2, {large}),
                     kFormatIco,
                     4,
                     2,
                     2,
                     {{255, 0, 0, 0}, blue, blue, red}});
    }
    {
        // A 1-bit cursor, 8 x 2, rows bottom-up: the top row is 0x0F.
        const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
        Bytes entry = DibEntry(8, 2, 1, palette, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}, Bytes(8, 0));
        f.push_back({"cur 1-bit",
                     IconFile(2, {entry}),
                     kFormatIco,
                     1,
                     8,
                     2,
                     {kBlack, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite,
                      kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack}});
    }
    {
        // 1 x 4 cursors, 1-bit and 8-bit grey: rows bottom-up, each padded to
        // four bytes, the second row from the bottom transparent.
        const Bytes andRows = {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const Bytes bw = {0, 0, 0, 0, 255, 255, 255, 0};
        Bytes bits =
            DibEntry(1, 4, 1, bw, {0x80, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}, andRows);
        f.push_back({"cur 1x4 1-bit",
                     TinyCursor(bits, 0, 2, 40 + 8 + 4 + 4),
                     kFormatIco,
                     1,
                     1,
                     4,
                     {kBlack, kWhite, {0, 0, 0, 0}, kWhite}});
        Bytes ramp;
        for (int i = 0; i < 256; ++i)
            ramp.insert(ramp.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                     static_cast<std::uint8_t>(i), 0});
        Bytes grey = DibEntry(1, 4, 8, ramp,
                              {10, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 255, 0, 0, 0}, andRows);
        f.push_back({"cur 1x4 grey",
                     TinyCursor(grey, 0, 3, 40 + 1024 + 4 + 4),
                     kFormatIco,
                     8,
                     1,
                     4,
                     {Grey(255), Grey(200), {100, 100, 100, 0}, Grey(10)}});
    }
    {
        // Same size: the deeper entry wins.
        Bytes shallow = DibEntry(1, 1, 1, Bytes(8, 0), {0x80, 0, 0, 0}, {0, 0, 0, 0});
        Bytes deep = DibEntry(1, 1, 24, {}, {10, 20, 30, 0}, {0, 0, 0, 0});
        f.push_back({"ico prefers the deeper entry",
                     IconFile(1, {shallow, deep}),
                     kFormatIco,
                     24,
                     1,
                     1,
                     {{30, 20, 10, 255}}});
    }
    {
        // A 32-bit entry whose alpha channel is all zero: the mask decides.
        Bytes entry = DibEntry(2, 1, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0}, {0x40, 0, 0, 0});
        f.push_back({"ico 32-bit without alpha uses the mask",
                     IconFile(1, {entry}),
                     kFormatIco,
                     24,
                     2,
                     1,
                     {{3, 2, 1, 255}, {6, 5, 4, 0}}});
    }
    return f;
}

TEST(HandMadeFiles, DecodeToTheExpectedPixels) {
    for (const Fixture& f : HandMadeFiles()) {
        SCOPED_TRACE(f.name);
        Image image;
        const bool decoded = image.Decode(f.bytes.data(), f.bytes.size());
        if (f.format == kFormatUnknown) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded) << Describe(image.LastStatus());
        EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(f.format));
        EXPECT_EQ(image.GetBpp(), f.bpp);
        EXPECT_EQ(image.GetWidth(), f.width);
        EXPECT_EQ(image.GetHeight(), f.height);
        EXPECT_TRUE(PixelsMatch(f.pixels, image));
    }
}

TEST(HandMadeFiles, GreyOutputsCarryTheGreyRamp) {
    for (const Fixture& f : HandMadeFiles()) {
        Image image;
        if (f.bpp == 8 && image.Decode(f.bytes.data(), f.bytes.size()) &&
            (f.format == kFormatPgx || (f.format == kFormatPnm))) {
            EXPECT_TRUE(image.IsGrayRamp()) << f.name;
        }
    }
}

// An icon whose larger entry is a PNG file: that entry is chosen and decoded
// through the PNG codec, alpha included.
TEST(IconEntries, PngEntryIsDecoded) {
    const Codec* png = CodecForFormat(kFormatPng);
    ASSERT_NE(png, nullptr);
    const Image picture = MakePicture(Picture::kColour, Transparency::kPlane, 16, 12);
    Bytes pngBytes;
    ASSERT_EQ(png->Encode(picture, {}, pngBytes), ImageStatus::kOk);
    const Bytes small = DibEntry(1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0});
    const Bytes file = IconFile(1, {small, pngBytes});
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(kFormatIco));
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_TRUE(PixelsMatch(picture, image));
}

// A modern icon (16, 32 and 256 pixels, the largest as PNG) is decoded at
// 256 and written back as an icon whose directory names 256 as 0.
TEST(IconEntries, LargestImageOf256IsKeptAsIcon) {
    const Codec* png = CodecForFormat(kFormatPng);
    ASSERT_NE(png, nullptr);
    const Image large = MakePicture(Picture::kColour, Transparency::kPlane, 256, 256);
    Bytes largeBytes;
    ASSERT_EQ(png->Encode(large, {}, largeBytes), ImageStatus::kOk);
    std::vector<Bytes> entries;
    for (std::int32_t side : {16, 32}) {
        entries.push_back(DibEntry(side, side, 24, {},
                                   Bytes(static_cast<std::size_t>(side * side * 3), 90),
                                   Bytes(static_cast<std::size_t>(side * 4), 0)));
    }
    entries.push_back(largeBytes);
    const Bytes file = IconFile(1, entries);
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    ASSERT_EQ(image.GetWidth(), 256);
    Bytes saved;
    ASSERT_TRUE(image.Encode(kFormatIco, saved)) << Describe(image.LastStatus());
    ASSERT_GT(saved.size(), 8u);
    EXPECT_EQ(saved[6], 0);  // width 256
    EXPECT_EQ(saved[7], 0);  // height 256
    Image reread;
    ASSERT_TRUE(reread.Decode(saved.data(), saved.size()));
    EXPECT_EQ(reread.GetType(), static_cast<std::uint32_t>(kFormatIco));
    EXPECT_TRUE(PixelsMatch(large, reread));
}

// Icon writers use info headers of sizes no BMP file has: an icon takes any
// from 40 bytes up, while a BMP file with the same header is refused.
TEST(IconEntries, TakeInfoHeadersOfAnySizeFrom40Bytes) {
    constexpr std::uint8_t kOddHeaderSize = 72;
    const Bytes rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Bytes entry = DibEntry(2, 2, 24, {}, rows, Bytes(8, 0));
    entry.insert(entry.begin() + 40, kOddHeaderSize - 40, 0);
    entry[0] = kOddHeaderSize;
    const Bytes icon = IconFile(1, {entry});
    Image image;
    ASSERT_TRUE(image.Decode(icon.data(), icon.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(Bytes(image.GetBits(0), image.GetBits(0) + 6), Bytes(rows.begin(), rows.begin() + 6));

    Bytes bmp = {'B', 'M'};
    PutU32LE(bmp, static_cast<std::uint32_t>(14 + kOddHeaderSize + rows.size()));
    PutU32LE(bmp, 0);
    PutU32LE(bmp, 14 + kOddHeaderSize);
    bmp.insert(bmp.end(), entry.begin(), entry.begin() + kOddHeaderSize + rows.size());
    bmp[14 + 8] = 2;  // the picture's own height: a BMP file has no mask
    Image refused;
    EXPECT_FALSE(refused.Decode(bmp.data(), bmp.size()));
}

// The padding bytes of an icon's paletted rows are kept, so an icon written
// back carries them as it came.
TEST(IconEntries, PaddingOfPalettedRowsIsWrittenBack) {
    const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
    const Bytes rows = {0xA0, 0x11, 0x22, 0x33, 0x40, 0x44, 0x55, 0x66};  // 3 pixels, 1 bit
    const Bytes icon = IconFile(1, {DibEntry(3, 2, 1, palette, rows, Bytes(8, 0))});
    Image image;
    ASSERT_TRUE(image.Decode(icon.data(), icon.size())) << Describe(image.LastStatus());
    Bytes saved;
    ASSERT_TRUE(image.Encode(kFormatIco, saved)) << Describe(image.LastStatus());
    const std::size_t rowsAt = 6 + 16 + 40 + palette.size();
    ASSERT_GE(saved.size(), rowsAt + rows.size());
    EXPECT_EQ(Bytes(saved.begin() + rowsAt, saved.begin() + rowsAt + rows.size()), rows);
}

// --- detection ------------------------------------------------------------

// The extension of a file plays no part: content of a later format saved
// under the name of an earlier one is still found by its own decoder.
TEST(Detection, ContentDecidesOverTheExtension) {
    const TestFolder folder;
    const std::filesystem::path& dir = folder.path();
    struct Case {
        ImageFormat written;
        Picture picture;
        const char* name;
    };
    const Case cases[] = {
        {kFormatRas, Picture::kColour, "a.ico"},     {kFormatPnm, Picture::kGrey, "b.tga"},
        {kFormatPgx, Picture::kGrey, "c.pcx"},       {kFormatWbmp, Picture::kBlackWhite, "d.bmp"},
        {kFormatJpc, Picture::kColour, "e.jp2"},     {kFormatJp2, Picture::kColour, "f.jpg"},
        {kFormatTga, Picture::kColour, "g.ico"},     {kFormatPcx, Picture::kPalette, "h.tga"},
        {kFormatIco, Picture::kPalette, "i.bmp"},    {kFormatPnm, Picture::kColour, "j.wbmp"},
        {kFormatJpg, Picture::kColour, "photo.png"}, {kFormatPng, Picture::kColour, "k.gif"},
        {kFormatGif, Picture::kColour, "l.tif"},     {kFormatTif, Picture::kColour, "m.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = MakePicture(c.picture);
        ASSERT_TRUE(image.Save(dir / c.name, c.written));
        Image loaded;
        ASSERT_TRUE(loaded.Load(dir / c.name));
        EXPECT_EQ(loaded.GetType(), static_cast<std::uint32_t>(c.written));
    }
}

TEST(Detection, TgaAndWbmpProbesRejectTextAndRandomBytes) {
    const Codec* tga = CodecForFormat(kFormatTga);
    const Codec* wbmp = CodecForFormat(kFormatWbmp);
    ASSERT_NE(tga, nullptr);
    ASSERT_NE(wbmp, nullptr);
    const char* texts[] = {"Hello, world.\n", "#include <stdio.h>\nint main() { return 0; }\n",
                           "name,value\n1,2\n3,4\n", "   \n\n\t", "{\"a\": [1, 2, 3]}"};
    for (const char* text : texts) {
        const Bytes bytes = FromText(text);
        EXPECT_FALSE(tga->Probe(bytes)) << text;
        EXPECT_FALSE(wbmp->Probe(bytes)) << text;
    }
    std::mt19937 random(12345);
    int tgaTaken = 0, wbmpTaken = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes bytes(18 + random() % 600);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        tgaTaken += tga->Probe(bytes) ? 1 : 0;
        wbmpTaken += wbmp->Probe(bytes) ? 1 : 0;
    }
    EXPECT_EQ(tgaTaken, 0);
    EXPECT_EQ(wbmpTaken, 0);
}

// A wireless bitmap whose width byte reads as a TGA image type (2, 3, 10,
// 11) must still be found as WBMP, whatever its pixels, since TGA is tried
// first.
TEST(Detection, NarrowWirelessBitmapsAreNotTakenForTga) {
    for (std::int32_t width : {2, 3, 10, 11}) {
        for (std::int32_t height : {1, 7, 24}) {
            for (std::uint8_t fill : {0x00, 0x55, 0xFF}) {
                Image image;
                ASSERT_TRUE(image.Create(width, height, 1));
                image.GetPalette()[1] = {255, 255, 255, 0};
                for (std::int32_t row = 0; row < height; ++row) {
                    std::fill_n(image.GetBits(row), image.GetStride(), fill);
                }
                Bytes encoded;
                ASSERT_TRUE(image.Encode(kFormatWbmp, encoded));
                Image decoded;
                ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size()));
                EXPECT_EQ(decoded.GetType(), static_cast<std::uint32_t>(kFormatWbmp))
                    << width << "x" << height << " fill " << int(fill);
            }
        }
    }
}

// Padding bits are free in a wireless bitmap; these ones make the bytes
// after the header read as a consistent 1 x 1 24-bit TGA image.
TEST(Detection, WirelessBitmapShapedLikeTgaIsStillWirelessBitmap) {
    Bytes file = {0, 0, 2, 20};
    const std::uint8_t rows[20] = {0x40, 0, 0,  0x80, 0, 0, 0, 0, 1, 0,
                                   1,    0, 24, 0,    0, 0, 0, 0, 0, 0};
    file.insert(file.end(), rows, rows + 20);
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size()));
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(kFormatWbmp));
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetHeight(), 20);
}

// The WBMP header is weak; only an exact length makes a file one.
TEST(Detection, WbmpNeedsTheExactLength) {
    Bytes file = {0, 0, 9, 2, 0xFF, 0x80, 0x00, 0x00};
    EXPECT_TRUE(CodecForFormat(kFormatWbmp)->Probe(file));
    Bytes longer = file;
    longer.push_back(0);
    Bytes shorter(file.begin(), file.end() - 1);
    EXPECT_FALSE(CodecForFormat(kFormatWbmp)->Probe(longer));
    EXPECT_FALSE(CodecForFormat(kFormatWbmp)->Probe(shorter));
    Bytes extended = {0, 0x80, 9, 2, 0xFF, 0x80, 0x00, 0x00};  // extension headers: not type 0
    EXPECT_FALSE(CodecForFormat(kFormatWbmp)->Probe(extended));
}

// --- hostile input --------------------------------------------------------

// Cut files fail to decode, whatever the format, and leave the image empty.
// A JPEG cut after its header decodes (the missing part grey, as libjpeg
// leaves it), so it is cut inside the header only.
TEST(HostileInput, TruncatedFilesFailCleanly) {
    const struct {
        ImageFormat format;
        Picture picture;
        Transparency transparency;
    } cases[] = {
        {kFormatIco, Picture::kColour, Transparency::kPlane},
        {kFormatIco, Picture::kPalette, Transparency::kNone},
        {kFormatTga, Picture::kColour, Transparency::kNone},
        {kFormatTga, Picture::kPalette, Transparency::kNone},
        {kFormatPcx, Picture::kColour, Transparency::kNone},
        {kFormatPcx, Picture::kPalette, Transparency::kNone},
        {kFormatWbmp, Picture::kBlackWhite, Transparency::kNone},
        {kFormatJp2, Picture::kColour, Transparency::kNone},
        {kFormatJpc, Picture::kGrey, Transparency::kNone},
        {kFormatPgx, Picture::kGrey, Transparency::kNone},
        {kFormatPnm, Picture::kColour, Transparency::kNone},
        {kFormatRas, Picture::kPalette, Transparency::kNone},
        {kFormatJpg, Picture::kColour, Transparency::kNone},
        {kFormatPng, Picture::kColour, Transparency::kNone},
        {kFormatGif, Picture::kPalette, Transparency::kNone},
        {kFormatTif, Picture::kColour, Transparency::kNone},
    };
    for (const auto& [format, picture, transparency] : cases) {
        const Image original = MakePicture(picture, transparency, 64, 48);
        Bytes encoded;
        ASSERT_TRUE(original.Encode(format, encoded));
        std::vector<std::size_t> lengths = {0, 5, 12, 20};
        if (format != kFormatJpg) {
            lengths.insert(lengths.end(), {encoded.size() / 2, encoded.size() * 3 / 4});
        }
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(std::to_string(format) + " cut to " + std::to_string(length));
            Image image;
            EXPECT_FALSE(image.Decode(encoded.data(), length, format));
            EXPECT_FALSE(image.IsValid());
        }
    }
}

// Huge declared sizes: one table for every decoder, with the allocation
// probe, in codec_test.cpp.

TEST(HostileInput, InconsistentHeadersAreNotImages) {
    std::vector<std::pair<const char*, Bytes>> files;
    files.push_back({"ras map beyond the file", [] {
                         Bytes b = RasHeader(1, 1, 8, 1, 1, 3000);
                         b.resize(b.size() + 10);
                         return b;
                     }()});
    files.push_back({"ras rle ending early", [] {
                         Bytes b = RasHeader(4, 4, 8, 2, 0, 0);
                         b.insert(b.end(), {0x80, 5, 1});
                         return b;
                     }()});
    files.push_back({"pcx line shorter than the width", [] {
                         Bytes b = PcxHeader(8, 10, 1, 1, 4, {});
                         b.resize(b.size() + 20, 1);
                         return b;
                     }()});
    files.push_back({"tga map type without map", [] {
                         Bytes b = TgaHeader(0, 1, 0, 0, 0, 1, 1, 8, 0);
                         b.push_back(0);
                         return b;
                     }()});
    files.push_back({"tga pixels missing", [] {
                         Bytes b = TgaHeader(0, 2, 0, 0, 0, 10, 10, 24, 0);
                         b.resize(b.size() + 100);
                         return b;
                     }()});
    files.push_back(
        {"ico entry beyond the file", [] {
             Bytes b = IconFile(1, {DibEntry(1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0})});
             b[18] = 0xF0;  // offset
             return b;
         }()});
    files.push_back({"ico pixels missing", [] {
                         Bytes b = IconFile(1, {DibEntry(4, 4, 24, {}, {1, 2, 3}, {})});
                         return b;
                     }()});
    files.push_back({"pnm sample missing", FromText("P2 2 2 255 1 2 3")});
    files.push_back({"pnm plain bitmap with another digit", FromText("P1 2 1 0 2")});
    files.push_back({"pgx depth above 16", FromText("PG ML + 17 1 1\n\x01\x02\x03\x04")});
    files.push_back({"jp2 signature only", Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20,
                                                 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0}});
    files.push_back({"j2k start markers only", Bytes{0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x2F}});
    for (const auto& [name, bytes] : files) {
        Image image;
        EXPECT_FALSE(image.Decode(bytes.data(), bytes.size())) << name;
        EXPECT_FALSE(image.IsValid()) << name;
    }
}

}  // namespace
}  // namespace pictavor

// --- JPEG 2000 components the encoder never writes ------------------------

namespace pictavor {
namespace {

struct OpjComponent {
    OPJ_UINT32 dx, dy, prec;
    bool isSigned;
    std::function<int(OPJ_UINT32, OPJ_UINT32)> value;  // at component position
};

// How the codestream is cut and coded beyond its components.
struct OpjLayout {
    OPJ_UINT32 originX = 0, originY = 0;       // of the picture on the reference grid
    OPJ_UINT32 tileWidth = 0, tileHeight = 0;  // 0: one tile
    bool irreversible = false;                 // the 9/7 wavelet, lossy
    bool lastIsAlpha = false;                  // the last component is marked as alpha
    int resolutions = 0;                       // 0: two, or three with the 9/7 wavelet
};

OPJ_UINT32 CeilDiv(OPJ_UINT32 a, OPJ_UINT32 b) {
    return (a + b - 1) / b;
}

// A raw codestream written by OpenJPEG itself, losslessly unless the layout
// says otherwise.
Bytes WriteCodestream(OPJ_UINT32 width, OPJ_UINT32 height, const std::vector<OpjComponent>& comps,
                      OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K,
                      COLOR_SPACE space = OPJ_CLRSPC_UNKNOWN, const OpjLayout& layout = {}) {
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (std::size_t i = 0; i < comps.size(); ++i) {
        params[i] = {};
        params[i].dx = comps[i].dx;
        params[i].dy = comps[i].dy;
        params[i].x0 = CeilDiv(layout.originX, comps[i].dx);
        params[i].y0 = CeilDiv(layout.originY, comps[i].dy);
        params[i].w = CeilDiv(layout.originX + width, comps[i].dx) - params[i].x0;
        params[i].h = CeilDiv(layout.originY + height, comps[i].dy) - params[i].y0;
        params[i].prec = comps[i].prec;
        params[i].sgnd = comps[i].isSigned ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(
        static_cast<OPJ_UINT32>(comps.size()), params.data(),
        space != OPJ_CLRSPC_UNKNOWN ? space
                                    : (comps.size() <= 2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    image->x0 = layout.originX;
    image->y0 = layout.originY;
    image->x1 = layout.originX + width;
    image->y1 = layout.originY + height;
    if (layout.lastIsAlpha) {
        image->comps[comps.size() - 1].alpha = 1;
    }
    for (std::size_t i = 0; i < comps.size(); ++i) {
        for (OPJ_UINT32 y = 0; y < params[i].h; ++y) {
            for (OPJ_UINT32 x = 0; x < params[i].w; ++x) {
                image->comps[i].data[y * params[i].w + x] = comps[i].value(x, y);
            }
        }
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    cp.numresolution = std::min(width, height) >= 2 ? 2 : 1;
    if (layout.irreversible) {
        cp.irreversible = 1;
        cp.tcp_rates[0] = 8;
        cp.numresolution = 3;
    }
    if (layout.resolutions != 0) {
        cp.numresolution = layout.resolutions;
    }
    if (layout.tileWidth != 0) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = static_cast<int>(layout.tileWidth);
        cp.cp_tdy = static_cast<int>(layout.tileHeight);
    }
    opj_codec_t* codec = opj_create_compress(format);
    opj_setup_encoder(codec, &cp, image);
    // The JP2 writer seeks back to fill in box lengths.
    struct Sink {
        Bytes bytes;
        std::size_t position = 0;
        void MoveTo(std::size_t p) {
            position = p;
            bytes.resize(std::max(bytes.size(), p));
        }
    } sink;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, [](void* data, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto* out = static_cast<Sink*>(user);
        const std::size_t at = out->position;
        out->MoveTo(at + n);
        std::copy_n(static_cast<std::uint8_t*>(data), n, out->bytes.begin() + at);
        return n;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
        auto* out = static_cast<Sink*>(user);
        out->MoveTo(out->position + n);
        return n;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T p, void* user) -> OPJ_BOOL {
        static_cast<Sink*>(user)->MoveTo(static_cast<std::size_t>(p));
        return OPJ_TRUE;
    });
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return sink.bytes;
}

TEST(Jpeg2000Components, SubsampledChromaIsUpsampledByRepetition) {
    const Bytes file = WriteCodestream(
        6, 4,
        {{1, 1, 8, false, [](OPJ_UINT32 x, OPJ_UINT32 y) { return static_cast<int>(x * 40 + y); }},
         {2, 2, 8, false,
          [](OPJ_UINT32 x, OPJ_UINT32 y) { return static_cast<int>(100 + x * 10 + y); }},
         {2, 2, 8, false,
          [](OPJ_UINT32 x, OPJ_UINT32 y) { return static_cast<int>(200 - x - y * 20); }}});
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(kFormatJpc));
    ASSERT_EQ(image.GetBpp(), 24);
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 6; ++x) {
            const PaletteEntry c = image.GetPixelColor(x, y);
            EXPECT_EQ(c.red, x * 40 + y);
            EXPECT_EQ(c.green, 100 + (x / 2) * 10 + y / 2);
            EXPECT_EQ(c.blue, 200 - x / 2 - (y / 2) * 20);
        }
    }
}

TEST(Jpeg2000Components, SignedAndWideSamplesAreShiftedAndScaled) {
    // Signed 12 bits: -2048 is black, 2047 white, 0 the middle grey.
    const Bytes file = WriteCodestream(3, 1, {{1, 1, 12, true, [](OPJ_UINT32 x, OPJ_UINT32) {
                                                   return x == 0 ? -2048 : (x == 1 ? 0 : 2047);
                                               }}});
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayRamp());
    EXPECT_EQ(image.GetPixelColor(0, 0).red, 0);
    EXPECT_EQ(image.GetPixelColor(1, 0).red, 128);
    EXPECT_EQ(image.GetPixelColor(2, 0).red, 255);
}

TEST(Jpeg2000Components, CmykIsConvertedToRgb) {
    // Pixel 0: no ink (white); pixel 1: full cyan; pixel 2: half black.
    const auto channel = [](int c) {
        return [c](OPJ_UINT32 x, OPJ_UINT32) {
            static const int inks[3][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 128}};
            return inks[x][c];
        };
    };
    const Bytes written = WriteCodestream(3, 1,
                                          {{1, 1, 8, false, channel(0)},
                                           {1, 1, 8, false, channel(1)},
                                           {1, 1, 8, false, channel(2)},
                                           {1, 1, 8, false, channel(3)}},
                                          OPJ_CODEC_JP2, OPJ_CLRSPC_CMYK);
    // OpenJPEG's writer does not mark CMYK; the colour box is set by hand
    // (method 1, enumerated colour space 12).
    Bytes file = written;
    const std::string box = "colr";
    const auto at = std::search(file.begin(), file.end(), box.begin(), box.end());
    ASSERT_NE(at, file.end());
    const std::size_t fields = static_cast<std::size_t>(at - file.begin()) + 4;
    file[fields] = 1;
    file[fields + 3] = 0;
    file[fields + 4] = 0;
    file[fields + 5] = 0;
    file[fields + 6] = 12;
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(kFormatJp2));
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_TRUE(PixelsMatch(
        std::vector<Rgba>{{255, 255, 255, 255}, {0, 255, 255, 255}, {127, 127, 127, 255}}, image));
}

// The component after the colour ones is the alpha plane, in grey and in
// colour pictures.
TEST(Jpeg2000Components, ExtraComponentBecomesAlpha) {
    const auto samples = [](std::vector<int> values) {
        return OpjComponent{1, 1, 8, false,
                            [values](OPJ_UINT32 x, OPJ_UINT32) { return values[x]; }};
    };
    struct Case {
        const char* name;
        std::vector<OpjComponent> components;
        std::vector<Rgba> pixels;
    };
    const Case cases[] = {
        {"grey",
         {samples({0, 100, 255}), samples({255, 128, 0})},
         {{0, 0, 0, 255}, {100, 100, 100, 128}, {255, 255, 255, 0}}},
        {"colour",
         {samples({10, 20, 30}), samples({40, 50, 60}), samples({70, 80, 90}),
          samples({0, 77, 255})},
         {{10, 40, 70, 0}, {20, 50, 80, 77}, {30, 60, 90, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WriteCodestream(3, 1, c.components);
        Image image;
        ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
        EXPECT_TRUE(image.HasAlpha());
        EXPECT_TRUE(PixelsMatch(c.pixels, image));
    }
}

// A pattern that differs from row to row and from component to component.
OpjComponent Varied(OPJ_UINT32 dx, OPJ_UINT32 dy, OPJ_UINT32 prec, int seed) {
    return {dx, dy, prec, false, [prec, seed](OPJ_UINT32 x, OPJ_UINT32 y) {
                return static_cast<int>((x * 37 + y * 91 + (x * y + seed) % 13 + seed * 50) %
                                        (1u << prec));
            }};
}

void ExpectSamePixels(const Image& expected, const Image& actual) {
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    ASSERT_EQ(actual.GetBpp(), expected.GetBpp());
    ASSERT_EQ(actual.HasAlpha(), expected.HasAlpha());
    const auto rowBytes = static_cast<std::size_t>(expected.GetWidth()) * expected.GetBpp() / 8;
    for (std::int32_t row = 0; row < expected.GetHeight(); ++row) {
        EXPECT_TRUE(std::equal(expected.GetBits(row), expected.GetBits(row) + rowBytes,
                               actual.GetBits(row)))
            << "storage row " << row;
        if (expected.HasAlpha()) {
            EXPECT_TRUE(std::equal(expected.GetAlphaRow(row),
                                   expected.GetAlphaRow(row) + expected.GetWidth(),
                                   actual.GetAlphaRow(row)))
                << "alpha of storage row " << row;
        }
    }
}

// A boxed RGBA file whose channel definitions say that the first component
// is blue and the third red.
Bytes BoxedWithRedAndBlueExchanged() {
    const OpjLayout layout{0, 0, 0, 0, false, true};
    Bytes file = WriteCodestream(
        23, 31, {Varied(1, 1, 8, 0), Varied(1, 1, 8, 1), Varied(1, 1, 8, 2), Varied(1, 1, 8, 3)},
        OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, layout);
    const std::string box = "cdef";
    const auto at = std::search(file.begin(), file.end(), box.begin(), box.end());
    EXPECT_NE(at, file.end());
    if (at == file.end()) {
        return file;
    }
    // The count, then six bytes per channel: index, type, association.
    const std::size_t entries = static_cast<std::size_t>(at - file.begin()) + 4 + 2;
    file[entries + 5] = 3;
    file[entries + 2 * 6 + 5] = 1;
    return file;
}

// Shrink-on-load at its smallest: every resolution level the stream codes
// is left out.
const SmallestDecodeSize kSmallestOfAll = [](std::int32_t, std::int32_t, const ImageMetadata&) {
    return std::pair<std::int32_t, std::int32_t>{1, 1};
};

// Decoded in bands of a few rows, a stream gives the very pixels of one
// pass, at full resolution and with levels left out: the library's area
// decoding, subsampled rows at band edges, an origin off the grid, tiles
// taller and shorter than a band, and the channel definitions of boxed
// files applied to every band.
TEST(Jpeg2000Bands, GiveThePixelsOfOnePass) {
    struct Case {
        const char* name;
        Bytes file;
        Jpeg2000Codec::Variant variant;
        bool alpha;
    };
    const OpjLayout offLossy{3, 5, 0, 0, true, false};
    const OpjLayout tiled{0, 0, 16, 12, false, false, 3};
    const Case cases[] = {
        {"subsampled chroma, lossy, off the grid",
         WriteCodestream(37, 29, {Varied(1, 1, 8, 0), Varied(2, 2, 8, 1), Varied(2, 2, 8, 2)},
                         OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, offLossy),
         Jpeg2000Codec::Variant::kCodestream, false},
        {"tiled, with alpha",
         WriteCodestream(
             40, 50,
             {Varied(1, 1, 8, 0), Varied(1, 1, 8, 1), Varied(1, 1, 8, 2), Varied(1, 1, 8, 3)},
             OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, tiled),
         Jpeg2000Codec::Variant::kCodestream, true},
        {"boxed, channels reordered by their definitions", BoxedWithRedAndBlueExchanged(),
         Jpeg2000Codec::Variant::kBoxed, true},
        {"boxed grey of 16 bits", WriteCodestream(19, 26, {Varied(1, 1, 16, 4)}, OPJ_CODEC_JP2),
         Jpeg2000Codec::Variant::kBoxed, false},
    };
    const auto decode = [](const Case& c, std::uint32_t rows, bool reduced, Image& image) {
        const Jpeg2000Codec codec(c.variant, rows);
        return reduced ? codec.DecodeReduced(c.file, image, kSmallestOfAll)
                       : codec.Decode(c.file, image);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image full;
        ASSERT_EQ(decode(c, 0, false, full), ImageStatus::kOk);
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(reduced ? "levels left out" : "full resolution");
            Image whole;
            ASSERT_EQ(decode(c, 0, reduced, whole), ImageStatus::kOk);
            EXPECT_EQ(whole.HasAlpha(), c.alpha);
            EXPECT_EQ(whole.GetWidth() < full.GetWidth(), reduced);
            for (const std::uint32_t rows : {1u, 5u, 30u}) {
                SCOPED_TRACE(::testing::Message() << rows << " rows a band");
                Image banded;
                ASSERT_EQ(decode(c, rows, reduced, banded), ImageStatus::kOk);
                ExpectSamePixels(whole, banded);
            }
        }
    }
}

// The library's own decode of a codestream with `levels` levels left out.
struct OpjDecoded {
    opj_image_t* image = nullptr;
    ~OpjDecoded() { opj_image_destroy(image); }
};

void DecodeWithOpenJpeg(const Bytes& file, OPJ_UINT32 levels, OpjDecoded& decoded) {
    struct Source {
        const Bytes& bytes;
        std::size_t position = 0;
    } source{file};
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    params.cp_reduce = levels;
    opj_setup_decoder(codec, &params);
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
    opj_stream_set_user_data(stream, &source, nullptr);
    opj_stream_set_user_data_length(stream, file.size());
    opj_stream_set_read_function(stream, [](void* out, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto* from = static_cast<Source*>(user);
        const std::size_t count = std::min(n, from->bytes.size() - from->position);
        if (count == 0) {
            return static_cast<OPJ_SIZE_T>(-1);
        }
        std::copy_n(from->bytes.begin() + static_cast<std::ptrdiff_t>(from->position), count,
                    static_cast<std::uint8_t*>(out));
        from->position += count;
        return count;
    });
    const bool ok =
        opj_read_header(stream, codec, &decoded.image) && opj_decode(codec, stream, decoded.image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    ASSERT_TRUE(ok);
}

OPJ_UINT32 Halved(OPJ_UINT32 coordinate, OPJ_UINT32 times) {
    return CeilDiv(coordinate, 1u << times);
}

// Shrink-on-load leaves out as many levels as keep the picture at or above
// the size asked for, its sides counted as the library rounds them on the
// reference grid (off the grid's origin they can fall short of the halved
// sides rounded up), and gives the library's samples of that level, each
// pixel the sample of every component whose area holds it.
TEST(Jpeg2000Levels, LeaveOutWhatTheSmallestSizeAllows) {
    const OpjLayout layout{3, 5, 0, 0, false, false, 3};
    const std::vector<OpjComponent> components = {Varied(1, 1, 8, 0), Varied(2, 2, 8, 1),
                                                  Varied(2, 2, 8, 2)};
    const Bytes file = WriteCodestream(37, 29, components, OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, layout);
    using Size = std::pair<std::int32_t, std::int32_t>;
    const struct {
        Size smallest;
        OPJ_UINT32 levels;
        Size decoded;
    } cases[] = {
        {{37, 29}, 0, {37, 29}}, {{19, 14}, 0, {37, 29}},  // one level gives 18 columns
        {{18, 14}, 1, {18, 14}}, {{10, 7}, 1, {18, 14}},   // two give 9
        {{9, 7}, 2, {9, 7}},     {{1, 1}, 2, {9, 7}},      // no third is coded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.smallest.first << " x " << c.smallest.second);
        const SmallestDecodeSize smallest = [&c](std::int32_t width, std::int32_t height,
                                                 const ImageMetadata&) {
            EXPECT_EQ(width, 37);
            EXPECT_EQ(height, 29);
            return c.smallest;
        };
        Image image;
        ASSERT_EQ(
            Jpeg2000Codec(Jpeg2000Codec::Variant::kCodestream).DecodeReduced(file, image, smallest),
            ImageStatus::kOk);
        ASSERT_EQ(image.GetWidth(), c.decoded.first);
        ASSERT_EQ(image.GetHeight(), c.decoded.second);
        OpjDecoded library;
        DecodeWithOpenJpeg(file, c.levels, library);
        Image expected;
        ASSERT_TRUE(expected.Create(image.GetWidth(), image.GetHeight(), 24));
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                std::uint8_t channels[3];
                for (OPJ_UINT32 k = 0; k < 3; ++k) {
                    const opj_image_comp_t& comp = library.image->comps[k];
                    const OPJ_UINT32 d = components[k].dx;
                    // A pixel before the component's first sample takes it.
                    const auto at = [&](OPJ_UINT32 origin, std::int32_t i, OPJ_UINT32 samples) {
                        const std::int64_t index =
                            static_cast<std::int64_t>((Halved(origin, c.levels) + i) / d) -
                            Halved(CeilDiv(origin, d), c.levels);
                        return static_cast<OPJ_UINT32>(
                            std::clamp<std::int64_t>(index, 0, std::int64_t{samples} - 1));
                    };
                    channels[k] =
                        static_cast<std::uint8_t>(comp.data[at(layout.originY, y, comp.h) * comp.w +
                                                            at(layout.originX, x, comp.w)]);
                }
                expected.SetPixelColor(x, y, {channels[2], channels[1], channels[0], 255});
            }
        }
        jpeg2000::CentreReducedSamples(expected, c.levels);
        ExpectSamePixels(expected, image);
    }
}

// Samples of a lower level move to the centres of the pixels they stand
// for: a quarter of a pixel at one level, three eighths at two, blended
// with the right and lower neighbours, never taking the colour of a
// transparent one.
TEST(Jpeg2000Levels, ReducedSamplesMoveToTheCentresOfTheirPixels) {
    const auto grey = [](std::vector<std::vector<std::uint8_t>> rows) {
        Image image;
        image.Create(static_cast<std::int32_t>(rows[0].size()),
                     static_cast<std::int32_t>(rows.size()), 8);
        image.SetGrayPalette();
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                image.SetPixelIndex(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                    rows[y][x]);
            }
        }
        return image;
    };
    const struct {
        const char* name;
        Image picture;
        std::uint32_t levels;
        std::vector<std::uint8_t> expected;  // grey levels, row after row
    } cases[] = {
        {"one level, a row", grey({{0, 255, 255}}), 1, {64, 255, 255}},
        {"two levels, a row", grey({{0, 255, 255}}), 2, {96, 255, 255}},
        {"one level, a column", grey({{0}, {200}}), 1, {50, 200}},
        {"none", grey({{0, 255}}), 0, {0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = c.picture;
        jpeg2000::CentreReducedSamples(image, c.levels);
        std::vector<std::uint8_t> actual;
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                actual.push_back(image.GetPixelIndex(x, y));
            }
        }
        EXPECT_EQ(actual, c.expected);
    }
    // Opaque red beside transparent blue, and the other way round.
    for (const bool redFirst : {true, false}) {
        Image image;
        ASSERT_TRUE(image.Create(2, 1, 24));
        image.AlphaCreate();
        image.SetPixelColor(0, 0,
                            redFirst ? PaletteEntry{0, 0, 255, 255} : PaletteEntry{255, 0, 0, 255});
        image.SetPixelColor(1, 0,
                            redFirst ? PaletteEntry{255, 0, 0, 255} : PaletteEntry{0, 0, 255, 255});
        image.GetAlphaRow(0)[0] = redFirst ? 255 : 0;
        image.GetAlphaRow(0)[1] = redFirst ? 0 : 255;
        jpeg2000::CentreReducedSamples(image, 1);
        EXPECT_EQ(image.GetPixelColor(0, 0).red, 255) << redFirst;
        EXPECT_EQ(image.GetPixelColor(0, 0).blue, 0) << redFirst;
        EXPECT_EQ(image.GetAlphaRow(0)[0], redFirst ? 191 : 64);
    }
}

// The marker segment of `code` in the main header of a codestream: from
// its marker to the end of its length.
Bytes MainHeaderSegment(const Bytes& codestream, std::uint8_t code) {
    for (std::size_t at = 2; at + 4 <= codestream.size();) {
        const std::size_t length = (codestream[at + 2] << 8) | codestream[at + 3];
        if (codestream[at + 1] == code) {
            return Bytes(codestream.begin() + static_cast<std::ptrdiff_t>(at),
                         codestream.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        }
        at += 2 + length;
    }
    return {};
}

// Where each tile-part starts (its SOT marker), found by walking the
// tile-part lengths from the first.
std::vector<std::size_t> TilePartStarts(const Bytes& codestream) {
    std::vector<std::size_t> starts;
    const Bytes marker = {0xFF, 0x90, 0x00, 0x0A};
    auto at = static_cast<std::size_t>(
        std::search(codestream.begin(), codestream.end(), marker.begin(), marker.end()) -
        codestream.begin());
    while (at + 12 <= codestream.size() && codestream[at] == 0xFF && codestream[at + 1] == 0x90) {
        starts.push_back(at);
        const std::size_t length = (std::size_t{codestream[at + 6]} << 24) |
                                   (codestream[at + 7] << 16) | (codestream[at + 8] << 8) |
                                   codestream[at + 9];
        at += length;
    }
    return starts;
}

// Two tiles, the main header coding three resolutions, the second tile's
// own header two: the first tile of one stream, the second of another,
// with that stream's coding and quantization in its tile-part header.
Bytes TilesCodingDifferentLevels() {
    const auto write = [](int resolutions) {
        const OpjLayout layout{0, 0, 16, 16, false, false, resolutions};
        return WriteCodestream(32, 16, {Varied(1, 1, 8, 0)}, OPJ_CODEC_J2K, OPJ_CLRSPC_GRAY,
                               layout);
    };
    const Bytes three = write(3);
    const Bytes two = write(2);
    const std::vector<std::size_t> threeParts = TilePartStarts(three);
    const std::vector<std::size_t> twoParts = TilePartStarts(two);
    EXPECT_EQ(threeParts.size(), 2u);
    EXPECT_EQ(twoParts.size(), 2u);
    if (threeParts.size() != 2 || twoParts.size() != 2) {
        return {};
    }
    Bytes coding = MainHeaderSegment(two, 0x52);
    const Bytes quantization = MainHeaderSegment(two, 0x5C);
    coding.insert(coding.end(), quantization.begin(), quantization.end());
    Bytes file(three.begin(), three.begin() + static_cast<std::ptrdiff_t>(threeParts[1]));
    Bytes part(two.begin() + static_cast<std::ptrdiff_t>(twoParts[1]), two.end() - 2);
    part.insert(part.begin() + 12, coding.begin(), coding.end());
    const auto length = static_cast<std::uint32_t>(part.size());
    for (int i = 0; i < 4; ++i) {
        part[6 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    file.insert(file.end(), part.begin(), part.end());
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// A tile that codes fewer levels than the main header cannot give the
// levels left out: the picture is decoded whole, as without shrink-on-load.
TEST(Jpeg2000Levels, ATileCodingFewerLevelsIsDecodedWhole) {
    const Bytes file = TilesCodingDifferentLevels();
    const Jpeg2000Codec codec(Jpeg2000Codec::Variant::kCodestream);
    Image whole;
    ASSERT_EQ(codec.Decode(file, whole), ImageStatus::kOk);
    ASSERT_EQ(whole.GetWidth(), 32);
    Image shrunk;
    ASSERT_EQ(codec.DecodeReduced(file, shrunk, kSmallestOfAll), ImageStatus::kOk);
    ExpectSamePixels(whole, shrunk);
}

}  // namespace
}  // namespace pictavor
