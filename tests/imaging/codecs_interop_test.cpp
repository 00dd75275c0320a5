// Interoperation with an independent implementation: Pillow writes files that
// we must read, and reads the files we write. Skipped where python3 with PIL
// is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "pillow_harness.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes Pillow's own files ("write DIR") or reads ours ("read DIR FILE...").
// Every picture is dumped next to its file as "<file>.rgba": a line
// "width height" and then RGBA bytes, top row first.
constexpr const char* kScript = R"PY(
import sys, os, struct
from PIL import Image

def dump(img, path):
    rgba = img.convert("RGBA")
    with open(path + ".rgba", "wb") as f:
        f.write(b"%d %d\n" % rgba.size)
        f.write(rgba.tobytes())

def pattern(mode, w=11, h=6):
    img = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            img.putpixel((x, y), ((x * 23 + y) % 256, (y * 41) % 256, (x * 7 + y * 13 + 3) % 256,
                                  0 if (x + y) % 4 == 0 else 255 - x * 9))
    if mode == "P":
        return img.convert("RGB").quantize(colors=37)
    return img.convert(mode)

def write(folder):
    plan = [
        ("tga_rgb.tga", "RGB", {}), ("tga_rgba.tga", "RGBA", {}), ("tga_grey.tga", "L", {}),
        ("tga_palette.tga", "P", {}), ("tga_rle.tga", "RGB", {"compression": "tga_rle"}),
        ("tga_rle_grey.tga", "L", {"compression": "tga_rle"}),
        ("pcx_rgb.pcx", "RGB", {}), ("pcx_grey.pcx", "L", {}), ("pcx_palette.pcx", "P", {}),
        ("pcx_bits.pcx", "1", {}),
        ("bitmap.pbm", "1", {}), ("grey.pgm", "L", {}), ("colour.ppm", "RGB", {}),
        ("icon.ico", "RGBA", {"sizes": [(11, 6)]}),
        ("icon_dib.ico", "RGBA", {"sizes": [(11, 6)], "bitmap_format": "bmp"}),
        ("colour.jp2", "RGB", {}), ("alpha.jp2", "RGBA", {}), ("grey.j2k", "L", {}),
    ]
    for name, mode, options in plan:
        img = pattern(mode)
        path = os.path.join(folder, name)
        img.save(path, **options)
        dump(Image.open(path), path)
    # 16-bit samples v * 257 must come back as v.
    base = pattern("L")
    wide = Image.frombytes("I;16", base.size,
                           b"".join(struct.pack("<H", v * 257) for v in base.tobytes()))
    for name, img in (("grey16.j2k", wide), ("grey16.pgm", wide.convert("I"))):
        path = os.path.join(folder, name)
        img.save(path)
        dump(base, path)

def write_edge_files(folder):
    # Files other writers make at the edges of their formats, built byte by byte.
    def cursor(bits, palette, rows):
        # 1 x 4, rows bottom-up padded to four bytes, an empty AND mask, the
        # hot spot in the directory, and an entry size counted without padding.
        dib = struct.pack("<IiiHHIIiiII", 40, 1, 8, 1, bits, 0, 0, 0, 0, 0, 0) + palette
        dib += b"".join(bytes([v, 0, 0, 0]) for v in rows) + bytes(16)
        stated = 40 + len(palette) + 4 + 4
        return struct.pack("<HHHBBBBHHII", 0, 2, 1, 1, 4, 0, 0, 0, 2, stated, 22) + dib
    ramp = b"".join(bytes([i, i, i, 0]) for i in range(256))
    # 2 x 1 16-bit TGA, both attribute bits set, colour-map fields left set
    # without a map, and the version 2 footer: 48 bytes.
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 2, 16, 0, 0, 2, 1, 16, 1)
    tga += struct.pack("<HH", 0xFC00, 0x801F) + bytes(8) + b"TRUEVISION-XFILE.\0"
    files = {"tiny_cursor.cur": cursor(1, bytes([0, 0, 0, 0, 255, 255, 255, 0]), [0x80, 0, 0x80, 0]),
             "tiny_grey_cursor.cur": cursor(8, ramp, [10, 100, 200, 255]),
             "tga16_footer.tga": tga}
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        dump(Image.open(path), path)

