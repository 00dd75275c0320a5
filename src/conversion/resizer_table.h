#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "conversion/resizer.h"

namespace pictavor {

// One instance of each resize strategy, in combo-box order; the setting
// "ResizeType" is a row index.
class ResizerTable {
  public:
    ResizerTable();

    std::size_t Count() const { return rows_.size(); }
    // An index outside the table answers row 0, "No Resize".
    Resizer& Row(std::size_t index) const;

    static const ResizerTable& Instance();

  private:
    std::vector<std::unique_ptr<Resizer>> rows_;
};

}  // namespace pictavor
