#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/name_generator.h"

namespace pictavor {

// A parsed rename template with its counter; one serves a whole batch, so
// the files named in a batch receive the counter values 0, 1, 2, ...
class NameTemplate {
  public:
    // Every text is a valid template; parsing never fails.
    explicit NameTemplate(std::u16string_view text);

    // The name for one file; the extensions come without their dots. Advances
    // the counter.
    std::u16string MakeName(std::u16string_view title, std::u16string_view originalExtension,
                            std::u16string_view formatExtension, const BitsPerPixelSource& image,
                            std::int32_t requestedDepth);

    std::int32_t Counter() const { return counter_; }
    // The counter value the next name takes.
    void SetCounter(std::int32_t value) { counter_ = value; }
    const std::vector<std::unique_ptr<NameGenerator>>& Pieces() const { return pieces_; }

  private:
    std::int32_t counter_ = 0;
    std::vector<std::unique_ptr<NameGenerator>> pieces_;
};

}  // namespace pictavor
