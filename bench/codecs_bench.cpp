// Decode and encode of a 12-megapixel photo-like picture in each codec.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "conversion/color_depth.h"
#include "imaging/image.h"

namespace {

using pictavor::Image;

// 4000 x 3000: smooth gradients and soft shapes with a little sensor-like
// noise, so that compressors see neither flat colour nor pure noise.
const Image& Photo() {
    static const Image photo = [] {
        Image image;
        image.Create(4000, 3000, 24);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            std::uint8_t* row = image.GetBits(image.GetHeight() - 1 - y);
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 29) - 4;
                const double shape = 60.0 * std::sin(x / 180.0) * std::cos(y / 140.0);
                const auto channel = [&](double base) {
                    return static_cast<std::uint8_t>(std::clamp(base + shape + noise, 0.0, 255.0));
                };
                row[3 * x] = channel(40 + y * 0.05);
                row[3 * x + 1] = channel(90 + x * 0.03);
                row[3 * x + 2] = channel(200 - (x + y) * 0.025);
            }
        }
        return image;
    }();
    return photo;
}

// GIF carries 256 colours: its input is the photo reduced once, so that the
// figures are those of the codec, not of the quantizer.
const Image& PalettedPhoto() {
    static const Image paletted = [] {
        Image image = Photo();
        pictavor::ChangeColorDepth(image, 8);
        return image;
    }();
    return paletted;
}

const Image& InputFor(std::uint32_t format) {
    return format == pictavor::kFormatGif ? PalettedPhoto() : Photo();
}

void Encode(benchmark::State& state, std::uint32_t format) {
    const Image& image = InputFor(format);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!image.Encode(format, out)) {
            state.SkipWithError("encode failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void Decode(benchmark::State& state, std::uint32_t format) {
    std::vector<std::uint8_t> encoded;
    if (!InputFor(format).Encode(format, encoded)) {
        state.SkipWithError("encode failed");
        return;
    }
    for (auto _ : state) {
        Image image;
        if (!image.Decode(encoded.data(), encoded.size(), format)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
}

#define PICTAVOR_CODEC_BENCH(name, format)                                                \
    BENCHMARK_CAPTURE(Encode, name, format)->Unit(benchmark::kMillisecond)->MinTime(1.0); \
    BENCHMARK_CAPTURE(Decode, name, format)->Unit(benchmark::kMillisecond)->MinTime(1.0)

PICTAVOR_CODEC_BENCH(Jpeg, pictavor::kFormatJpg);
PICTAVOR_CODEC_BENCH(Png, pictavor::kFormatPng);
PICTAVOR_CODEC_BENCH(Gif, pictavor::kFormatGif);
PICTAVOR_CODEC_BENCH(Tiff, pictavor::kFormatTif);
PICTAVOR_CODEC_BENCH(Bmp, pictavor::kFormatBmp);

}  // namespace
