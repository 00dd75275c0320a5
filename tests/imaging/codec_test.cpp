// Interoperability with Pillow, detection by content, encoder defaults and
// damaged input for the JPEG, PNG and GIF codecs (TIFF's own tests are in
// tiff_codec_test.cpp; hostile input is in hostile_input_test.cpp), and the
// PNG encoder's forms and stripes read back by libpng and Pillow (the round
// trips of every format are one table in round_trip_test.cpp).

#include <gif_lib.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/codecs/png_encoder.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "jpeg_tables.h"
#include "metafile_writer.h"
#include "pillow_harness.h"
#include "png_stream.h"
#include "test_images.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using testing::MakePicture;
using testing::Picture;
using testing::PixelsMatch;
using testing::QualityNinetyTable;
using testing::QuantisationTables;
using testing::RgbaPixels;
using testing::Transparency;

using testing::ReadBytes;
using testing::WriteBytes;

// The picture encoded in `format`; a refusal fails the test.
Bytes Encode(const Image& image, std::uint32_t format) {
    return testing::EncodeOrFail(image, format);
}

// A GIF written through giflib: an 8 x 6 screen with a 4-colour map and
// background index 2, and frames given as (left, top, width, height, index).
struct GifFrame {
    // The position counts from the top left corner of the screen and may reach past its 8 x 6
    // pixels. Every pixel of the frame gets the same index, which must be 0 to 3 to lie within the
    // 4-colour map.
    int left, top, width, height;
    GifPixelType index;
};

// giflib calls this for each piece of output. UserData holds the pointer handed to EGifOpen, here
// the caller's byte vector. The return value must equal the count, because giflib takes a short
// count as a failed write.
int AppendGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// The calls follow the order of the format: screen descriptor with the global map, then each
// frame's descriptor followed by exactly its height in lines, then the close. The vector must
// outlive the giflib handle, which keeps a pointer to it.
Bytes WriteGif(const std::vector<GifFrame>& frames) {
    Bytes out;
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The number of entries must be a power of two, or giflib returns null instead of a map.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    // After the 8 x 6 size come the colour resolution in bits (2), the background index (2) and
    // the map. giflib takes its own copy of the map, so the one made here still has to be freed
    // below.
    EGifPutScreenDesc(gif, 8, 6, 2, 2, map);
    for (const GifFrame& f : frames) {
        // The last two arguments mean not interlaced and no local map, so the frame's index refers
        // to the global map.
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        // One line serves for every row, since the frame has a single index throughout.
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width), f.index);
        for (int y = 0; y < f.height; ++y) {
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer byte and frees the handle, so the output is complete only after
    // this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// An LZW code size above 8 lies outside the format, and giflib cannot read
// it; other readers take code sizes up to 11, whose first codes are 12 bits.
TEST(GifCodec, WideLzwCodeSizesUpToElevenAreRead) {
    // 2 x 1, two colours, code size 9: clear (512), 0, 1, end (513), 10 bits each.
    const Bytes file = {'G', 'I', 'F', '8', '9', 'a',  2,    0,    1,    0,    0x80, 0,   0,
                        255, 0,   0,   0,   0,   255,  0x2C, 0,    0,    0,    0,    2,   0,
                        1,   0,   0,   9,   5,   0x00, 0x02, 0x10, 0x40, 0x80, 0x00, 0x3B};
    // Codes are packed from the low bit up. Bytes 0x00 0x02 start with 512; the low 4 bits of 0x10
    // end the code 0 and its high 4 bits begin the code 1; the top two bits of 0x40 (1) and 0x80
    // shifted left by 2 (512) make 513.
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
    // Index 0 is the red entry of the two-colour map and index 1 the blue one, so the two checks
    // also show that the pixels come out in order.
    EXPECT_EQ(image.GetPixelColor(0, 0).red, 255);
    EXPECT_EQ(image.GetPixelColor(1, 0).blue, 255);
    // Code size 12: its first codes would need 13 bits.
    Bytes twelve = file;
    // Byte 29 is the LZW code size: 13 bytes of header and screen descriptor, 6 of colour map and
    // 10 of image descriptor come before it. Any change to the bytes above must keep this offset
    // in step.
    twelve[29] = 12;
    EXPECT_FALSE(image.Decode(twelve.data(), twelve.size()));
    EXPECT_EQ(image.LastStatus(), ImageStatus::kNotAnImage);
}

// Each case compares the whole 8 x 6 screen with one expected rectangle. The overhanging frame
// starts at (6, 4) and is 5 x 5, which leaves 2 x 2 pixels on the screen. In the animated case the
// second frame covers everything with index 3, so a decoder that went on past the first frame
// would fail at every pixel.
TEST(GifCodec, PlacesTheFirstFrameOnTheBackgroundAndClipsIt) {
    const struct {
        const char* name;
        std::vector<GifFrame> frames;
        GifFrame expected;  // where index `index` must be; background elsewhere
    } cases[] = {
        {"inside", {{3, 2, 4, 3, 1}}, {3, 2, 4, 3, 1}},
        {"overhanging", {{6, 4, 5, 5, 3}}, {6, 4, 2, 2, 3}},
        {"animated", {{0, 0, 8, 6, 1}, {0, 0, 8, 6, 3}}, {0, 0, 8, 6, 1}},
    };
    for (const auto& c : cases) {
        const Bytes data = WriteGif(c.frames);
        Image image;
        ASSERT_TRUE(image.Decode(data.data(), data.size())) << c.name;
        ASSERT_EQ(image.GetWidth(), 8);
        ASSERT_EQ(image.GetHeight(), 6);
        EXPECT_EQ(image.GetBpp(), 4) << c.name;  // a 4-entry map needs more than 1 bit
        const GifFrame& e = c.expected;
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 8; ++x) {
                // The right and bottom edges are exclusive: a frame at left 3 with width 4 covers
                // x from 3 to 6.
                const bool inFrame =
                    x >= e.left && x < e.left + e.width && y >= e.top && y < e.top + e.height;
                // Index 2 is the background that WriteGif puts in the screen descriptor. Comparing
                // indices rather than colours also shows that the palette was not reordered.
                EXPECT_EQ(image.GetPixelIndex(x, y), inFrame ? e.index : 2)
                    << c.name << " " << x << "," << y;
            }
        }
    }
}

