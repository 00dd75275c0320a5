// WebP, AVIF, HEIF and JPEG XL against the formats' own command-line tools
// from Debian (dwebp/cwebp/img2webp, avifdec/avifenc, heif-convert/heif-enc,
// djxl/cjxl): they decode what we write and encode what we must read. Each
// case is skipped with a message where its tool is not installed.

#include <gtest/gtest.h>
#include <jxl/decode.h>
#include <jxl/version.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/file_type_box.h"
#include "imaging/codecs/jxl_codec.h"
#include "imaging/image.h"
#include "imaging/lossy_compare.h"
#include "jobs/test_folder.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using testing::CloseTo;
using testing::MakeSmoothGrey;
using testing::MakeSmoothRgb;
using testing::MakeSmoothRgba;
using testing::Tolerance;

constexpr std::int32_t kWidth = 33;
constexpr std::int32_t kHeight = 17;
constexpr Tolerance kLossy = {2.5, 24};
constexpr Tolerance kHeifLossy = {3.5, 40};  // 4:2:0 chroma
constexpr Tolerance kJxlLossy = {2.5, 40};   // distance 1 lets a few samples stray
constexpr Tolerance kExact = {0.0, 0};

bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a tool quietly, bounded in time so a stuck tool cannot hang the suite.
bool RunTool(const std::string& command) {
    return std::system(("timeout 120 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class ToolFolder : public ::testing::Test {
  protected:
    TestFolder folder_;
    const fs::path& dir_ = folder_.path();
};

// ---- Independent decoders read what we write --------------------------------

struct DecoderCase {
    const char* name;
    ImageFormat format;
    const char* tool;
    const char* arguments;  // IN and OUT stand for the two files
    Tolerance tolerance;    // of our default encoding
};
void PrintTo(const DecoderCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Substitute(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

class IndependentDecoder : public ToolFolder, public ::testing::WithParamInterface<DecoderCase> {};

TEST_P(IndependentDecoder, ReadsWhatWeWrite) {
    const DecoderCase& c = GetParam();
    if (!Installed(c.tool)) {
        GTEST_SKIP() << c.tool << " is not installed; cannot check our " << c.name << " files";
    }
    for (const Image& source : {MakeSmoothRgb(kWidth, kHeight), MakeSmoothRgba(kWidth, kHeight)}) {
        SCOPED_TRACE(source.HasAlpha() ? "with alpha" : "opaque");
        const fs::path ours = dir_ / (std::string("ours.") + c.name);
        const fs::path png = dir_ / "decoded.png";
        fs::remove(png);
        ASSERT_TRUE(source.Save(ours, c.format)) << Describe(source.LastStatus());
        const std::string arguments =
            Substitute(Substitute(c.arguments, "IN", Quoted(ours)), "OUT", Quoted(png));
        ASSERT_TRUE(RunTool(std::string(c.tool) + " " + arguments)) << c.tool << " failed";
        Image decoded;
        ASSERT_TRUE(decoded.Load(png)) << Describe(decoded.LastStatus());
        EXPECT_EQ(decoded.HasAlpha(), source.HasAlpha());
        EXPECT_TRUE(CloseTo(source, decoded, c.tolerance));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, IndependentDecoder,
    ::testing::Values(DecoderCase{"webp", kFormatWebp, "dwebp", "-quiet IN -o OUT", kLossy},
                      DecoderCase{"avif", kFormatAvif, "avifdec", "IN OUT", kLossy},
                      DecoderCase{"heic", kFormatHeif, "heif-convert", "IN OUT", kHeifLossy},
                      DecoderCase{"jxl", kFormatJxl, "djxl", "IN OUT", kJxlLossy}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- We read what independent encoders write --------------------------------

enum class Source { kColour, kColourAlpha, kGrey };

struct EncoderCase {
    const char* name;
    ImageFormat format;
    const char* tool;
    const char* arguments;  // IN (a PNG we wrote), IN2 (a second PNG), OUT
    Source source;
    bool expectGrey;
    Tolerance tolerance;
};
void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.name;
}

Image SourceImage(Source source) {
    switch (source) {
        case Source::kColourAlpha:
            return MakeSmoothRgba(kWidth, kHeight);
        case Source::kGrey:
            return MakeSmoothGrey(kWidth, kHeight);
        case Source::kColour:
            break;
    }
    return MakeSmoothRgb(kWidth, kHeight);
}

class IndependentEncoder : public ToolFolder, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(IndependentEncoder, WeReadWhatItWrites) {
    const EncoderCase& c = GetParam();
    if (!Installed(c.tool)) {
        GTEST_SKIP() << c.tool << " is not installed; cannot check reading its " << c.name
                     << " files";
    }
    const Image source = SourceImage(c.source);
    Image second = SourceImage(c.source);
    second.Negative();
    const fs::path png = dir_ / "source.png";
    const fs::path png2 = dir_ / "second.png";
    const fs::path file = dir_ / "theirs.bin";
    ASSERT_TRUE(source.Save(png, kFormatPng));
    ASSERT_TRUE(second.Save(png2, kFormatPng));
    std::string arguments = Substitute(c.arguments, "IN2", Quoted(png2));
    arguments = Substitute(Substitute(arguments, "IN", Quoted(png)), "OUT", Quoted(file));
    ASSERT_TRUE(RunTool(std::string(c.tool) + " " + arguments)) << c.tool << " failed";
    Image decoded;
    ASSERT_TRUE(decoded.Load(file)) << Describe(decoded.LastStatus());
    EXPECT_EQ(decoded.GetType(), static_cast<std::uint32_t>(c.format));
    EXPECT_EQ(decoded.IsGrayRamp(), c.expectGrey);
    EXPECT_EQ(decoded.HasAlpha(), c.source == Source::kColourAlpha);
    EXPECT_TRUE(CloseTo(source, decoded, c.tolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, IndependentEncoder,
    ::testing::Values(
        EncoderCase{"webp_lossy", kFormatWebp, "cwebp", "-quiet -q 90 IN -o OUT",
                    Source::kColourAlpha, false, kLossy},
        EncoderCase{"webp_lossless", kFormatWebp, "cwebp", "-quiet -lossless -exact IN -o OUT",
                    Source::kColourAlpha, false, kExact},
        // The first frame of an animation, which differs from the second.
        EncoderCase{"webp_animation", kFormatWebp, "img2webp", "-lossless IN IN2 -o OUT",
                    Source::kColour, false, kExact},
        EncoderCase{"avif_420",
                    kFormatAvif,
                    "avifenc",
                    "-s 8 -y 420 IN OUT",
                    Source::kColour,
                    false,
                    {3.0, 40}},
        EncoderCase{"avif_monochrome", kFormatAvif, "avifenc", "-s 8 -y 400 IN OUT", Source::kGrey,
                    true, kLossy},
        EncoderCase{"avif_alpha", kFormatAvif, "avifenc", "-s 8 IN OUT", Source::kColourAlpha,
                    false, kLossy},
        EncoderCase{"heic", kFormatHeif, "heif-enc", "-q 90 -o OUT IN", Source::kColourAlpha, false,
                    kHeifLossy},
        EncoderCase{"jxl", kFormatJxl, "cjxl", "IN OUT", Source::kColourAlpha, false, kJxlLossy},
        EncoderCase{"jxl_grey_lossless", kFormatJxl, "cjxl", "-d 0 IN OUT", Source::kGrey, true,
                    kExact}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- AVIF crop, rotation and mirror ------------------------------------------

// avifenc declares a crop, a quarter turn and a mirror; libheif (through
// heif-convert) applies them by itself, and we must show the same picture.
TEST_F(ToolFolder, AvifCropRotationAndMirrorAreAppliedAsLibheifDoes) {
    if (!Installed("avifenc") || !Installed("heif-convert")) {
        GTEST_SKIP() << "avifenc or heif-convert is not installed";
    }
    const fs::path png = dir_ / "source.png";
    const fs::path avif = dir_ / "turned.avif";
    const fs::path reference = dir_ / "reference.png";
    ASSERT_TRUE(MakeSmoothRgb(kWidth, kHeight).Save(png, kFormatPng));
    for (const char* mirror : {"0", "1"}) {
        SCOPED_TRACE(std::string("mirror mode ") + mirror);
        ASSERT_TRUE(RunTool("avifenc -s 8 -y 444 --crop 2,2,24,12 --irot 1 --imir " +
                            std::string(mirror) + " " + Quoted(png) + " " + Quoted(avif)));
        ASSERT_TRUE(RunTool("heif-convert " + Quoted(avif) + " " + Quoted(reference)));
        Image ours;
        Image theirs;
        ASSERT_TRUE(ours.Load(avif)) << Describe(ours.LastStatus());
        ASSERT_TRUE(theirs.Load(reference));
        EXPECT_EQ(ours.GetWidth(), 12);  // cropped to 24 x 12, then turned
        EXPECT_EQ(ours.GetHeight(), 24);
        EXPECT_TRUE(CloseTo(theirs, ours, {1.0, 6}));
    }
}

// ---- AVIF grids ----------------------------------------------------------------

// A picture avifenc cuts into a 2 x 2 grid of tiles reads as the same picture
// coded whole: the grid's tiles stay within what a picture of its size may
// have.
TEST_F(ToolFolder, AvifGridReadsAsThePictureCodedWhole) {
    if (!Installed("avifenc")) {
        GTEST_SKIP() << "avifenc is not installed";
    }
    const fs::path png = dir_ / "source.png";
    const fs::path grid = dir_ / "grid.avif";
    const fs::path whole = dir_ / "whole.avif";
    const Image source = MakeSmoothRgb(256, 128);
    ASSERT_TRUE(source.Save(png, kFormatPng));
    ASSERT_TRUE(RunTool("avifenc -s 8 -y 444 --grid 2x2 " + Quoted(png) + " " + Quoted(grid)));
    ASSERT_TRUE(RunTool("avifenc -s 8 -y 444 " + Quoted(png) + " " + Quoted(whole)));
    std::ifstream in(grid, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(GridTiles(bytes), 4u);
    Image fromGrid;
    Image fromWhole;
    ASSERT_TRUE(fromGrid.Load(grid)) << Describe(fromGrid.LastStatus());
    ASSERT_TRUE(fromWhole.Load(whole)) << Describe(fromWhole.LastStatus());
    EXPECT_EQ(fromGrid.GetType(), static_cast<std::uint32_t>(kFormatAvif));
    EXPECT_TRUE(CloseTo(source, fromGrid, kLossy));
    EXPECT_TRUE(CloseTo(fromWhole, fromGrid, kLossy));
}

// ---- JPEG XL containers that split or pad the codestream --------------------

using Bytes = std::vector<std::uint8_t>;

void AppendBox(Bytes& file, const char* type, const std::uint8_t* payload, std::size_t size) {
    ByteWriter(file).U32BE(static_cast<std::uint32_t>(8 + size));
    ByteWriter(file).Text(std::string_view(type, 4));
    ByteWriter(file).Bytes(payload, size);
}

// The signature box and the file-type box that open every container.
Bytes ContainerStart() {
    Bytes file = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const std::uint8_t brand[] = {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '};
    AppendBox(file, "ftyp", brand, sizeof brand);
    return file;
}

// The codestream in `parts` partial-codestream boxes, each numbered, the
// last with the top bit of its number set.
Bytes SplitIntoParts(const Bytes& codestream, std::uint32_t parts) {
    Bytes file = ContainerStart();
    for (std::uint32_t i = 0; i < parts; ++i) {
        const std::size_t begin = codestream.size() * i / parts;
        const std::size_t end = codestream.size() * (i + 1) / parts;
        Bytes payload;
        ByteWriter(payload).U32BE(i + 1 == parts ? (i | 0x80000000u) : i);
        payload.insert(payload.end(), codestream.begin() + static_cast<std::ptrdiff_t>(begin),
                       codestream.begin() + static_cast<std::ptrdiff_t>(end));
        AppendBox(file, "jxlp", payload.data(), payload.size());
    }
    return file;
}

// The whole codestream in one box, behind `boxes` empty "free" boxes.
Bytes BehindFreeBoxes(const Bytes& codestream, int boxes) {
    Bytes file = ContainerStart();
    for (int i = 0; i < boxes; ++i) {
        AppendBox(file, "free", nullptr, 0);
    }
    AppendBox(file, "jxlc", codestream.data(), codestream.size());
    return file;
}

// Valid files with many boxes: they decode to the pixels of the bare
// codestream, as djxl reads them.
TEST_F(ToolFolder, JxlContainersWithManyBoxesDecodeLikeTheirCodestream) {
    Bytes codestream;
    ASSERT_TRUE(MakeSmoothRgb(96, 64).Encode(kFormatJxl, codestream));
    ASSERT_GE(codestream.size(), 300u);  // every part holds a byte or more
    ASSERT_EQ(codestream[0], 0xFF);      // a bare codestream, no container
    Image reference;
    ASSERT_TRUE(reference.Decode(codestream.data(), codestream.size()));
    const std::pair<const char*, Bytes> files[] = {
        {"300 jxlp parts", SplitIntoParts(codestream, 300)},
        {"300 free boxes", BehindFreeBoxes(codestream, 300)},
    };
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        Image image;
        ASSERT_TRUE(image.Decode(file.data(), file.size())) << Describe(image.LastStatus());
        EXPECT_TRUE(CloseTo(reference, image, kExact));
        if (!Installed("djxl")) {
            continue;
        }
        const fs::path jxl = dir_ / "boxes.jxl";
        const fs::path png = dir_ / "boxes.png";
        WriteFile(jxl, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        ASSERT_TRUE(RunTool("djxl " + Quoted(jxl) + " " + Quoted(png)));
        Image theirs;
        ASSERT_TRUE(theirs.Load(png));
        EXPECT_TRUE(CloseTo(theirs, image, kExact));
    }
}

// The frames of a JPEG XL codestream, layers included.
int FramesIn(const Bytes& file) {
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    int frames = 0;
    if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_FRAME) == JXL_DEC_SUCCESS &&
        JxlDecoderSetCoalescing(decoder, JXL_FALSE) == JXL_DEC_SUCCESS &&
        JxlDecoderSetInput(decoder, file.data(), file.size()) == JXL_DEC_SUCCESS) {
        JxlDecoderCloseInput(decoder);
        for (JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
             status == JXL_DEC_FRAME || status == JXL_DEC_NEED_IMAGE_OUT_BUFFER;
             status = JxlDecoderProcessInput(decoder)) {
            frames += status == JXL_DEC_FRAME ? 1 : 0;
            if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                break;  // not subscribed to pixels; cannot happen
            }
        }
    }
    JxlDecoderDestroy(decoder);
    return frames;
}

// A large picture is written as bands, each a layer at its place: our
// decoder and djxl read one still picture with every band where it belongs,
// and a small picture stays one frame. A libjxl that takes chunked frames
// (0.10 and later) codes the large pictures as one frame instead, asking for
// colour and alpha a rectangle at a time (wider pictures than 2048 in more
// than one across); bands of a chosen height stay bands.
TEST_F(ToolFolder, JxlBandsDecodeAsOnePicture) {
    constexpr bool kChunked = JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 10, 0);
    const auto sized = [](int bands) { return kChunked ? 1 : bands; };
    struct Case {
        const char* name;
        Image source;
        std::uint32_t bandRows;  // 0: chosen by the picture's size
        int frames;
    };
    const Case cases[] = {
        {"colour in bands of 16 rows, the last one short", MakeSmoothRgb(70, 75), 16, 5},
        {"colour and alpha in bands of 24 rows", MakeSmoothRgba(70, 75), 24, 4},
        {"grey in bands of 8 rows", MakeSmoothGrey(40, 30), 8, 4},
        {"1000 rows, five bands of 200", MakeSmoothRgb(1200, 1000), 0, sized(5)},
        {"colour and alpha, 1000 rows", MakeSmoothRgba(300, 1000), 0, sized(5)},
        {"grey, 800 rows", MakeSmoothGrey(300, 800), 0, sized(4)},
        {"2100 columns, 400 rows", MakeSmoothRgb(2100, 400), 0, sized(2)},
        {"383 rows, one frame", MakeSmoothRgb(64, 383), 0, 1},
        {"a small picture, one frame", MakeSmoothRgb(kWidth, kHeight), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        ASSERT_EQ(JxlCodec(c.bandRows).Encode(c.source, {}, file), ImageStatus::kOk);
        EXPECT_EQ(FramesIn(file), c.frames);
        Image ours;
        ASSERT_TRUE(ours.Decode(file.data(), file.size())) << Describe(ours.LastStatus());
        EXPECT_EQ(ours.HasAlpha(), c.source.HasAlpha());
        EXPECT_TRUE(CloseTo(c.source, ours, kJxlLossy));
        if (!Installed("djxl")) {
            continue;
        }
        const fs::path jxl = dir_ / "bands.jxl";
        const fs::path png = dir_ / "bands.png";
        fs::remove(png);
        WriteFile(jxl, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        ASSERT_TRUE(RunTool("djxl " + Quoted(jxl) + " " + Quoted(png)));
        Image theirs;
        ASSERT_TRUE(theirs.Load(png));
        EXPECT_TRUE(CloseTo(c.source, theirs, kJxlLossy));
    }
}

}  // namespace
}  // namespace pictavor
