/*
 * Builds the strategies once and hands out references to these shared objects, so parameters set
 * through one reference are seen by all users of that row.
 */
#include "conversion/resizer_table.h"

namespace pictavor {

ResizerTable::ResizerTable() {
    // Row 0 must exist, since Row() falls back to it.
    rows_.push_back(std::make_unique<NoResizer>());
    rows_.push_back(std::make_unique<PercentageResizer>());
    rows_.push_back(std::make_unique<ExactSizeResizer>());
    rows_.push_back(std::make_unique<FixedWidthResizer>());
    rows_.push_back(std::make_unique<FixedHeightResizer>());
    rows_.push_back(std::make_unique<BestFitResizer>());
}

Resizer& ResizerTable::Row(std::size_t index) const {
    return index < rows_.size() ? *rows_[index] : *rows_.front();
}

const ResizerTable& ResizerTable::Instance() {
    static const ResizerTable table;
    return table;
}

}  // namespace pictavor
