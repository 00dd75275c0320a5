/*
 * Works out target sizes, with one arithmetic rule for each strategy class. The public calls read
 * or write the shared parameters under the lock, then pass them to the protected virtual
 * ComputeSize, whose overrides work only on their arguments. The proportional rules form a
 * single-precision ratio of source to target, divide by it in double precision and truncate the
 * result.
 */
#include "conversion/resizer.h"

#include <cmath>
#include <limits>

namespace pictavor {

namespace {

// The strategies round some intermediate values to single precision on
// purpose: a 100-pixel side at 31 per cent must give 30, not 31.
float Single(double x) {
    return static_cast<float>(x);
}

// Truncation toward zero into 32 bits. Hostile parameters can push a quotient
// beyond the range, where a plain cast is undefined; those saturate instead.
std::int32_t Trunc(double x) {
    // NaN, as from 0 / 0, fails both range checks below and would otherwise reach the cast.
    if (std::isnan(x)) {
        return 0;
    }
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    if (x >= kMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (x <= kMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(x);
}

// A parameter that is not positive leaves its side unconstrained.
float TargetOrSource(std::int32_t target, float source) {
    const float t = Single(target);
    return t > 0 ? t : source;
}

}  // namespace

// Only a view of the label is kept, so its text must outlive the resizer.
Resizer::Resizer(std::u16string_view label, bool usesWidth, bool usesHeight, bool usesPercentage)
    : label_(label),
      usesWidth_(usesWidth),
      usesHeight_(usesHeight),
      usesPercentage_(usesPercentage) {}

void Resizer::SetParameters(const ResizeParameters& parameters) {
    std::lock_guard guard(lock_);
    parameters_ = parameters;
}

ResizeParameters Resizer::Parameters() const {
    std::lock_guard guard(lock_);
    return parameters_;
}

Size2 Resizer::ComputeSize(std::int32_t sourceWidth, std::int32_t sourceHeight) const {
    // Parameters() returns a copy and releases the lock before the computation starts.
    return ComputeSize(Parameters(), sourceWidth, sourceHeight);
}

Size2 Resizer::SetParametersAndComputeSize(const ResizeParameters& parameters,
                                           std::int32_t sourceWidth, std::int32_t sourceHeight) {
    std::lock_guard guard(lock_);
    parameters_ = parameters;
    // Picks the protected overload, which takes no lock. The mutex is not recursive, so an
    // override must not call Parameters() or the public ComputeSize.
    return ComputeSize(parameters, sourceWidth, sourceHeight);
}

Size2 Resizer::ComputeSize(const ResizeParameters&, std::int32_t W, std::int32_t H) const {
    return {W, H};
}

Size2 PercentageResizer::ComputeSize(const ResizeParameters& p, std::int32_t W,
                                     std::int32_t H) const {
    float pf = Single(p.Percentage);
    if (!(pf > 0)) {
        pf = 1;
    }
    // For 31 per cent the ratio rounds up slightly, so 100 / d is just under 31 and truncates to
    // 30. Dividing in single precision would round that back to 31.
    const float d = Single(100.0 / pf);
    return {Trunc(W / static_cast<double>(d)), Trunc(H / static_cast<double>(d))};
}

Size2 ExactSizeResizer::ComputeSize(const ResizeParameters& p, std::int32_t, std::int32_t) const {
    return {p.Width, p.Height};
}

Size2 FixedWidthResizer::ComputeSize(const ResizeParameters& p, std::int32_t W,
                                     std::int32_t H) const {
    const float sw = Single(W);
    const float tw = TargetOrSource(p.Width, sw);
    // 800 x 600 with Width 400 gives ratio 2 and so 400 x 300.
    const float r = Single(static_cast<double>(sw) / tw);
    return {p.Width, Trunc(H / static_cast<double>(r))};
}

Size2 FixedHeightResizer::ComputeSize(const ResizeParameters& p, std::int32_t W,
                                      std::int32_t H) const {
    const float sh = Single(H);
    const float th = TargetOrSource(p.Height, sh);
    const float r = Single(static_cast<double>(sh) / th);
    return {Trunc(W / static_cast<double>(r)), p.Height};
}

Size2 BestFitResizer::ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const {
    const float sw = Single(W);
    const float sh = Single(H);
    const float tw = TargetOrSource(p.Width, sw);
    const float th = TargetOrSource(p.Height, sh);
    const float rw = Single(static_cast<double>(sw) / tw);
    const float rh = Single(static_cast<double>(sh) / th);
    // The larger ratio wins, so the other side stays within its limit: 600 x 800 into 400 x 400
    // has ratios 1.5 and 2, giving 300 x 400.
    if (rw < rh) {
        return {Trunc(static_cast<double>(sw) / rh), p.Height};
    }
    return {p.Width, Trunc(static_cast<double>(sh) / rw)};
}

}  // namespace pictavor
