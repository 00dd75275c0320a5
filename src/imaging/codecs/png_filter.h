#pragma once

// The row filters of PNG. With the adaptive choice each row takes the filter
// whose output has the smallest sum of magnitudes (bytes read as signed),
// the usual heuristic: it favours rows of small residuals, which the entropy
// coder of deflate codes in few bits. Without it every row is written as it
// is, which suits palette indices and packed pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictavor {

class PngRowFilter {
  public:
    // `rowBytes` bytes a row, `pixelBytes` bytes a pixel (1 for packed pixels).
    PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, bool adaptive);

    // Writes the filter type and the filtered row, 1 + rowBytes bytes, to
    // `out`. `above` is the row before (all zero for the first row).
    void Filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out);

  private:
    std::size_t rowBytes_;
    std::size_t pixelBytes_;
    bool adaptive_;
    std::vector<std::uint8_t> candidate_;  // the best row so far, then the one being tried
};

}  // namespace pictavor
