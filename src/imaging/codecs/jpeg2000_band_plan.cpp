#include "imaging/codecs/jpeg2000_band_plan.h"

#include <algorithm>
#include <utility>

namespace pictavor::jpeg2000 {

namespace {

// Per sample of a band the library holds the band it returns, the band
// within the tile and the code-blocks and wavelet levels behind them.
constexpr std::uint64_t kLibraryBytesPerSample = 6 * sizeof(OPJ_INT32);
constexpr std::uint64_t kMinBandBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kOnePassBytes = std::uint64_t{256} << 20;
// Bands of fewer rows decode the wavelet levels' shared code-blocks over
// and over: below this the time grows quickly while the memory saved is small.
constexpr std::uint64_t kMinBandRows = 256;

std::uint64_t GreatestCommonDivisor(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        a = std::exchange(b, a % b);
    }
    return a;
}

}  // namespace

std::uint64_t RowsWithinBudget(const opj_image_t& header, std::uint64_t width,
                               std::uint64_t height) {
    std::uint64_t rowBytes = 0;
    std::uint64_t wholeBytes = 0;
    for (OPJ_UINT32 i = 0; i < header.numcomps; ++i) {
        const std::uint64_t dx = std::max<OPJ_UINT32>(header.comps[i].dx, 1);
        const std::uint64_t dy = std::max<OPJ_UINT32>(header.comps[i].dy, 1);
        rowBytes += (width + dx - 1) / dx * kLibraryBytesPerSample;
        wholeBytes += (width + dx - 1) / dx * ((height + dy - 1) / dy) * sizeof(OPJ_INT32);
    }
    if (wholeBytes <= kOnePassBytes) {
        return height;
    }
    const std::uint64_t budget = std::max(kMinBandBytes, width * height * header.numcomps / 4);
    return std::max(kMinBandRows, budget / std::max<std::uint64_t>(rowBytes, 1));
}

BandPlan::BandPlan(const opj_image_t& header, const opj_codestream_info_v2_t* tiles,
                   std::uint64_t rows, std::uint32_t levels) {
    for (OPJ_UINT32 i = 0; i < header.numcomps; ++i) {
        const std::uint64_t dy = std::max<OPJ_UINT32>(header.comps[i].dy, 1);
        step_ = std::min(step_ / GreatestCommonDivisor(step_, dy) * dy, kNoBands);
    }
    step_ = levels < 32 ? std::min(step_ << levels, kNoBands) : kNoBands;
    rows = std::max<std::uint64_t>(rows, 1);
    height_ = (rows + step_ - 1) / step_ * step_;
    const bool tiled = tiles != nullptr && tiles->th > 1 && tiles->tdy % step_ == 0 &&
                       tiles->ty0 % step_ == 0 && tiles->ty0 <= header.y0;
    if (tiled) {
        origin_ = tiles->ty0;
        if (height_ >= tiles->tdy) {
            height_ = height_ / tiles->tdy * tiles->tdy;
        } else {
            tileHeight_ = tiles->tdy;
        }
    }
    // One pass when a band would hold the picture; the library takes an
    // area in signed coordinates.
    if (rows >= header.y1 - header.y0 || step_ >= kNoBands ||
        header.y1 > static_cast<std::uint32_t>(INT32_MAX) ||
        header.x1 > static_cast<std::uint32_t>(INT32_MAX)) {
        height_ = kNoBands;
    }
}

}  // namespace pictavor::jpeg2000
