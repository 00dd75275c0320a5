#pragma once

// The row filters of PNG. Rows take one filter throughout, or with the
// adaptive choice each row the filter whose output has the smallest sum of
// magnitudes (bytes read as signed), the usual heuristic: it favours rows of
// small residuals, which the entropy coder of deflate codes in few bits.
// Palette indices and packed pixels are written as they are (no filter).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictavor {

// The filter of every row (the values are PNG's filter types), or the
// adaptive choice per row.
enum class PngFilterChoice : std::uint8_t {
    kNone = 0,
    kSub = 1,
    kUp = 2,
    kAverage = 3,
    kPaeth = 4,
    kAdaptive = 5,
};

class PngRowFilter {
  public:
    // `rowBytes` bytes a row, `pixelBytes` bytes a pixel (1 for packed pixels).
    PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, PngFilterChoice choice);

    // Writes the filter type and the filtered row, 1 + rowBytes bytes, to
    // `out`. `above` is the row before (all zero for the first row).
    void Filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out);

  private:
    std::size_t rowBytes_;
    std::size_t pixelBytes_;
    PngFilterChoice choice_;
    std::vector<std::uint8_t> candidate_;  // the best row so far, then the one being tried
};

}  // namespace pictavor