// ---- refusals and detection ----

TEST(JpegCodec, RefusesPalettesThatAreNotTheGreyRamp) {
    TestFolder dir;
    const fs::path target = dir.path() / "out.jpg";
    // The target exists before the save, so a refusal that had already truncated or replaced it
    // would show in the comparison below.
    WriteBytes(target, {'k', 'e', 'e', 'p'});
    // Both pictures are paletted, one of them with just black and white, and neither palette is
    // the 256-step grey ramp that could be stored as a grey JPEG.
    for (const Image& image : {MakePicture(Picture::kPalette), MakePicture(Picture::kBlackWhite)}) {
        EXPECT_FALSE(image.Save(target, kFormatJpg));
        EXPECT_EQ(image.LastStatus(), ImageStatus::kRefused);
    }
    EXPECT_EQ(ReadBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), target);  // no temporary left

    // An 8-bit colour GIF as loaded, then as a JPEG: refused.
    const Bytes gif = Encode(MakePicture(Picture::kPalette), kFormatGif);
    // This picture takes its palette from a decoder instead of from the test's own drawing code,
    // so the refusal is shown to hold for loaded files too.
    Image loaded;
    ASSERT_TRUE(loaded.Decode(gif.data(), gif.size()));
    EXPECT_FALSE(loaded.Save(target, kFormatJpg));
    EXPECT_EQ(ReadBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
}

// The rejected samples sit as close to a valid signature as possible: one byte changed, the last
// byte cut off, or, for M M 42 0, the number in the wrong byte order for a big-endian TIFF. The
// short ones also check that a probe respects the length it is given. The number 43 marks BigTIFF,
// which the TIFF probe accepts as well.
TEST(CodecProbes, AcceptOnlyTheirSignatures) {
    const struct {
        std::uint32_t format;
        Bytes accepted;
        Bytes rejected;
    } cases[] = {
        {kFormatJpg, {0xFF, 0xD8, 0xFF}, {0xFF, 0xD8, 0x00}},
        {kFormatPng,
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}},
        {kFormatGif, {'G', 'I', 'F', '8', '7', 'a'}, {'G', 'I', 'F', '8', '8', 'a'}},
        {kFormatGif, {'G', 'I', 'F', '8', '9', 'a'}, {'G', 'I', 'F', '8', '9'}},
        {kFormatTif, {'I', 'I', 42, 0}, {'I', 'I', 42, 1}},
        {kFormatTif, {'M', 'M', 0, 42}, {'M', 'I', 0, 42}},
        {kFormatTif, {'I', 'I', 43, 0}, {'M', 'M', 42, 0}},
    };
    for (const auto& c : cases) {
        const Codec* codec = CodecForFormat(c.format);
        // This has to be an assertion that stops the test, because the pointer is dereferenced
        // next.
        ASSERT_NE(codec, nullptr);
        EXPECT_TRUE(codec->Probe(c.accepted)) << c.format;
        EXPECT_FALSE(codec->Probe(c.rejected)) << c.format;
    }
}

// ---- damaged and hostile input ----

TEST(JpegCodec, AcceptsAFileThatLacksOnlyItsEndMarker) {
    const Bytes whole = Encode(MakePicture(Picture::kColour), kFormatJpg);
    // These two checks make sure that the last two bytes are the end marker FF D9, so that cutting
    // them below removes no picture data.
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    Image image;
    EXPECT_TRUE(image.Decode(whole.data(), whole.size() - 2));
    EXPECT_FALSE(image.DecodedInPart());  // every pixel is there
}

