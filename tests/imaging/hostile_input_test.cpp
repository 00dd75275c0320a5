// Small crafted files that try to make a decoder spend gigabytes or minutes.
// Each runs in a child process under an address-space and CPU limit; the
// row says whether the file must be refused or decoded, and the most
// resident memory the attempt may reach.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

void PutU32LE(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A small WebP from our encoder whose EXIF chunk is twelve megabytes of
// "Exif\0\0" prefixes in front of a real block.
Bytes WebpWithExifOfManyPrefixes() {
    Image picture;
    picture.Create(4, 4, 24);
    const Bytes block = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // IFD0 without entries
    picture.Metadata().SetExif(block);
    Bytes webp;
    picture.Encode(kFormatWebp, webp);
    Bytes out(webp.begin(), webp.begin() + 12);  // RIFF, size, WEBP
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        const std::uint32_t size = webp[at + 4] | (webp[at + 5] << 8) | (webp[at + 6] << 16) |
                                   (std::uint32_t{webp[at + 7]} << 24);
        Bytes payload(webp.begin() + at + 8, webp.begin() + at + 8 + size);
        if (std::equal(webp.begin() + at, webp.begin() + at + 4, "EXIF")) {
            payload.clear();
            for (int i = 0; i < 2'000'000; ++i) {
                payload.insert(payload.end(), {'E', 'x', 'i', 'f', 0, 0});
            }
            payload.insert(payload.end(), block.begin(), block.end());
        }
        out.insert(out.end(), webp.begin() + at, webp.begin() + at + 4);
        out.resize(out.size() + 4);
        PutU32LE(out, out.size() - 4, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        if (payload.size() % 2 != 0) {
            out.push_back(0);
        }
        at += 8 + size + size % 2;
    }
    PutU32LE(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

enum class Expect { kRefused, kDecoded };

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    Expect expect;
    std::uint64_t peakMiB;  // most resident memory the attempt may reach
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
    {"WebpWithExifOfManyPrefixes", WebpWithExifOfManyPrefixes, Expect::kDecoded, 100},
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
    const testing::ChildOutcome outcome =
        testing::RunInLimitedChild(4096 * kMiB, 10, [&] { return DecodeAndDescribe(file); });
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