if sys.argv[1] == "write":
    write_edge_files(sys.argv[2])
    write(sys.argv[2])
else:
    for path in sys.argv[3:]:
        try:
            dump(Image.open(path), path)
        except Exception as error:
            print("pillow cannot read", path, error, file=sys.stderr)
)PY";

// GoogleTest builds a fresh fixture object for each test, so the two tests below each get their
// own TestFolder member. A test starts the script once through RunScript, then compares the
// ".rgba" dumps it left in dir_ with what Image holds.
class PillowInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so the tests need no check of
        // their own.
        if (testing::PillowPython().empty()) {
            GTEST_SKIP() << "python3 with PIL is not installed";
        }
    }

    // The arguments travel as one string, so callers put single quotes around each path
    // themselves.
    bool RunScript(const std::string& arguments) {
        return testing::RunPillowScript(dir_, kScript, arguments);
    }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ is
    // bound to the path this object owns.
    TestFolder folder_;
    const fs::path& dir_ = folder_.path();
};

// Holds one parsed ".rgba" file. Once ReadDump has returned true, rgba has exactly width * height
// * 4 bytes, top row first.
struct Dump {
    int width = 0;
    int height = 0;
    Bytes rgba;
};

// Returns false for a missing file, a malformed header or a wrong byte count, and may then leave
// dump partly filled. The missing file matters most: in read mode the script only prints an error
// for a picture it cannot open, so the absent dump is how the test finds out.
bool ReadDump(const fs::path& path, Dump& dump) {
    std::ifstream in(path, std::ios::binary);
    // Exactly one byte is taken after the height. Skipping whitespace in general would also
    // swallow leading pixel bytes that happen to be 0x0A or 0x20.
    if (!(in >> dump.width >> dump.height) || in.get() != '\n') {
        return false;
    }
    // A streambuf iterator delivers raw bytes; a formatted istream_iterator would drop those that
    // look like whitespace.
    dump.rgba.assign(std::istreambuf_iterator<char>(in), {});
    // The cast comes first so that the whole product is computed in size_t. An 11 x 6 picture
    // needs 264 bytes; both a short and an overlong dump are rejected.
    return dump.rgba.size() == static_cast<std::size_t>(dump.width) * dump.height * 4;
}

// A file that cannot be opened gives an empty vector, not an error, so the caller's next assertion
// has to catch it.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Flattens an image into the layout of Dump::rgba, so that the two can be compared byte for byte
// whatever the image's depth.
Bytes OurRgba(const Image& image) {
    Bytes out;
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const PaletteEntry c = image.GetPixelColor(x, y);
            // Without an alpha plane the colour's own alpha field carries no meaning (Pattern
            // leaves it 0), while Pillow's conversion to RGBA gives opaque pictures 255.
            out.insert(out.end(),
                       {c.red, c.green, c.blue, image.HasAlpha() ? c.alpha : std::uint8_t{255}});
        }
    }
    return out;
}