// A progressive JPEG of the picture, written by libjpeg itself.
Bytes ProgressiveJpeg(const Image& picture) {
    // The steps must keep libjpeg's order: error handler, create, destination, picture
    // description, defaults, progression, start, rows, finish, destroy. The picture must be
    // 24-bit, as its rows are handed over directly as three bytes a pixel.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler is set before the create call because that call may already report errors
    // through it. The standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. The
    // pointer and size hold their final values only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.GetWidth());
    info.image_height = static_cast<JDIMENSION>(picture.GetHeight());
    info.input_components = 3;
    // Rows of a 24-bit image are stored blue first. This colour space is an extension of
    // libjpeg-turbo and spares a copy that swaps the channels. It must be set before the defaults,
    // which are chosen from it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    // This has to follow jpeg_set_defaults, which sets up the components that the scan script is
    // built from and would otherwise clear the script again.
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // GetBits counts rows from the bottom while JPEG wants the top row first. For a height of
        // 64, scanline 0 is row 63 and scanline 63 is row 0. The cast is there because libjpeg's
        // row type is not const, although it does not change the input.
        JSAMPROW row = const_cast<JSAMPROW>(picture.GetBits(
            picture.GetHeight() - 1 - static_cast<std::int32_t>(info.next_scanline)));
        // Writing a row advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer belongs to the caller and outlives the destroyed compressor. It is copied here
    // and then released with free, since libjpeg allocated it with malloc.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Files that other programs open although they are damaged: the part that
// is missing comes out grey (libjpeg's own behaviour), the rest as written,
// and the image says it was decoded in part when pixels were lost.
TEST(JpegCodec, DamagedFilesDecodeLikeOtherPrograms) {
    // At 64 x 64 the picture spans many 8 x 8 blocks, so damage late in the data leaves the first
    // blocks intact.
    const Image picture = MakePicture(Picture::kColour, Transparency::kNone, 64, 64);
    const Bytes baseline = Encode(picture, kFormatJpg);
    const Bytes progressive = ProgressiveJpeg(picture);
    // The end marker is cut off, three bytes that belong to nothing are added, and the marker is
    // put back. All the pixels come before them, so the image must not count as decoded in part.
    Bytes strayBytes(baseline.begin(), baseline.end() - 2);
    strayBytes.insert(strayBytes.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    Bytes corrupt = baseline;
    // All ones inside the entropy-coded data (0xFF stuffed with 0x00): a
    // code no table holds.
    for (auto byte = corrupt.end() - 200; byte < corrupt.end() - 150; byte += 2) {
        // The loop writes 25 such pairs. Each pair stands for one data byte of 0xFF, since the
        // stuffed zero is dropped on reading, which gives 200 one bits in a row. Without the zero,
        // the 0xFF would be read as the start of a marker.
        byte[0] = 0xFF;
        byte[1] = 0x00;
    }
    struct Case {
        const char* what;
        Bytes bytes;
        // True asks for the grey check at the bottom right corner; false merely leaves that check
        // out. The shortened progressive file has it false because its early scans already cover
        // the whole picture coarsely, so the corner is not plain grey.
        bool bottomGrey;
        bool decodedInPart;
    };
    const Case cases[] = {
        {"baseline ending early", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2),
         true, true},
        {"progressive ending early",
         Bytes(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3), false, true},
        {"corrupt Huffman codes", corrupt, false, true},
        {"stray bytes before the end marker", strayBytes, false, false},
        {"whole baseline", baseline, false, false},
        {"whole progressive", progressive, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        ASSERT_TRUE(image.Decode(c.bytes.data(), c.bytes.size())) << Describe(image.LastStatus());
        ASSERT_EQ(image.GetWidth(), 64);
        ASSERT_EQ(image.GetHeight(), 64);
        // The pixel (5, 2) lies in the first 8 x 8 block, which is coded at the start of a
        // baseline scan. The tolerance of 24 leaves room for JPEG loss and for a progressive file
        // whose refining scans are cut short.
        const PaletteEntry top = image.GetPixelColor(5, 2);
        const PaletteEntry expected = picture.GetPixelColor(5, 2);
        EXPECT_NEAR(top.red, expected.red, 24);
        EXPECT_NEAR(top.green, expected.green, 24);
        EXPECT_NEAR(top.blue, expected.blue, 24);
        if (c.bottomGrey) {
            // libjpeg fills blocks without data with zero coefficients. These decode to the middle
            // level 128 in all three components, which is the grey 128, 128, 128 in RGB.
            EXPECT_EQ(image.GetPixelColor(63, 63), (PaletteEntry{128, 128, 128, 255}));
        }
        EXPECT_EQ(image.DecodedInPart(), c.decodedInPart);
    }
}

// ---- default encoder options, read back from the written files ----

// The marker that starts the first frame: 0xC0 for baseline.
int FrameMarker(const Bytes& jpeg) {
    // The walk begins after the two-byte start marker and goes from segment to segment. It stops
    // with -1 when a byte other than 0xFF stands where a marker should be, or when fewer than four
    // bytes remain.
    for (std::size_t i = 2; i + 3 < jpeg.size() && jpeg[i] == 0xFF;) {
        const int marker = jpeg[i + 1];
        // The range 0xC0 to 0xCF holds the frame markers except for three: 0xC4 defines Huffman
        // tables, 0xC8 is reserved and 0xCC sets arithmetic coding conditions.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return marker;
        }
        // The big-endian length counts its own two bytes but not the marker's two. A segment at 2
        // with length 16 therefore ends where the next one starts, at 2 + 2 + 16 = 20.
        i += 2 + static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    return -1;
}

TEST(EncoderDefaults, JpegIsBaselineAtQualityNinety) {
    const Bytes jpeg = Encode(MakePicture(Picture::kColour), kFormatJpg);
    EXPECT_EQ(FrameMarker(jpeg), 0xC0);
    // Comparing the whole list also fixes the number of tables at two and their order in the file.
    EXPECT_EQ(QuantisationTables(jpeg), (std::vector<std::vector<unsigned>>{
                                            QualityNinetyTable(false), QualityNinetyTable(true)}));
}

// Writes each variant with Pillow, and beside it `<name>.rgba`: the pixels
// as Pillow means them (RGBA, top row first).
constexpr const char* kPillowWrites = R"PY(
import os, sys, zlib, struct
from PIL import Image
d = sys.argv[1]
W, H = 23, 17
def out(name, im, expected=None, **kw):
    im.save(os.path.join(d, name), **kw)
    if expected is None:
        with Image.open(os.path.join(d, name)) as saved:
            expected = saved.convert("RGBA").tobytes()
    open(os.path.join(d, name + ".rgba"), "wb").write(expected)
rgb = Image.new("RGB", (W, H))
rgb.putdata([((x * 11) % 256, (y * 15) % 256, (x * y * 7 + 40) % 256) for y in range(H) for x in range(W)])
grey = Image.new("L", (W, H))
grey.putdata([(x * 11 + y * 3) % 256 for y in range(H) for x in range(W)])
bilevel = grey.point(lambda v: 255 if v > 127 else 0).convert("1", dither=Image.Dither.NONE)
pal16 = rgb.quantize(16)
pal4 = rgb.quantize(4)
pal200 = rgb.quantize(200)
rgba = rgb.copy(); rgba.putalpha(grey)
la = Image.merge("LA", (grey, grey.point(lambda v: 255 - v)))
wide = [(x * 2900 + y * 500) % 65536 for y in range(H) for x in range(W)]
i16 = Image.new("I;16", (W, H)); i16.putdata(wide)
i16_expected = b"".join(bytes([v >> 8] * 3 + [255]) for v in wide)
cmyk = Image.new("CMYK", (W, H))
cmyk.putdata([((x * 11) % 256, (y * 15) % 256, (x * y) % 256, 0) for y in range(H) for x in range(W)])
key = rgb.getpixel((0, 0))
key_expected = b"".join(bytes(p + (0 if p == key else 255,)) for p in rgb.getdata())
grey_key = grey.getpixel((3, 0))
grey_key_expected = b"".join(bytes([v, v, v, 0 if v == grey_key else 255]) for v in grey.getdata())

out("png_1.png", bilevel)
out("png_l.png", grey)
out("png_p4bit.png", pal16)
out("png_p2bit.png", pal4)
out("png_p8bit.png", pal200)
out("png_ptrns.png", pal16, transparency=3)
out("png_la.png", la)
out("png_rgb.png", rgb)
out("png_rgba.png", rgba)
out("png_i16.png", i16, expected=i16_expected)
out("png_rgbkey.png", rgb, expected=key_expected, transparency=key)
out("png_lkey.png", grey, expected=grey_key_expected, transparency=grey_key)
out("gif_p.gif", pal200)
out("gif_trans.gif", pal16, transparency=5)
out("gif_l.gif", grey)
out("gif_1.gif", bilevel)
out("tif_1_g4.tif", bilevel, compression="group4")
out("tif_1_raw.tif", bilevel)
out("tif_l_lzw.tif", grey, compression="tiff_lzw")
out("tif_p_packbits.tif", pal16, compression="packbits")
out("tif_p8.tif", pal200, compression="tiff_lzw")
out("tif_rgb_deflate.tif", rgb, compression="tiff_adobe_deflate")
out("tif_rgba_lzw.tif", rgba, compression="tiff_lzw")
out("tif_cmyk.tif", cmyk)
out("tif_i16.tif", i16, expected=i16_expected)
out("tif_rgb_jpeg.tif", rgb, compression="jpeg")
out("jpg_l.jpg", grey, quality=95)
out("jpg_rgb.jpg", rgb, quality=95)
out("jpg_progressive.jpg", rgb, quality=95, progressive=True)
out("jpg_cmyk.jpg", cmyk, quality=95)
# CIE L*a*b* (D50) made from the RGB picture; lcms gives the sRGB it means,
# computed exactly rather than through its coarse 8-bit lookup grid.
from PIL import ImageCms
srgb_profile = ImageCms.createProfile("sRGB")
lab_profile = ImageCms.createProfile("LAB", colorTemp=5000)
exact = ImageCms.FLAGS["NOTPRECALC"]
lab = ImageCms.applyTransform(rgb, ImageCms.buildTransform(srgb_profile, lab_profile, "RGB", "LAB", flags=exact))
lab_back = ImageCms.applyTransform(lab, ImageCms.buildTransform(lab_profile, srgb_profile, "LAB", "RGB", flags=exact))
out("tif_lab.tif", lab, lab_back.convert("RGBA").tobytes())

# Adam7-interlaced PNGs, written by hand (Pillow writes none): RGB, RGBA,
# grey with alpha and a 2-bit palette, each row of a pass packed as the
# colour type wants.
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
def pack2(indices):
    indices = list(indices) + [0] * (-len(indices) % 4)
    return bytes((indices[i] << 6) | (indices[i + 1] << 4) | (indices[i + 2] << 2) | indices[i + 3]
                 for i in range(0, len(indices), 4))
def interlaced(name, im, colour_type, depth, row_bytes, extra=b""):
    raw = b""
    for sx, sy, dx, dy in [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]:
        for y in range(sy, H, dy):
            xs = range(sx, W, dx)
            if len(xs):
                raw += b"\0" + row_bytes([im.getpixel((x, y)) for x in xs])
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 1))
    png += extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(os.path.join(d, name), "wb").write(png)
    open(os.path.join(d, name + ".rgba"), "wb").write(im.convert("RGBA").tobytes())
