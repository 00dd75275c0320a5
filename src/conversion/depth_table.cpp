/*
 * Holds the fixed list of colour depths as pairs of label and bit count, built once and read by
 * row index through one shared instance.
 */
#include "conversion/depth_table.h"

#include "platform/display_text.h"

namespace pictavor {

// The order gives a stored index its meaning: rows 0 to 8 equal their bit counts, but 24 bits sits
// at row 9, so inserting a row shifts the later choices.
DepthTable::DepthTable()
    : rows_{
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "Remain Original"), 0},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "1 bit per pixel"), 1},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "2 bit per pixel"), 2},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "3 bit per pixel"), 3},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "4 bit per pixel"), 4},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "5 bit per pixel"), 5},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "6 bit per pixel"), 6},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "7 bit per pixel"), 7},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "8 bit per pixel"), 8},
          {PICTAVOR_DISPLAY_TEXT("DepthTable", "24 bit per pixel"), 24},
      } {}

const DepthEntry& DepthTable::Row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : rows_.front();
}

const DepthTable& DepthTable::Instance() {
    static const DepthTable table;
    return table;
}

}  // namespace pictavor