// Reports the first differing pixel.
::testing::AssertionResult SameRgba(const Bytes& expected, const Bytes& actual) {
    // The loop below indexes both vectors by the expected size, so unequal lengths have to end
    // here.
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.size() << " != " << expected.size();
    }
    // Pixels are numbered row after row: in a picture 11 wide, i = 100 is pixel 25, which is x =
    // 3, y = 2.
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        if (!std::equal(expected.begin() + i, expected.begin() + i + 4, actual.begin() + i)) {
            // The int conversions print numbers; a std::uint8_t would be streamed as a character.
            return ::testing::AssertionFailure()
                   << "pixel " << i / 4 << ": got " << int(actual[i]) << "," << int(actual[i + 1])
                   << "," << int(actual[i + 2]) << "," << int(actual[i + 3]) << " expected "
                   << int(expected[i]) << "," << int(expected[i + 1]) << "," << int(expected[i + 2])
                   << "," << int(expected[i + 3]);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(PillowInterop, WeReadWhatPillowWrites) {
    ASSERT_TRUE(RunScript("write '" + dir_.string() + "'"));
    // The names must match those written by kScript: one the script does not write fails at its
    // dump, and one written there but not listed here goes unchecked. The format is what GetType
    // must report, so cursors count as kFormatIco and a bare .j2k codestream as kFormatJpc, apart
    // from the boxed .jp2.
    const std::pair<const char*, ImageFormat> files[] = {
        {"tga_rgb.tga", kFormatTga},      {"tga_rgba.tga", kFormatTga},
        {"tga_grey.tga", kFormatTga},     {"tga_palette.tga", kFormatTga},
        {"tga_rle.tga", kFormatTga},      {"tga_rle_grey.tga", kFormatTga},
        {"pcx_rgb.pcx", kFormatPcx},      {"pcx_grey.pcx", kFormatPcx},
        {"pcx_palette.pcx", kFormatPcx},  {"pcx_bits.pcx", kFormatPcx},
        {"bitmap.pbm", kFormatPnm},       {"grey.pgm", kFormatPnm},
        {"colour.ppm", kFormatPnm},       {"icon.ico", kFormatIco},
        {"icon_dib.ico", kFormatIco},     {"colour.jp2", kFormatJp2},
        {"alpha.jp2", kFormatJp2},        {"grey.j2k", kFormatJpc},
        {"grey16.j2k", kFormatJpc},       {"grey16.pgm", kFormatPnm},
        {"tiny_cursor.cur", kFormatIco},  {"tiny_grey_cursor.cur", kFormatIco},
        {"tga16_footer.tga", kFormatTga},
    };
    for (const auto& [name, format] : files) {
        SCOPED_TRACE(name);
        Dump expected;
        // For the two grey16 files the dump comes from the 8-bit base picture, so the comparison
        // tests the reduction to 8 bits: a sample of 25700 (100 * 257) has to come out as 100.
        ASSERT_TRUE(ReadDump(dir_ / (std::string(name) + ".rgba"), expected));
        const Bytes file = ReadBytes(dir_ / name);
        Image image;
        // No format is passed, so the decoder has to be found from the content; the type check
        // that follows tests that choice.
        ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
        EXPECT_EQ(image.GetType(), static_cast<std::uint32_t>(format));
        // SameRgba sees only byte counts, and a picture with its sides exchanged (6 x 11) would
        // have the same 264 bytes.
        ASSERT_EQ(image.GetWidth(), expected.width);
        ASSERT_EQ(image.GetHeight(), expected.height);
        // The string_view makes this a comparison of text, not of pointers. The script stores
        // 0xFC00 and 0x801F: the top bit is the attribute, then come five bits each of red, green
        // and blue, so the pixels are full red and full blue.
        if (std::string_view(name) == "tga16_footer.tga") {
            // Pillow 10 and later take a set attribute bit of a 16-bit pixel
            // as transparent, earlier ones (and the writers that set it) as
            // opaque, as we do: both pixels have it set.
            expected.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
        }
        EXPECT_TRUE(SameRgba(expected.rgba, OurRgba(image)));
    }
}

// Builds the same picture for the same arguments each time, which lets the test below call it once
// to save and again to compare.
Image Pattern(int bpp, bool greyRamp, bool alpha) {
    Image image;
    // At 10 columns a 1-bit row ends inside its second byte and a 24-bit row takes 30 bytes, not a
    // multiple of four, so row padding is exercised too.
    image.Create(10, 5, bpp);
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        // The coloured entries wrap modulo 256 (i = 60 gives 300, stored as 44). As 5 is odd, the
        // first field still differs for all 256 entries, so a wrong index shows as a wrong colour.
        image.GetPalette()[i] = greyRamp ? PaletteEntry{v, v, v, 0}
                                         : PaletteEntry{static_cast<std::uint8_t>(i * 5),
                                                        static_cast<std::uint8_t>(200 - i),
                                                        static_cast<std::uint8_t>(i * 3 + 40), 0};
    }
    // Pillow holds such pictures in its mode "1", which knows only black and white; the generated
    // colours would not survive the comparison.
    if (bpp == 1 && !greyRamp) {
        image.GetPalette()[0] = {0, 0, 0, 0};
        image.GetPalette()[1] = {255, 255, 255, 0};
    }
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) {
            if (bpp == 24) {
                // No value wraps here (the largest are 225, 203 and 180), and the first two fields
                // identify column and row, so shifted or exchanged pixels are noticed.
                image.SetPixelColor(
                    x, y,
                    {static_cast<std::uint8_t>(x * 25), static_cast<std::uint8_t>(y * 50 + 3),
                     static_cast<std::uint8_t>(x * y * 5), 0});
            } else {
                // The remainder keeps the index inside the palette: x = 9, y = 4 gives 47, stored
                // as 47 at 8 bits, 15 at 4 bits and 1 at 1 bit, where the pattern becomes a
                // checkerboard.
                image.SetPixelIndex(x, y, static_cast<std::uint8_t>((x * 3 + y * 5) % (1 << bpp)));
            }
        }
    }
    if (alpha) {
        image.AlphaCreate();
        for (std::int32_t row = 0; row < 5; ++row) {
            for (std::int32_t x = 0; x < 10; ++x) {
                // Only 0 and 255 are used, so a one-bit icon mask can carry the plane. The value
                // depends on the column alone (0, 3, 6 and 9 are transparent), so the order in
                // which rows are stored does not matter.
                image.GetAlphaRow(row)[x] = static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 255);
            }
        }
    }
    return image;
}