flat = lambda pixels: b"".join(bytes(p) for p in pixels)
interlaced("png_interlaced.png", rgb, 2, 8, flat)
interlaced("png_interlaced_rgba.png", rgba, 6, 8, flat)
interlaced("png_interlaced_la.png", la, 4, 8, flat)
interlaced("png_interlaced_p2bit.png", pal4, 3, 2, pack2,
           chunk(b"PLTE", bytes(pal4.getpalette()[:12])))
)PY";

// The depth of a paletted image that holds a GIF's global colour table: 1
// bit for 2 entries, 4 for up to 16, 8 above; 0 without a table.
constexpr std::int32_t kGifTableDepth = -1;
// Byte 10 is the packed field of the screen descriptor: its top bit tells whether a global table
// follows, and its low three bits n give 2 to the power n + 1 entries. With 0x81, n is 1 and the
// table has 4 entries, which gives 4 bits; with 0x87 it has 256, which gives 8.
std::int32_t GifTableDepth(const std::vector<std::uint8_t>& gif) {
    // Byte 10 can be read only from a file of at least 11 bytes, so the length is checked first.
    if (gif.size() < 11 || (gif[10] & 0x80) == 0) {
        return 0;
    }
    const int entries = 2 << (gif[10] & 7);
    return entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
}

