#include "imaging/codecs/png_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The loops below are written for the vectoriser (this file is built at -O3):
// each output byte depends on input bytes only, with no branch per byte.

namespace pictavor {

namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Sums of magnitudes are kept in 32 bits over runs of this many bytes.
constexpr std::size_t kRunBytes = std::size_t{1} << 24;

inline std::uint32_t Magnitude(std::uint8_t residual) {
    return static_cast<std::uint32_t>(
        std::abs(static_cast<int>(static_cast<std::int8_t>(residual))));
}

// The predictor of Paeth in its branch-free form: the neighbour (left a,
// above b, upper left c) nearest to a + b - c, preferring a, then b. In
// 16 bits (the distances stay within +-510), twice the lanes of a vector.
inline int Paeth(int a, int b, int c) {
    const auto a16 = static_cast<std::int16_t>(a);
    const auto b16 = static_cast<std::int16_t>(b);
    const auto c16 = static_cast<std::int16_t>(c);
    const auto pa = static_cast<std::int16_t>(std::abs(b16 - c16));
    const auto pb = static_cast<std::int16_t>(std::abs(a16 - c16));
    const auto pc = static_cast<std::int16_t>(std::abs(a16 + b16 - 2 * c16));
    const std::int16_t nearer = pb <= pc ? b16 : c16;
    return pa <= pb && pa <= pc ? a16 : nearer;
}

inline int Predict(FilterType type, int a, int b, int c) {
    switch (type) {
        case kSub:
            return a;
        case kUp:
            return b;
        case kAverage:
            return (a + b) >> 1;
        case kPaeth:
            return Paeth(a, b, c);
        default:
            return 0;
    }
}

// Residuals of bytes [begin, end) of one row, all of which have a left
// neighbour `step` bytes before; returns their sum of magnitudes.
template <FilterType type>
std::uint32_t FilterRun(const std::uint8_t* row, const std::uint8_t* above, std::size_t step,
                        std::size_t begin, std::size_t end, std::uint8_t* out) {
    std::uint32_t sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int predicted = Predict(type, row[i - step], above[i], above[i - step]);
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
        sum += Magnitude(out[i]);
    }
    return sum;
}

// One filter over a whole row; the first pixel's missing left neighbours
// count as zero.
template <FilterType type>
std::uint64_t FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                        std::size_t step, std::uint8_t* out) {
    std::uint64_t sum = 0;
    const std::size_t first = std::min(step, bytes);
    for (std::size_t i = 0; i < first; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - Predict(type, 0, above[i], 0));
        sum += Magnitude(out[i]);
    }
    for (std::size_t begin = first; begin < bytes; begin += kRunBytes) {
        const std::size_t end = std::min(bytes, begin + kRunBytes);
        sum += FilterRun<type>(row, above, step, begin, end, out);
    }
    return sum;
}

using RowFilter = std::uint64_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t,
                                    std::size_t, std::uint8_t*);

// The filters by their type; type 0 (none) copies the row and has none.
constexpr RowFilter kFilters[] = {nullptr, FilterRow<kSub>, FilterRow<kUp>, FilterRow<kAverage>,
                                  FilterRow<kPaeth>};

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, PngFilterChoice choice)
    : rowBytes_(rowBytes),
      pixelBytes_(pixelBytes),
      choice_(choice),
      candidate_(choice == PngFilterChoice::kAdaptive ? rowBytes : 0) {}

void PngRowFilter::Filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) {
    std::uint8_t* best = out + 1;
    if (choice_ != PngFilterChoice::kAdaptive) {
        const auto type = static_cast<std::uint8_t>(choice_);
        out[0] = type;
        if (type == kNone) {
            std::memcpy(best, row, rowBytes_);
        } else {
            kFilters[type](row, above, rowBytes_, pixelBytes_, best);
        }
        return;
    }
    out[0] = kNone;
    std::memcpy(best, row, rowBytes_);
    std::uint64_t bestSum = 0;
    for (std::size_t i = 0; i < rowBytes_; ++i) {
        bestSum += Magnitude(row[i]);
    }
    // The best row so far stays in `out`; a better candidate is copied over
    // it. On equal sums the lower filter type is kept.
    for (std::uint8_t type = kSub; type <= kPaeth; ++type) {
        const std::uint64_t sum =
            kFilters[type](row, above, rowBytes_, pixelBytes_, candidate_.data());
        if (sum < bestSum) {
            bestSum = sum;
            out[0] = type;
            std::memcpy(best, candidate_.data(), rowBytes_);
        }
    }
}

}  // namespace pictavor
