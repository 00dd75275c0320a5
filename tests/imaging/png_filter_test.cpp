// The row filters: rows filtered with each choice, wrapped in a PNG stream,
// come back from libpng exactly, and a fixed choice writes its own filter
// type on every row.

#include "imaging/codecs/png_filter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_stream.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::AppendPngChunk;
using testing::PutU32BE;
using testing::ReadWithLibpng;

// A PNG of 8-bit samples around already filtered lines.
Bytes WrapLines(const Bytes& lines, std::uint32_t width, std::uint32_t height,
                std::uint8_t colourType) {
    // The eight signature bytes come before the first chunk; a PNG reader checks them before it
    // looks for IHDR.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    // After the two sides come bit depth 8, the colour type, then compression, filter and
    // interlace method, all 0. Filter method 0 means that each line starts with a byte naming its
    // filter type.
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    AppendPngChunk(file, "IHDR", header);
    // `packed` goes in as the capacity of `idat` and comes back as the length compress() wrote, so
    // the buffer is cut down to it before it becomes a chunk.
    uLongf packed = compressBound(static_cast<uLong>(lines.size()));
    Bytes idat(packed);
    EXPECT_EQ(compress(idat.data(), &packed, lines.data(), static_cast<uLong>(lines.size())), Z_OK);
    idat.resize(packed);
    AppendPngChunk(file, "IDAT", idat);
    AppendPngChunk(file, "IEND", {});
    return file;
}

TEST(PngRowFilter, EveryChoiceRoundTripsThroughLibpng) {
    constexpr std::uint32_t kWidth = 37;
    constexpr std::uint32_t kHeight = 9;
    const struct {
        std::string name;
        std::uint8_t colourType;
        std::size_t pixelBytes;
        png_uint_32 format;
    } forms[] = {{"grey", PNG_COLOR_TYPE_GRAY, 1, PNG_FORMAT_GRAY},
                 {"rgb", PNG_COLOR_TYPE_RGB, 3, PNG_FORMAT_RGB},
                 {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 4, PNG_FORMAT_RGBA}};
    const PngFilterChoice choices[] = {PngFilterChoice::kNone,  PngFilterChoice::kSub,
                                       PngFilterChoice::kUp,    PngFilterChoice::kAverage,
                                       PngFilterChoice::kPaeth, PngFilterChoice::kAdaptive};
    for (const auto& form : forms) {
        const std::size_t rowBytes = kWidth * form.pixelBytes;
        // Ramps with grain: every filter has residuals of both signs to code.
        Bytes pixels(rowBytes * kHeight);
        std::uint32_t seed = 5;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // For grey, i = 40 is column 3 of row 1: 9 + 20 plus a grain of 0 to 31. Larger sums
            // wrap modulo 256.
            pixels[i] =
                static_cast<std::uint8_t>(i % rowBytes * 3 + i / rowBytes * 20 + (seed >> 27));
        }
        for (const PngFilterChoice choice : choices) {
            const auto type = static_cast<int>(choice);
            SCOPED_TRACE(form.name + ", filter choice " + std::to_string(type));
            PngRowFilter filter(rowBytes, form.pixelBytes, choice);
            // PNG filters the first row as if a row of zeros lay above it.
            const Bytes zeros(rowBytes, 0);
            // Each line holds the filter type byte and then the row, hence the stride of rowBytes
            // + 1.
            Bytes lines((rowBytes + 1) * kHeight);
            for (std::size_t y = 0; y < kHeight; ++y) {
                const std::uint8_t* above = y == 0 ? zeros.data() : &pixels[(y - 1) * rowBytes];
                filter.Filter(&pixels[y * rowBytes], above, &lines[y * (rowBytes + 1)]);
                // The adaptive choice has no filter type of its own to compare, so the libpng
                // reading below is its check.
                if (choice != PngFilterChoice::kAdaptive) {
                    EXPECT_EQ(lines[y * (rowBytes + 1)], type);
                }
            }
            // ReadWithLibpng gives an empty vector on failure, which also shows here as a
            // mismatch.
            EXPECT_EQ(
                ReadWithLibpng(WrapLines(lines, kWidth, kHeight, form.colourType), form.format),
                pixels);
        }
    }
}

}  // namespace
}  // namespace pictavor