TEST(PillowInterop, DecodesFilesPillowWrote) {
    if (testing::PillowPython().empty()) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    TestFolder dir;
    ASSERT_TRUE(
        testing::RunPillowScript(dir.path(), kPillowWrites, "'" + dir.path().string() + "'"));
    const struct {
        const char* name;
        std::uint32_t format;
        // This is the depth of the colour part alone: RGBA files expect 24 and grey with alpha 8,
        // as the alpha is not counted. A 2-bit palette is widened to 4 bits, and 16-bit grey is
        // reduced to 8 by keeping the high byte.
        std::int32_t bpp;
        // Zero demands exact pixels. The JPEG-coded files are allowed 3 and the Lab file 2,
        // because lossy coding and colour conversion round differently from one library to
        // another.
        int tolerance;
    } cases[] = {
        {"png_1.png", kFormatPng, 1, 0},
        {"png_l.png", kFormatPng, 8, 0},
        {"png_p4bit.png", kFormatPng, 4, 0},
        {"png_p2bit.png", kFormatPng, 4, 0},
        {"png_p8bit.png", kFormatPng, 8, 0},
        {"png_ptrns.png", kFormatPng, 4, 0},
        {"png_la.png", kFormatPng, 8, 0},
        {"png_rgb.png", kFormatPng, 24, 0},
        {"png_rgba.png", kFormatPng, 24, 0},
        {"png_i16.png", kFormatPng, 8, 0},
        {"png_rgbkey.png", kFormatPng, 24, 0},
        {"png_lkey.png", kFormatPng, 8, 0},
        {"png_interlaced.png", kFormatPng, 24, 0},
        {"png_interlaced_rgba.png", kFormatPng, 24, 0},
        {"png_interlaced_la.png", kFormatPng, 8, 0},
        {"png_interlaced_p2bit.png", kFormatPng, 4, 0},
        // GIFs: the depth that fits the colour table Pillow wrote (its size
        // depends on Pillow's version).
        {"gif_p.gif", kFormatGif, kGifTableDepth, 0},
        {"gif_trans.gif", kFormatGif, kGifTableDepth, 0},
        {"gif_l.gif", kFormatGif, kGifTableDepth, 0},
        {"gif_1.gif", kFormatGif, kGifTableDepth, 0},
        {"tif_1_g4.tif", kFormatTif, 1, 0},
        {"tif_1_raw.tif", kFormatTif, 1, 0},
        {"tif_l_lzw.tif", kFormatTif, 8, 0},
        {"tif_p_packbits.tif", kFormatTif, 8, 0},
        {"tif_p8.tif", kFormatTif, 8, 0},
        {"tif_rgb_deflate.tif", kFormatTif, 24, 0},
        {"tif_rgba_lzw.tif", kFormatTif, 24, 0},
        {"tif_cmyk.tif", kFormatTif, 24, 0},
        {"tif_i16.tif", kFormatTif, 8, 0},
        {"tif_rgb_jpeg.tif", kFormatTif, 24, 3},
        {"tif_lab.tif", kFormatTif, 24, 2},
        {"jpg_l.jpg", kFormatJpg, 8, 3},
        {"jpg_rgb.jpg", kFormatJpg, 24, 3},
        {"jpg_progressive.jpg", kFormatJpg, 24, 3},
        {"jpg_cmyk.jpg", kFormatJpg, 24, 3},
    };
    for (const auto& c : cases) {
        Image image;
        // A failed load stops the whole test, since the checks after it need a decoded image.
        ASSERT_TRUE(image.Load(dir.path() / c.name))
            << c.name << ": " << Describe(image.LastStatus());
        EXPECT_EQ(image.GetType(), c.format) << c.name;
        // For GIFs the expected depth is worked out from the file that Pillow has just written, so
        // the table above need not know the size of its colour map.
        EXPECT_EQ(image.GetBpp(),
                  c.bpp == kGifTableDepth ? GifTableDepth(ReadBytes(dir.path() / c.name)) : c.bpp)
            << c.name;
        // The reference is the .rgba file that the script wrote beside each picture: four bytes a
        // pixel, top row first.
        EXPECT_TRUE(PixelsMatch(RgbaPixels(ReadBytes(dir.path() / (std::string(c.name) + ".rgba"))),
                                image, c.tolerance))
            << c.name;
    }
}

