// The smooth resampler on the 12-megapixel photo-like picture, on one core
// (every core busy with a file of its own) and on the shared pool.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/image.h"
#include "imaging/smooth_resample.h"
#include "imaging/work_pool.h"
#include "photo_like.h"

namespace {

using pictavor::Image;

// Fits the picture into width x height; with `oneCore`, as many files in
// flight as cores, so that the resampler gets no helper threads.
void FitSmooth(benchmark::State& state, std::int32_t width, std::int32_t height, bool oneCore) {
    std::vector<std::unique_ptr<pictavor::FileInFlight>> files;
    const std::size_t busy = oneCore ? pictavor::CoresThisProcessMayUse() : 1;
    for (std::size_t i = 0; i < busy; ++i) {
        files.push_back(std::make_unique<pictavor::FileInFlight>());
    }
    const Image& photo = pictavor::bench::TwelveMegapixelPhoto();
    for (auto _ : state) {
        state.PauseTiming();
        Image image = photo;
        state.ResumeTiming();
        pictavor::ResampleSmooth(image, width, height);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    state.SetItemsProcessed(state.iterations() * photo.GetWidth() * photo.GetHeight());
}

void BM_ResampleSmoothFit1600OneCore(benchmark::State& state) {
    FitSmooth(state, 1600, 1200, true);
}
void BM_ResampleSmoothFit1600Pool(benchmark::State& state) {
    FitSmooth(state, 1600, 1200, false);
}
void BM_ResampleSmoothHalfOneCore(benchmark::State& state) {
    FitSmooth(state, 2000, 1500, true);
}
void BM_ResampleSmoothEnlargeOneCore(benchmark::State& state) {
    FitSmooth(state, 6000, 4500, true);
}

BENCHMARK(BM_ResampleSmoothFit1600OneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleSmoothFit1600Pool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleSmoothHalfOneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleSmoothEnlargeOneCore)->Unit(benchmark::kMillisecond);

}  // namespace
