// Decode and encode in the ICO, TGA, PCX, WBMP, JPEG 2000, PGX, PNM and Sun
// raster codecs, each on the largest picture its encoder takes of a
// 3-megapixel photo-like scene (icons 255 x 255, wireless bitmaps 1 bit).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace {

using pictavor::Image;

// Smooth gradients with a little noise, so that run-length and wavelet
// coders see neither flat colour nor pure noise.
Image Scene(std::int32_t width, std::int32_t height) {
    // Seed and step are fixed, so every run codes the same pixels and the byte counts can be
    // compared between runs.
    Image image;
    image.Create(width, height, 24);
    std::uint32_t seed = 2024;
    for (std::int32_t y = 0; y < height; ++y) {
        // Row y of the scene goes into stored row height - 1 - y: scene row 0 fills the last
        // stored row.
        std::uint8_t* row = image.GetBits(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits of the seed give 0 to 7, so the noise runs from -4 to 3.
            const double noise = static_cast<double>(seed >> 29) - 4.0;
            const double shape = 60.0 * std::sin(x / 120.0) * std::cos(y / 90.0);
            const auto channel = [&](double base) {
                // The clamp is needed at both ends: 40 - 60 - 4 is negative, and near x = 188, y =
                // 0 the third channel reaches 195 + 60 + 3 = 258, neither of which fits a byte.
                return static_cast<std::uint8_t>(std::clamp(base + shape + noise, 0.0, 255.0));
            };
            row[3 * x] = channel(40 + y * 0.05);
            row[3 * x + 1] = channel(90 + x * 0.03);
            row[3 * x + 2] = channel(200 - (x + y) * 0.025);
        }
    }
    return image;
}

// The scene as an 8-bit grey-ramp image.
Image GreyScene() {
    Image colour = Scene(2000, 1500);
    colour.GrayScale();
    return colour;
}

Image BitScene() {
    Image image;
    image.Create(255, 255, 1);
    image.GetPalette()[1] = {255, 255, 255, 0};
    for (std::int32_t y = 0; y < 255; ++y) {
        for (std::int32_t x = 0; x < 255; ++x) {
            // Squares of 8 pixels: (8, 0) gives 1, (8, 8) gives 2 % 2 = 0. As 255 is 31 * 8 + 7,
            // the last column and row of squares are 7 pixels wide.
            image.SetPixelIndex(x, y, ((x / 8 + y / 8) % 2) != 0);
        }
    }
    return image;
}

const Image& InputFor(std::uint32_t format) {
    // All four pictures are built on the first call, whatever the format asked for, and live until
    // the program ends, so the returned reference stays valid.
    static const Image colour = Scene(2000, 1500);
    static const Image icon = Scene(255, 255);
    static const Image grey = GreyScene();
    static const Image bits = BitScene();
    switch (format) {
        case pictavor::kFormatIco:
            return icon;
        case pictavor::kFormatWbmp:
            return bits;
        case pictavor::kFormatPgx:
            return grey;
        default:
            return colour;
    }
}

void Encode(benchmark::State& state, std::uint32_t format) {
    // Fetched before the loop, so that building the pictures is not timed.
    const Image& image = InputFor(format);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!image.Encode(format, out)) {
            state.SkipWithError("encode failed");
            return;
        }
    }
    // Size of the last encoding; the input never changes between iterations.
    state.counters["bytes"] = static_cast<double>(out.size());
}

void Decode(benchmark::State& state, std::uint32_t format) {
    // The encoding is made once, outside the loop; only decoding is timed.
    std::vector<std::uint8_t> encoded;
    if (!InputFor(format).Encode(format, encoded)) {
        state.SkipWithError("encode failed");
        return;
    }
    for (auto _ : state) {
        // A new image each time, so no iteration starts from pixels already decoded; its
        // destruction is timed too.
        Image image;
        if (!image.Decode(encoded.data(), encoded.size(), format)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
}

// Registers an Encode and a Decode run of at least half a second each. The last line has no
// semicolon because the use supplies it.
#define PICTAVOR_MORE_CODEC_BENCH(name, format)                                           \
    BENCHMARK_CAPTURE(Encode, name, format)->Unit(benchmark::kMillisecond)->MinTime(0.5); \
    BENCHMARK_CAPTURE(Decode, name, format)->Unit(benchmark::kMillisecond)->MinTime(0.5)

PICTAVOR_MORE_CODEC_BENCH(Ico255, pictavor::kFormatIco);
PICTAVOR_MORE_CODEC_BENCH(Tga, pictavor::kFormatTga);
PICTAVOR_MORE_CODEC_BENCH(Pcx, pictavor::kFormatPcx);
PICTAVOR_MORE_CODEC_BENCH(Wbmp255, pictavor::kFormatWbmp);
PICTAVOR_MORE_CODEC_BENCH(Jp2, pictavor::kFormatJp2);
PICTAVOR_MORE_CODEC_BENCH(Jpc, pictavor::kFormatJpc);
PICTAVOR_MORE_CODEC_BENCH(PgxGrey, pictavor::kFormatPgx);
PICTAVOR_MORE_CODEC_BENCH(Pnm, pictavor::kFormatPnm);
PICTAVOR_MORE_CODEC_BENCH(Ras, pictavor::kFormatRas);

}  // namespace