// Reads every file of ours/ and writes `<name>.rgba` beside it.
constexpr const char* kPillowReads = R"PY(
import os, sys
from PIL import Image
d = os.path.join(sys.argv[1], "ours")
for name in os.listdir(d):
    if not name.endswith(".rgba"):
        with Image.open(os.path.join(d, name)) as im:
            open(os.path.join(d, name + ".rgba"), "wb").write(im.convert("RGBA").tobytes())
)PY";

TEST(PillowInterop, PillowReadsWhatWeWrite) {
    if (testing::PillowPython().empty()) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    TestFolder dir;
    // The folder must exist before the first save, and the Python script lists it by the same
    // name.
    fs::create_directories(dir.path() / "ours");
    struct Case {
        std::string name;
        std::uint32_t format;
        // The picture is kept with its case because it is needed twice: to be saved, and to be
        // compared after Pillow has read all the files.
        Image image;
        int tolerance;
    };
    std::vector<Case> cases;
    const auto add = [&](const std::string& name, std::uint32_t format, Image image,
                         int tolerance = 0) {
        cases.push_back({name, format, std::move(image), tolerance});
    };
    const Image paletteAlpha = MakePicture(Picture::kPalette, Transparency::kPaletteEntry);
    const Image colourAlpha = MakePicture(Picture::kColour, Transparency::kPlane);
    const Image greyAlpha = MakePicture(Picture::kGrey, Transparency::kPlane);
    add("colour.jpg", kFormatJpg, MakePicture(Picture::kColour), 12);
    add("grey.jpg", kFormatJpg, MakePicture(Picture::kGrey), 12);
    // Five pictures without alpha go through each of the three lossless formats with the default
    // tolerance of 0, which makes 15 cases. Full colour is added separately below, as GIF holds no
    // more than 256 colours in a table.
    for (const auto& [extension, format] :
         {std::pair{".png", kFormatPng}, std::pair{".gif", kFormatGif},
          std::pair{".tif", kFormatTif}}) {
        add(std::string("bw") + extension, format, MakePicture(Picture::kBlackWhite));
        add(std::string("two") + extension, format, MakePicture(Picture::kTwoColours));
        add(std::string("p4") + extension, format, MakePicture(Picture::kPalette4));
        add(std::string("p8") + extension, format, MakePicture(Picture::kPalette));
        add(std::string("grey") + extension, format, MakePicture(Picture::kGrey));
    }
    add("palette_alpha.png", kFormatPng, paletteAlpha);
    add("palette_alpha.gif", kFormatGif, paletteAlpha);
    add("colour.png", kFormatPng, MakePicture(Picture::kColour));
    add("colour_alpha.png", kFormatPng, colourAlpha);
    add("grey_alpha.png", kFormatPng, greyAlpha);
    // Opaque colour in a TIFF is given the same tolerance as a JPEG, while the picture with an
    // alpha plane on the next line must come back exactly.
    add("colour.tif", kFormatTif, MakePicture(Picture::kColour), 12);
    add("colour_alpha.tif", kFormatTif, colourAlpha);
    add("grey_alpha.tif", kFormatTif, greyAlpha);
    for (const Case& c : cases) {
        // All files are saved before Python starts, so that a single run reads the whole folder.
        ASSERT_TRUE(c.image.Save(dir.path() / "ours" / c.name, c.format)) << c.name;
    }
    ASSERT_TRUE(
        testing::RunPillowScript(dir.path(), kPillowReads, "'" + dir.path().string() + "'"));
    for (const Case& c : cases) {
        // Pillow's reading against our picture.
        EXPECT_TRUE(PixelsMatch(RgbaPixels(ReadBytes(dir.path() / "ours" / (c.name + ".rgba"))),
                                c.image, c.tolerance))
            << c.name;
    }
}

// ---- the PNG encoder: every form, size and stripe split ----

using testing::ReadWithLibpng;

// The chunk types in file order.
std::string ChunkTypes(const Bytes& file) {
    std::string types;
    // The walk begins after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
    // body and a 4-byte checksum, so the step is 12 plus the length. IHDR has a body of 13 bytes
    // and ends at 8 + 25 = 33.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        // The top byte is widened before the shift by 24, since a byte of 128 or more would
        // overflow a signed 32-bit int.
        const std::size_t length = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) |
                                   (file[at + 2] << 8) | file[at + 3];
        // A space follows every type, including the last, and callers that compare prefixes count
        // on it.
        types += std::string(file.begin() + at + 4, file.begin() + at + 8) + " ";
        at += 12 + length;
    }
    return types;
}

// Pseudo-random colours: nothing repeats, as in the noise of a photograph.
Image Noise(std::int32_t width, std::int32_t height) {
    Image image;
    image.Create(width, height, 24);
    // The fixed seed gives the same picture on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t i = 0; i < 3 * width; ++i) {
            // A linear congruential generator that relies on unsigned arithmetic wrapping at 2 to
            // the power 32. Its low bits repeat after short periods, so the top byte is used. The
            // first step gives 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61.
            seed = seed * 1664525u + 1013904223u;
            image.GetBits(row)[i] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return image;
}

