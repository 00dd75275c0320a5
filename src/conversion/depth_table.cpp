#include "conversion/depth_table.h"

namespace pictavor {

DepthTable::DepthTable()
    : rows_{
          {u"Remain Original", 0},   {u"1 bit per pixel", 1}, {u"2 bit per pixel", 2},
          {u"3 bit per pixel", 3},   {u"4 bit per pixel", 4}, {u"5 bit per pixel", 5},
          {u"6 bit per pixel", 6},   {u"7 bit per pixel", 7}, {u"8 bit per pixel", 8},
          {u"24 bit per pixel", 24},
      } {}

const DepthEntry& DepthTable::Row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : rows_.front();
}

const DepthTable& DepthTable::Instance() {
    static const DepthTable table;
    return table;
}

}  // namespace pictavor
