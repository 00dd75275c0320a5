// Pixel kernels on a 12-megapixel photo-like 24-bit picture.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "conversion/color_depth.h"
#include "imaging/image.h"
#include "photo_like.h"

namespace {

using pictavor::Image;

const Image& Picture() {
    // Built on the first call, which OnFreshCopy makes while the clock is paused.
    return pictavor::bench::TwelveMegapixelPhoto();
}

// Runs `operation` on a fresh copy each iteration; the copy is not timed.
template <typename Operation>
void OnFreshCopy(benchmark::State& state, Operation operation) {
    for (auto _ : state) {
        state.PauseTiming();
        // The kernels work in place: without a new copy, Negative would undo itself every second
        // time and the depth change would find its work already done.
        Image image = Picture();
        state.ResumeTiming();
        operation(image);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    // Counts source pixels, 12 million an iteration, even where the result is smaller. The product
    // starts from the 64-bit iteration count, so it does not overflow.
    state.SetItemsProcessed(state.iterations() * Picture().GetWidth() * Picture().GetHeight());
}

void BM_ResampleToHalf(benchmark::State& state) {
    // Half of 4000 x 3000 in each direction, so a quarter of the pixels remain.
    OnFreshCopy(state, [](Image& image) { image.Resample(2000, 1500, 1); });
}
void BM_GrayScale(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.GrayScale(); });
}
void BM_HistogramNormalize(benchmark::State& state) {
    OnFreshCopy(state, [](Image& image) { image.HistogramNormalize(); });
}
void BM_ChangeColorDepthTo8(benchmark::State& state) {
    // Starts from 24 bits in each iteration, so the whole reduction to a palette is measured.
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