// A 7 x 5 tile of unrelated colours repeated: long repeats that run-length
// coding alone cannot find.
Image Tiled(std::int32_t width, std::int32_t height) {
    const Image tile = Noise(7, 5);
    Image image;
    image.Create(width, height, 24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The remainders repeat the tile in both directions: pixel (8, 6) takes tile pixel (1,
            // 1). Along a row the bytes recur at a distance of 7 * 3 = 21.
            image.SetPixelColor(x, y, tile.GetPixelColor(x % 7, y % 5));
        }
    }
    return image;
}

// Rows of a photograph (smooth colour with a little grain), then of a
// drawing (the repeated tile) and a flat band, so that one stream holds
// stripes coded each way, each primed with the end of the one before.
Image PhotoThenDrawing(std::int32_t width, std::int32_t height, bool alpha) {
    // The tiled picture is made at full size, so the drawing band can read it at its own
    // coordinates.
    const Image tile = Tiled(width, height);
    Image image;
    image.Create(width, height, 24);
    std::uint32_t seed = 11;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const auto grain = static_cast<std::int32_t>(seed >> 29);  // 0..7
            const auto level = [&](std::int32_t ramp) {
                // The grain shifts the ramp by -4 to +3. Without the clamp, a ramp of 0 with a
                // negative shift would wrap round to a value near 255.
                return static_cast<std::uint8_t>(std::clamp(ramp + grain - 4, 0, 255));
            };
            // The ramps are whole-number fractions of the size. At a width of 301 red runs from 0
            // to 300 * 200 / 301 = 199 before the grain, and blue stays between 50 and 150.
            PaletteEntry colour{level(x * 200 / width), level(y * 200 / height),
                                level((x + y) * 100 / (width + height) + 50), 0};
            if (y >= height / 2) {
                // The upper half is the photograph, the third quarter the tile and the last
                // quarter one flat colour. With a height of 160 the bands begin at rows 0, 80 and
                // 120.
                colour = y < 3 * height / 4 ? tile.GetPixelColor(x, y) : PaletteEntry{9, 99, 199};
            }
            image.SetPixelColor(x, y, colour);
        }
    }
    if (alpha) {
        // The alpha plane has to be created before its rows can be written.
        image.AlphaCreate();
        for (std::int32_t row = 0; row < height; ++row) {
            for (std::int32_t x = 0; x < width; ++x) {
                // The alpha rises from 0 at the left to 254 at a width of 301 (300 * 255 / 301).
                // All rows are alike, so it does not matter whether they count from the top or the
                // bottom.
                image.GetAlphaRow(row)[x] = static_cast<std::uint8_t>(x * 255 / width);
            }
        }
    }
    return image;
}

// The colour type and bit depth are what the file's header must show, not settings passed to the
// encoder. The stripe size is the one value here that goes into the encoder's options.
struct PngCase {
    std::string name;
    Image image;
    int colourType;
    int bitDepth;
    std::size_t stripeBytes = PngEncoderOptions{}.stripeBytes;
};