// Works in two passes, saving every picture before the script runs, so one Python process reads
// them all.
TEST_F(PillowInterop, PillowReadsWhatWeWrite) {
    struct Case {
        const char* name;
        ImageFormat format;
        int bpp;
        bool greyRamp;
        bool alpha;
    };
    // Saving is asserted, so each row must be a picture its format accepts: PNM, for instance,
    // takes a grey ramp or 24-bit colour but refuses a coloured palette.
    const Case cases[] = {
        {"ours_rgb.tga", kFormatTga, 24, false, false},
        {"ours_rgba.tga", kFormatTga, 24, false, true},
        {"ours_grey.tga", kFormatTga, 8, true, false},
        {"ours_grey_alpha.tga", kFormatTga, 8, true, true},
        {"ours_palette.tga", kFormatTga, 8, false, false},
        {"ours_rgb.pcx", kFormatPcx, 24, false, false},
        {"ours_palette.pcx", kFormatPcx, 8, false, false},
        {"ours_16.pcx", kFormatPcx, 4, false, false},
        {"ours_bits.pcx", kFormatPcx, 1, false, false},
        {"ours_grey.pgm", kFormatPnm, 8, true, false},
        {"ours_rgb.ppm", kFormatPnm, 24, false, false},
        {"ours_rgb.ras", kFormatRas, 24, false, false},
        {"ours_palette.ras", kFormatRas, 8, false, false},
        {"ours_grey.ras", kFormatRas, 8, true, false},
        {"ours_bits.ras", kFormatRas, 1, false, false},
        {"ours_rgba.ico", kFormatIco, 24, false, true},
        {"ours_palette.ico", kFormatIco, 8, false, false},
        {"ours_16.ico", kFormatIco, 4, false, true},
        {"ours_rgb.jp2", kFormatJp2, 24, false, false},
        {"ours_rgba.jp2", kFormatJp2, 24, false, true},
        {"ours_grey.j2k", kFormatJpc, 8, true, false},
    };
    // The script's read mode takes its files from the third argument on, so the folder has to stay
    // in front of them although that mode does not use it.
    std::string arguments = "read '" + dir_.string() + "'";
    for (const Case& c : cases) {
        const Image image = Pattern(c.bpp, c.greyRamp, c.alpha);
        ASSERT_TRUE(image.Save(dir_ / c.name, c.format)) << c.name;
        arguments += " '" + (dir_ / c.name).string() + "'";
    }
    ASSERT_TRUE(RunScript(arguments));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dump seen;
        ASSERT_TRUE(ReadDump(dir_ / (std::string(c.name) + ".rgba"), seen))
            << "Pillow did not read it";
        // The expected pixels come from the pattern itself, not from decoding our own file, so an
        // error shared by our writer and reader cannot cancel out.
        const Image image = Pattern(c.bpp, c.greyRamp, c.alpha);
        ASSERT_EQ(seen.width, image.GetWidth());
        ASSERT_EQ(seen.height, image.GetHeight());
        // Colours under fully transparent pixels are compared as well, so a writer may not blank
        // them.
        EXPECT_TRUE(SameRgba(OurRgba(image), seen.rgba));
    }
}

}  // namespace
}  // namespace pictavor
