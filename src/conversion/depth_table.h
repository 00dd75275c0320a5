#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pictavor {

// One colour-depth choice; Bpp 0 keeps the image's depth.
struct DepthEntry {
    std::u16string_view Label;
    std::int32_t Bpp;
};

// The 10 depth choices; the setting "BPP" is a row index, not a bit count.
class DepthTable {
  public:
    DepthTable();

    std::size_t Count() const { return rows_.size(); }
    // An index outside the table answers row 0, "Remain Original".
    const DepthEntry& Row(std::size_t index) const;

    static const DepthTable& Instance();

  private:
    std::vector<DepthEntry> rows_;
};

}  // namespace pictavor
