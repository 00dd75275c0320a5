/*
 * Scores how alike two pictures look by averaging a structural similarity ratio over every window
 * position. Each picture becomes a row-by-row array of luma values, and five summed-area tables
 * are filled from the two arrays: the values, their squares and their products. A table has to be
 * filled before it is queried; after that a window costs four lookups per table, whatever its
 * size.
 */
#include "imaging/luma_ssim.h"

#include <cstddef>
#include <vector>

namespace pictavor {

namespace {

constexpr std::int32_t kWindow = 7;

std::vector<double> LumaOf(const Image& image) {
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    std::vector<double> luma(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    double* out = luma.data();
    for (std::int32_t y = 0; y < height; ++y) {
        if (image.GetBpp() == 24) {
            const std::uint8_t* row = image.GetBits(height - 1 - y);
            for (std::int32_t x = 0; x < width; ++x, row += 3) {
                *out++ = 0.114 * row[0] + 0.587 * row[1] + 0.299 * row[2];
            }
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            const PaletteEntry c = image.GetPixelColor(x, y);
            *out++ = 0.114 * c.blue + 0.587 * c.green + 0.299 * c.red;
        }
    }
    return luma;
}

// Sums over a rectangle in O(1): table (w + 1) x (h + 1), row 0 and column 0 zero.
class SummedArea {
  public:
    SummedArea(std::int32_t width, std::int32_t height)
        : stride_(static_cast<std::size_t>(width) + 1),
          sums_(stride_ * (static_cast<std::size_t>(height) + 1), 0.0) {}

    template <typename Value>
    void Fill(std::int32_t width, std::int32_t height, Value value) {
        for (std::int32_t y = 0; y < height; ++y) {
            double rowSum = 0;
            for (std::int32_t x = 0; x < width; ++x) {
                rowSum += value(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x));
                // The cell above already holds all earlier rows up to x, so rows must be filled in
                // order. For rows 1 2 and 3 4, the last cell is 3 + 7 = 10.
                At(x + 1, y + 1) = At(x + 1, y) + rowSum;
            }
        }
    }

    double Window(std::int32_t left, std::int32_t top) const {
        // The top-left corner is added back because both subtractions removed it. Callers keep
        // left + 7 and top + 7 within the picture.
        return At(left + kWindow, top + kWindow) - At(left, top + kWindow) -
               At(left + kWindow, top) + At(left, top);
    }

  private:
    double& At(std::int32_t x, std::int32_t y) {
        return sums_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x)];
    }
    double At(std::int32_t x, std::int32_t y) const {
        return sums_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x)];
    }

    // Must stay declared before sums_, whose initializer uses it.
    std::size_t stride_;
    std::vector<double> sums_;
};

}  // namespace

double LumaSsim(const Image& a, const Image& b) {
    const std::int32_t width = a.GetWidth();
    const std::int32_t height = a.GetHeight();
    // The minimum size also keeps the final divisor above zero: width 6 would give no windows.
    if (width != b.GetWidth() || height != b.GetHeight() || width < kWindow || height < kWindow) {
        return 0.0;
    }
    const std::vector<double> la = LumaOf(a);
    const std::vector<double> lb = LumaOf(b);
    SummedArea sa(width, height), sb(width, height), saa(width, height), sbb(width, height),
        sab(width, height);
    sa.Fill(width, height, [&](std::size_t i) { return la[i]; });
    sb.Fill(width, height, [&](std::size_t i) { return lb[i]; });
    saa.Fill(width, height, [&](std::size_t i) { return la[i] * la[i]; });
    sbb.Fill(width, height, [&](std::size_t i) { return lb[i] * lb[i]; });
    sab.Fill(width, height, [&](std::size_t i) { return la[i] * lb[i]; });

    // These keep the ratio defined on flat black windows, where means and variances are 0 and it
    // comes to 1.
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
    constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
    constexpr double kN = kWindow * kWindow;
    double total = 0;
    for (std::int32_t top = 0; top + kWindow <= height; ++top) {
        for (std::int32_t left = 0; left + kWindow <= width; ++left) {
            const double ma = sa.Window(left, top) / kN;
            const double mb = sb.Window(left, top) / kN;
            // Sample variance from sums: one pixel of 49 among zeros gives (2401 - 49) / 48 = 49.
            const double va = (saa.Window(left, top) - kN * ma * ma) / (kN - 1);
            const double vb = (sbb.Window(left, top) - kN * mb * mb) / (kN - 1);
            const double cov = (sab.Window(left, top) - kN * ma * mb) / (kN - 1);
            total += (2 * ma * mb + kC1) * (2 * cov + kC2) /
                     ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
        }
    }
    // Divides by the window count: 10 x 8 pixels give 4 * 2 = 8.
    return total / (static_cast<double>(width - kWindow + 1) * (height - kWindow + 1));
}

}  // namespace pictavor