std::vector<PngCase> PngCases() {
    // One byte is less than any row takes, so a stripe of this size comes down to a single row.
    constexpr std::size_t kOneRow = 1;
    std::vector<PngCase> cases;
    const auto add = [&](std::string name, Image image, int colourType, int bitDepth,
                         std::size_t stripeBytes = PngEncoderOptions{}.stripeBytes) {
        cases.push_back({std::move(name), std::move(image), colourType, bitDepth, stripeBytes});
    };
    add("bilevel", MakePicture(Picture::kBlackWhite), PNG_COLOR_TYPE_PALETTE, 1);
    add("palette4", MakePicture(Picture::kPalette4), PNG_COLOR_TYPE_PALETTE, 4);
    add("palette8", MakePicture(Picture::kPalette), PNG_COLOR_TYPE_PALETTE, 8);
    add("palette8_transparent", MakePicture(Picture::kPalette, Transparency::kPaletteEntry),
        PNG_COLOR_TYPE_PALETTE, 8);
    // A PNG palette can give alpha to an entry but not to a single pixel, so a paletted picture
    // with an alpha plane is expected as 8-bit RGBA.
    add("palette4_alpha_plane", MakePicture(Picture::kPalette4, Transparency::kPlane),
        PNG_COLOR_TYPE_RGB_ALPHA, 8);
    add("grey", MakePicture(Picture::kGrey), PNG_COLOR_TYPE_GRAY, 8);
    add("grey_alpha", MakePicture(Picture::kGrey, Transparency::kPlane), PNG_COLOR_TYPE_GRAY_ALPHA,
        8);
    add("rgb", MakePicture(Picture::kColour), PNG_COLOR_TYPE_RGB, 8);
    add("rgba", MakePicture(Picture::kColour, Transparency::kPlane), PNG_COLOR_TYPE_RGB_ALPHA, 8);
    add("one_pixel_bilevel", MakePicture(Picture::kBlackWhite, Transparency::kNone, 1, 1),
        PNG_COLOR_TYPE_PALETTE, 1);
    add("one_pixel_rgb", MakePicture(Picture::kColour, Transparency::kNone, 1, 1),
        PNG_COLOR_TYPE_RGB, 8);
    add("one_pixel_grey_alpha", MakePicture(Picture::kGrey, Transparency::kPlane, 1, 1),
        PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    // Rows longer than the deflate window, one row a stripe.
    add("wide_rgb", MakePicture(Picture::kColour, Transparency::kNone, 40000, 3),
        PNG_COLOR_TYPE_RGB, 8, kOneRow);
    // At one bit a pixel a row takes 300001 / 8, rounded up, which is 37501 bytes and more than
    // the 32768 of the window. The odd width leaves one pixel in the last byte.
    add("wide_bilevel", MakePicture(Picture::kBlackWhite, Transparency::kNone, 300001, 2),
        PNG_COLOR_TYPE_PALETTE, 1, kOneRow);
    // Short rows, one a stripe: each stripe is primed with many rows before it.
    add("rgb_row_stripes", MakePicture(Picture::kColour), PNG_COLOR_TYPE_RGB, 8, kOneRow);
    add("palette4_row_stripes", MakePicture(Picture::kPalette4), PNG_COLOR_TYPE_PALETTE, 4,
        kOneRow);
    add("rgba_row_stripes", MakePicture(Picture::kColour, Transparency::kPlane),
        PNG_COLOR_TYPE_RGB_ALPHA, 8, kOneRow);
    // Both ways of coding a stripe, over several stripes.
    add("noise_stripes", Noise(301, 97), PNG_COLOR_TYPE_RGB, 8, 9000);
    // A row has 301 * 3 = 903 bytes, so 9000 bytes hold about ten rows and the 97 rows make
    // several stripes.
    add("tiled_stripes", Tiled(301, 97), PNG_COLOR_TYPE_RGB, 8, 9000);
    add("photo_drawing_stripes", PhotoThenDrawing(301, 160, false), PNG_COLOR_TYPE_RGB, 8, 9000);
    add("photo_drawing_alpha_stripes", PhotoThenDrawing(301, 160, true), PNG_COLOR_TYPE_RGB_ALPHA,
        8, 9000);
    return cases;
}

// Three independent readers check each file: libpng, this library's decoder and Pillow. The first
// two run inside the loop, while the files for Pillow are gathered and read in a single Python run
// at the end.
TEST(PngEncoder, LibpngPillowAndOurDecoderReadEveryFormAndStripeSplitExactly) {
    TestFolder dir;
    fs::create_directories(dir.path() / "ours");
    const std::vector<PngCase> cases = PngCases();
    for (const PngCase& c : cases) {
        Bytes file;
        ASSERT_EQ(EncodePng(c.image, file, {c.stripeBytes}), ImageStatus::kOk) << c.name;
        // The signature takes 8 bytes and the IHDR chunk 25. Anything longer than 33 has the
        // header bytes read below.
        ASSERT_GT(file.size(), 33u) << c.name;
        // IHDR's body starts at 16 with a 4-byte width and a 4-byte height, which puts the bit
        // depth at 24 and the colour type at 25.
        EXPECT_EQ(file[24], c.bitDepth) << c.name;
        EXPECT_EQ(file[25], c.colourType) << c.name;
        // A tRNS chunk is expected just when the transparency lives in the palette entries and
        // there is no alpha plane.
        const bool transparent = c.image.AlphaPaletteIsEnabled() && !c.image.HasAlpha();
        const std::string expectedChunks = c.colourType == PNG_COLOR_TYPE_PALETTE
                                               ? (transparent ? "IHDR PLTE tRNS " : "IHDR PLTE ")
                                               : "IHDR ";
        // The 5 extra characters are those of "IDAT ", so the check also shows that no other chunk
        // stands between the header chunks and the first image data. What follows that is not
        // compared.
        EXPECT_EQ(ChunkTypes(file).substr(0, expectedChunks.size() + 5), expectedChunks + "IDAT ")
            << c.name;
        EXPECT_TRUE(PixelsMatch(RgbaPixels(ReadWithLibpng(file)), c.image)) << c.name;
        Image decoded;
        ASSERT_TRUE(decoded.Decode(file.data(), file.size())) << c.name;
        // Here the roles are swapped: the source picture gives the reference bytes and the decoded
        // image is compared with them.
        EXPECT_TRUE(PixelsMatch(RgbaPixels(c.image), decoded)) << c.name;
        WriteBytes(dir.path() / "ours" / (c.name + ".png"), file);
    }
    // The skip comes after the loop, so the libpng and own-decoder checks have run by then and
    // just the Pillow comparison is left out.
    if (testing::PillowPython().empty()) {
        GTEST_SKIP() << "python3 with PIL is not available";
    }
    ASSERT_TRUE(
        testing::RunPillowScript(dir.path(), kPillowReads, "'" + dir.path().string() + "'"));
    for (const PngCase& c : cases) {
        EXPECT_TRUE(PixelsMatch(RgbaPixels(ReadBytes(dir.path() / "ours" / (c.name + ".png.rgba"))),
                                c.image))
            << c.name;
    }
}

// Drawings keep the size that a full search gives: run-length coding alone
// would leave this tiled picture at about a third of its rows.
TEST(PngEncoder, RepetitivePicturesAreCodedWithTheFullSearch) {
    const Image image = Tiled(700, 300);
    Bytes file;
    ASSERT_EQ(EncodePng(image, file, {20000}), ImageStatus::kOk);
    // The picture has 700 * 300 * 3 = 630000 bytes of pixels, so the limit is 31500. A result near
    // a third, about 210000, would be well above it. Counting in unsigned from the first factor
    // matches the type of size().
    EXPECT_LT(file.size(), 700u * 300 * 3 / 20);
}

}  // namespace
}  // namespace pictavor
