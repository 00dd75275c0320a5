// Pixel kernels on a 12-megapixel photo-like 24-bit picture.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "conversion/color_depth.h"
#include "imaging/image.h"

namespace {

using pictavor::Image;

// 4000 x 3000: gradients across the frame, soft waves, and a little noise so
// that neighbouring pixels rarely repeat exactly (as in a camera picture).
const Image& Picture() {
    static const Image picture = [] {
        Image image;
        image.Create(4000, 3000, 24);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
            std::uint8_t* p = image.GetBits(row);
            for (std::int32_t x = 0; x < image.GetWidth(); ++x, p += 3) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                const double noise = static_cast<double>(state % 9) - 4.0;
                const double wave = 50.0 * std::sin(x / 210.0 + row / 330.0);
                auto level = [&](double base) {
                    return static_cast<std::uint8_t>(std::clamp(base + wave + noise, 0.0, 255.0));
                };
                p[0] = level(30.0 + row * 0.06);
                p[1] = level(110.0 + x * 0.025);
                p[2] = level(220.0 - (x + row) * 0.03);
            }
        }
        return image;
    }();
    return picture;
}

// Runs `operation` on a fresh copy each iteration; the copy is not timed.
template <typename Operation>
void OnFreshCopy(benchmark::State& state, Operation operation) {
    for (auto _ : state) {
        state.PauseTiming();
        Image image = Picture();
        state.ResumeTiming();
        operation(image);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    state.SetItemsProcessed(state.iterations() * Picture().GetWidth() * Picture().GetHeight());
}

void BM_ResampleToHalf(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.Resample(2000, 1500, 1); });
}
void BM_GrayScale(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.GrayScale(); });
}
void BM_HistogramNormalize(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.HistogramNormalize(); });
}
void BM_ChangeColorDepthTo8(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { pictavor::ChangeColorDepth(image, 8); });
}
void BM_Negative(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.Negative(); });
}
void BM_Mirror(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.Mirror(); });
}

BENCHMARK(BM_ResampleToHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeColorDepthTo8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond);

}  // namespace
