// Small crafted files that try to make a decoder spend gigabytes or minutes.
// Each runs in a child process under an address-space and CPU limit; the
// row says whether the file must be refused or decoded, and the most
// resident memory the attempt may reach.

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/image.h"
#include "limited_child.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMiB = 1024 * 1024;

void PutU32BE(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void AppendPngChunk(Bytes& png, const char* type, const Bytes& data) {
    PutU32BE(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = ::crc32(0, png.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutU32BE(png, static_cast<std::uint32_t>(crc));
}

Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    AppendPngChunk(png, "IHDR", ihdr);
    return png;
}

// A PNG whose header declares a huge picture and whose data is one empty
// zlib stream.
Bytes PngDeclaringHugeSize() {
    Bytes png = PngHeader(16384, 16384);
    AppendPngChunk(png, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendPngChunk(png, "IEND", {});
    return png;
}

Bytes PngAboveThePixelLimit() {
    Bytes png = PngHeader(100000, 100000);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// ---- JPEG ----

void AppendJpegSegment(Bytes& jpeg, std::uint8_t marker, const Bytes& body) {
    jpeg.insert(jpeg.end(), {0xFF, marker});
    ByteWriter(jpeg).U16BE(static_cast<std::uint32_t>(body.size() + 2));
    jpeg.insert(jpeg.end(), body.begin(), body.end());
}

// Start marker, a flat quantisation table, a frame of `components` (1x1
// sampling) and Huffman tables with one one-bit code each: DC difference 0,
// and on the AC side `acSymbol`.
Bytes JpegHeaders(std::uint8_t frameMarker, std::uint16_t size, std::uint8_t components,
                  std::uint8_t acSymbol) {
    Bytes jpeg = {0xFF, 0xD8};
    Bytes table = {0x00};
    table.insert(table.end(), 64, 1);
    AppendJpegSegment(jpeg, 0xDB, table);
    Bytes frame = {8};
    ByteWriter(frame).U16BE(size);
    ByteWriter(frame).U16BE(size);
    frame.push_back(components);
    for (std::uint8_t c = 1; c <= components; ++c) {
        frame.insert(frame.end(), {c, 0x11, 0x00});
    }
    AppendJpegSegment(jpeg, frameMarker, frame);
    for (const auto& [tableClass, symbol] :
         {std::pair<std::uint8_t, std::uint8_t>{0x00, 0x00},
          std::pair<std::uint8_t, std::uint8_t>{0x10, acSymbol}}) {
        Bytes huffman = {tableClass, 1};
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(symbol);
        AppendJpegSegment(jpeg, 0xC4, huffman);
    }
    return jpeg;
}

void AppendJpegScan(Bytes& jpeg, std::uint8_t components, std::uint8_t firstCoefficient,
                    std::uint8_t lastCoefficient, const Bytes& data) {
    Bytes header = {components};
    for (std::uint8_t c = 1; c <= components; ++c) {
        header.insert(header.end(), {c, 0x00});
    }
    header.insert(header.end(), {firstCoefficient, lastCoefficient, 0x00});
    AppendJpegSegment(jpeg, 0xDA, header);
    jpeg.insert(jpeg.end(), data.begin(), data.end());
}

// A baseline colour JPEG whose headers declare 16384 x 16384 and whose scan
// holds no data at all.
Bytes JpegHeaderOf16384SquaredWithoutScanData() {
    Bytes jpeg = JpegHeaders(0xC0, 16384, 3, 0x00);
    AppendJpegScan(jpeg, 3, 0, 63, {});
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A progressive grey 16384 x 16384 JPEG with 499 scans and no data in any.
Bytes JpegWithEmptyProgressiveScans() {
    Bytes jpeg = JpegHeaders(0xC2, 16384, 1, 0xE0);
    AppendJpegScan(jpeg, 1, 0, 0, {});
    for (int i = 0; i < 498; ++i) {
        AppendJpegScan(jpeg, 1, 1, 63, {});
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// The same with a complete first scan (one zero bit per block: every DC
// difference 0) and 498 AC scans of four bytes each, each starting with the
// longest run of empty blocks: together they would pass over the picture's
// 4 million blocks 499 times.
Bytes JpegWithManyTinyProgressiveScans() {
    Bytes jpeg = JpegHeaders(0xC2, 16384, 1, 0xE0);
    AppendJpegScan(jpeg, 1, 0, 0, Bytes(16384 / 8 * 16384 / 8 / 8, 0x00));
    for (int i = 0; i < 498; ++i) {
        AppendJpegScan(jpeg, 1, 1, 63, {0x7F, 0xFE, 0xFF, 0x00});
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// ---- JPEG XL ----

struct JxlEncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

// A still 1024 x 1024 JPEG XL of `layers` zero-duration layers, each the
// whole canvas and flat (lossless, so each is a few hundred bytes).
Bytes JxlOfFlatLayers(int layers) {
    constexpr std::uint32_t kSide = 1024;
    std::unique_ptr<JxlEncoder, JxlEncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = info.ysize = kSide;
    info.uses_original_profile = JXL_TRUE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS ||
        JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1) !=
            JXL_ENC_SUCCESS) {
        return {};
    }
    const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const Bytes pixels(std::size_t{kSide} * kSide * 3, 0x40);
    for (int layer = 0; layer < layers; ++layer) {
        if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) !=
            JXL_ENC_SUCCESS) {
            return {};
        }
    }
    JxlEncoderCloseInput(encoder.get());
    Bytes out(64 * 1024);
    std::uint8_t* next = out.data();
    std::size_t available = out.size();
    while (JxlEncoderProcessOutput(encoder.get(), &next, &available) == JXL_ENC_NEED_MORE_OUTPUT) {
        const std::size_t used = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        available = out.size() - used;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

// The same with 101 layers: every one is decoded and blended before the one
// picture is shown. Encoding them all would take seconds, so the one-layer
// and two-layer files are compared to find the bytes of a layer that is not
// the last, which are then repeated.
Bytes JxlWithHundredFullSizeLayers() {
    const Bytes one = JxlOfFlatLayers(1);
    const Bytes two = JxlOfFlatLayers(2);
    if (one.empty() || two.size() <= one.size()) {
        return {};
    }
    const std::size_t layerBytes = two.size() - one.size();
    std::size_t sameEnd = 0;  // how many final bytes the two files share
    while (sameEnd < one.size() && one[one.size() - 1 - sameEnd] == two[two.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    // `two` is `one` with a layer inserted where they stop agreeing from the end.
    const std::size_t at = one.size() - sameEnd;
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(at), two.begin())) {
        return {};
    }
    Bytes file(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(at));
    for (int layer = 0; layer < 100; ++layer) {
        file.insert(file.end(), two.begin() + static_cast<std::ptrdiff_t>(at),
                    two.begin() + static_cast<std::ptrdiff_t>(at + layerBytes));
    }
    file.insert(file.end(), one.begin() + static_cast<std::ptrdiff_t>(at), one.end());
    return file;
}

enum class Expect { kRefused, kDecoded };

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    Expect expect;
    std::uint64_t peakMiB;  // most resident memory the attempt may reach
    int cpuSeconds = 10;    // CPU time the child may take
};

// What the child reports: "ok WxH" or "refused <reason>".
std::string DecodeAndDescribe(const Bytes& file) {
    Image image;
    if (image.Decode(file.data(), file.size())) {
        return "ok " + std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
               (image.DecodedInPart() ? " damaged" : "");
    }
    return std::string("refused ") + Describe(image.LastStatus());
}

const HostileCase kHostileCases[] = {
    {"PngHeaderOf16384SquaredWithoutPixels", PngDeclaringHugeSize, Expect::kRefused, 300},
    {"PngAboveThePixelLimit", PngAboveThePixelLimit, Expect::kRefused, 100},
    {"JpegHeaderOf16384SquaredWithoutScanData", JpegHeaderOf16384SquaredWithoutScanData,
     Expect::kRefused, 100},
    {"JpegWithEmptyProgressiveScans", JpegWithEmptyProgressiveScans, Expect::kRefused, 100},
    {"JpegWithManyTinyProgressiveScans", JpegWithManyTinyProgressiveScans, Expect::kRefused, 100},
    {"JxlWithHundredFullSizeLayers", JxlWithHundredFullSizeLayers, Expect::kRefused, 100, 2},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedOrDecodedWithinItsMemoryBound) {
    if (!testing::AddressSpaceLimitsWork()) {
        GTEST_SKIP() << "address-space limits do not work under sanitizers";
    }
    const HostileCase& c = GetParam();
    const Bytes file = c.make();
    // The address-space limit only keeps a runaway attempt off the machine;
    // the bound is on what the child really touched.
    const testing::ChildOutcome outcome = testing::RunInLimitedChild(
        4096 * kMiB, c.cpuSeconds, [&] { return DecodeAndDescribe(file); });
    ASSERT_TRUE(outcome.finished) << c.name << ": child ended by signal " << outcome.signal
                                  << " after " << outcome.cpuSeconds << " s of CPU";
    if (c.expect == Expect::kRefused) {
        EXPECT_EQ(outcome.report.rfind("refused", 0), 0u) << c.name << ": " << outcome.report;
    } else {
        EXPECT_EQ(outcome.report.rfind("ok", 0), 0u) << c.name << ": " << outcome.report;
    }
    EXPECT_LE(static_cast<std::uint64_t>(outcome.peakKiB), c.peakMiB * 1024)
        << c.name << " (" << file.size() << " bytes): " << outcome.report;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pictavor
