#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/display_text.h"

namespace pictavor {

// Target size as (width, height).
using Size2 = std::pair<std::int32_t, std::int32_t>;

// The three parameters of a resize strategy; 0 means "not given".
struct ResizeParameters {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Percentage = 0;
};

// A resize strategy: turns a source size and its parameters into a target size.
// The parameters are written by the Resize Options panel on the interface
// thread and by the conversion on the worker thread, so they are guarded by a
// lock, and the conversion sets them and computes in one locked step.
class Resizer {
  public:
    Resizer(std::u16string_view label, bool usesWidth, bool usesHeight, bool usesPercentage);
    virtual ~Resizer() = default;

    Resizer(const Resizer&) = delete;
    Resizer& operator=(const Resizer&) = delete;

    std::u16string_view Label() const { return label_; }
    bool UsesWidth() const { return usesWidth_; }
    bool UsesHeight() const { return usesHeight_; }
    bool UsesPercentage() const { return usesPercentage_; }

    void SetParameters(const ResizeParameters& parameters);
    ResizeParameters Parameters() const;

    // Target size for a source of W x H with the parameters last set.
    Size2 ComputeSize(std::int32_t sourceWidth, std::int32_t sourceHeight) const;

    // Sets the parameters and computes with them, as one step no other thread
    // can split.
    Size2 SetParametersAndComputeSize(const ResizeParameters& parameters, std::int32_t sourceWidth,
                                      std::int32_t sourceHeight);

  protected:
    // The strategy itself; the base keeps the source size.
    virtual Size2 ComputeSize(const ResizeParameters& parameters, std::int32_t sourceWidth,
                              std::int32_t sourceHeight) const;

  private:
    std::u16string_view label_;
    bool usesWidth_;
    bool usesHeight_;
    bool usesPercentage_;
    mutable std::mutex lock_;
    ResizeParameters parameters_;
};

class NoResizer : public Resizer {
  public:
    NoResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "No Resize"), false, false, false) {}
    using Resizer::ComputeSize;
};

class PercentageResizer : public Resizer {
  public:
    PercentageResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "In Percentage Wise"), false, false, true) {
    }
    using Resizer::ComputeSize;

  protected:
    Size2 ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const override;
};

class ExactSizeResizer : public Resizer {
  public:
    ExactSizeResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "Exact Size"), true, true, false) {}
    using Resizer::ComputeSize;

  protected:
    Size2 ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const override;
};

class FixedWidthResizer : public Resizer {
  public:
    FixedWidthResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "Fixed Width"), true, false, false) {}
    using Resizer::ComputeSize;

  protected:
    Size2 ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const override;
};

class FixedHeightResizer : public Resizer {
  public:
    FixedHeightResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "Fixed Height"), false, true, false) {}
    using Resizer::ComputeSize;

  protected:
    Size2 ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const override;
};

class BestFitResizer : public Resizer {
  public:
    BestFitResizer()
        : Resizer(PICTAVOR_DISPLAY_TEXT("ResizerTable", "Best Fit"), true, true, false) {}
    using Resizer::ComputeSize;

  protected:
    Size2 ComputeSize(const ResizeParameters& p, std::int32_t W, std::int32_t H) const override;
};

}  // namespace pictavor
