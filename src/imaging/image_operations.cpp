// Pixel operations of the image model. Every operation works on whole rows
// in storage order (row 0 at the bottom); the hot loops make no virtual calls
// and allocate nothing per pixel.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "imaging/image.h"

namespace pictavor {

namespace {

std::size_t StrideFor(std::int32_t width, std::int32_t bpp) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
}

// Reads the palette indices of one row of a 1, 4 or 8-bit image.
void UnpackIndices(const std::uint8_t* row, std::int32_t width, std::int32_t bpp,
                   std::uint8_t* out) {
    switch (bpp) {
        case 8:
            std::memcpy(out, row, static_cast<std::size_t>(width));
            break;
        case 4:
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t byte = row[x >> 1];
                out[x] = (x & 1) ? (byte & 0x0F) : (byte >> 4);
            }
            break;
        case 1:
            for (std::int32_t x = 0; x < width; ++x) {
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
            break;
        default:
            break;
    }
}

// Writes palette indices into one row; the row's bytes beyond the pixels
// (padding, unused low bits) are left zero.
void PackIndices(const std::uint8_t* indices, std::int32_t width, std::int32_t bpp,
                 std::uint8_t* row) {
    switch (bpp) {
        case 8:
            std::memcpy(row, indices, static_cast<std::size_t>(width));
            break;
        case 4:
            std::memset(row, 0, (static_cast<std::size_t>(width) + 1) / 2);
            for (std::int32_t x = 0; x < width; ++x) {
                row[x >> 1] |= static_cast<std::uint8_t>((indices[x] & 0x0F) << ((x & 1) ? 0 : 4));
            }
            break;
        case 1:
            std::memset(row, 0, (static_cast<std::size_t>(width) + 7) / 8);
            for (std::int32_t x = 0; x < width; ++x) {
                row[x >> 3] |= static_cast<std::uint8_t>((indices[x] & 1) << (7 - (x & 7)));
            }
            break;
        default:
            break;
    }
}

// The colour transform of normalisation. The constants are the
// single-precision values of the decimals; arithmetic is in double precision
// and every result is truncated toward zero, then clamped.
std::int32_t TruncateAndClamp(double value) {
    return std::clamp(static_cast<std::int32_t>(value), 0, 255);
}

struct Rgb {
    std::int32_t red, green, blue;
};

// Y is replaced by map[Y] in the YUV form of each colour. Every product of
// the transform is looked up in a table filled with the very same double
// operations, so the results are those of the direct formulas.
class LuminanceStretch {
  public:
    explicit LuminanceStretch(const std::array<std::uint8_t, 256>& map) : map_(map) {
        static constexpr double kYr = 0.299f, kYg = 0.587f, kYb = 0.114f;
        static constexpr double kU = 0.565f, kV = 0.713f;
        static constexpr double kRv = 1.403f, kGu = 0.344f, kGv = 0.714f, kBu = 1.770f;
        for (std::int32_t i = 0; i < 256; ++i) {
            yRed_[i] = kYr * i;
            yGreen_[i] = kYg * i;
            yBlue_[i] = kYb * i;
            greenU_[i] = kGu * (i - 128);
            greenV_[i] = kGv * (i - 128);
        }
        for (std::int32_t d = -255; d <= 255; ++d) {
            u_[d + 255] = static_cast<std::uint8_t>(TruncateAndClamp(d * kU + 128));
            v_[d + 255] = static_cast<std::uint8_t>(TruncateAndClamp(d * kV + 128));
        }
        for (std::int32_t y = 0; y < 256; ++y) {
            for (std::int32_t c = 0; c < 256; ++c) {
                red_[y][c] = static_cast<std::uint8_t>(TruncateAndClamp(y + kRv * (c - 128)));
                blue_[y][c] = static_cast<std::uint8_t>(TruncateAndClamp(y + kBu * (c - 128)));
            }
        }
    }

    Rgb operator()(Rgb in) const {
        const std::int32_t y =
            TruncateAndClamp(yGreen_[in.green] + yRed_[in.red] + yBlue_[in.blue]);
        const std::uint8_t u = u_[in.blue - y + 255];
        const std::uint8_t v = v_[in.red - y + 255];
        const std::uint8_t stretched = map_[static_cast<std::size_t>(y)];
        return {red_[stretched][v], TruncateAndClamp(stretched - greenU_[u] - greenV_[v]),
                blue_[stretched][u]};
    }

  private:
    std::array<std::uint8_t, 256> map_;
    std::array<double, 256> yRed_, yGreen_, yBlue_, greenU_, greenV_;
    std::array<std::uint8_t, 511> u_, v_;
    std::array<std::array<std::uint8_t, 256>, 256> red_, blue_;
};

// Levels low and high of the stretch: the first level from each end at which
// the running count exceeds t; 255 and 0 when none does.
std::pair<std::int32_t, std::int32_t> StretchBounds(const std::array<std::uint64_t, 256>& histogram,
                                                    std::uint64_t t) {
    std::int32_t low = 255;
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i <= 254; ++i) {
        total += histogram[static_cast<std::size_t>(i)];
        if (total > t) {
            low = i;
            break;
        }
    }
    std::int32_t high = 0;
    total = 0;
    for (std::int32_t i = 255; i >= 1; --i) {
        total += histogram[static_cast<std::size_t>(i)];
        if (total > t) {
            high = i;
            break;
        }
    }
    return {low, high};
}

// Nearest palette entry by squared BGR distance, lowest index on ties (the
// answer of a search in index order that stops at the first exact match).
// Entries are kept sorted by green: the search starts where the colour's
// green would sit and walks outwards in both directions, and a direction
// ends once its green difference alone exceeds the best distance found, as
// no entry beyond can then be as near.
class NearestColour {
  public:
    NearestColour(const PaletteEntry* palette, std::uint32_t count) : count_(count) {
        std::array<std::uint8_t, 256> order{};
        for (std::uint32_t i = 0; i < count; ++i) {
            order[i] = static_cast<std::uint8_t>(i);
        }
        std::stable_sort(order.begin(), order.begin() + count, [&](std::uint8_t a, std::uint8_t b) {
            return palette[a].green < palette[b].green;
        });
        for (std::uint32_t k = 0; k < count; ++k) {
            const PaletteEntry& e = palette[order[k]];
            index_[k] = order[k];
            blue_[k] = e.blue;
            green_[k] = e.green;
            red_[k] = e.red;
        }
        // start_[g]: the first sorted position whose green is at least g.
        std::uint32_t k = 0;
        for (std::int32_t g = 0; g < 256; ++g) {
            while (k < count && green_[k] < g) {
                ++k;
            }
            start_[static_cast<std::size_t>(g)] = k;
        }
    }

    std::uint8_t Find(std::int32_t blue, std::int32_t green, std::int32_t red) const {
        std::int32_t bestDistance = INT32_MAX;
        std::uint32_t bestIndex = 0;
        auto consider = [&](std::uint32_t k) {
            const std::int32_t db = blue_[k] - blue;
            const std::int32_t dg = green_[k] - green;
            const std::int32_t dr = red_[k] - red;
            const std::int32_t distance = db * db + dg * dg + dr * dr;
            if (distance < bestDistance || (distance == bestDistance && index_[k] < bestIndex)) {
                bestDistance = distance;
                bestIndex = index_[k];
            }
        };
        const std::uint32_t start = start_[static_cast<std::size_t>(green)];
        for (std::uint32_t k = start; k < count_; ++k) {
            const std::int32_t dg = green_[k] - green;
            if (dg * dg > bestDistance) {
                break;
            }
            consider(k);
        }
        for (std::uint32_t k = start; k-- > 0;) {
            const std::int32_t dg = green_[k] - green;
            if (dg * dg > bestDistance) {
                break;
            }
            consider(k);
        }
        return static_cast<std::uint8_t>(bestIndex);
    }

  private:
    std::uint32_t count_;
    std::array<std::int32_t, 256> blue_{}, green_{}, red_{};
    std::array<std::uint32_t, 256> index_{};
    std::array<std::uint32_t, 256> start_{};
};

// Remembers answers for true-colour pixels: the last colour looked up (runs
// of equal pixels) and a direct-mapped table of earlier colours. Only speed
// depends on it; the answer is always the one the search gives.
class NearestColourCache {
  public:
    // The table grows with the image up to 2^18 slots, so small images do
    // not pay for a large one.
    NearestColourCache(const NearestColour& search, std::uint64_t pixels)
        : search_(search), slotBits_(SlotBitsFor(pixels)) {
        keys_.assign(std::size_t{1} << slotBits_, kEmpty);
        values_.assign(keys_.size(), 0);
    }

    std::uint8_t Find(const std::uint8_t* bgr) {
        const std::uint32_t key =
            bgr[0] | (bgr[1] << 8) | (static_cast<std::uint32_t>(bgr[2]) << 16);
        if (key == lastKey_) {
            return lastValue_;
        }
        const std::size_t slot = (key * 2654435761u) >> (32 - slotBits_);
        if (keys_[slot] != key) {
            keys_[slot] = key;
            values_[slot] = search_.Find(bgr[0], bgr[1], bgr[2]);
        }
        lastKey_ = key;
        lastValue_ = values_[slot];
        return lastValue_;
    }

  private:
    static unsigned SlotBitsFor(std::uint64_t pixels) {
        unsigned bits = 4;
        while (bits < 18 && (std::uint64_t{1} << bits) < pixels) {
            ++bits;
        }
        return bits;
    }

    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no 24-bit colour has this key
    const NearestColour& search_;
    unsigned slotBits_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> values_;
    std::uint32_t lastKey_ = kEmpty;
    std::uint8_t lastValue_ = 0;
};

std::int32_t StoredDepthFor(std::uint32_t bits) {
    if (bits == 1) {
        return 1;
    }
    if (bits >= 2 && bits <= 4) {
        return 4;
    }
    if (bits >= 5 && bits <= 8) {
        return 8;
    }
    return 0;
}

}  // namespace

// Nearest neighbour. Coordinates count in storage order, as everywhere in the
// model. The steps are rounded to single precision and so is each product,
// so the chosen source pixels are exactly reproducible.
bool Image::Resample(std::int32_t width, std::int32_t height, int mode) {
    if (!IsValid() || mode != 1 || width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
        return false;
    }
    if (width == width_ && height == height_) {
        return true;
    }
    const float sx = static_cast<float>(static_cast<double>(width_) / width);
    const float sy = static_cast<float>(static_cast<double>(height_) / height);
    auto sourceOf = [](std::int32_t i, float step, std::int32_t limit) {
        const float product = static_cast<float>(i) * step;
        return std::min(static_cast<std::int32_t>(product), limit - 1);
    };
    std::vector<std::int32_t> sourceX(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        sourceX[static_cast<std::size_t>(x)] = sourceOf(x, sx, width_);
    }

    const std::size_t stride = StrideFor(width, bpp_);
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0);
    std::vector<std::uint8_t> alpha;
    if (HasAlpha()) {
        alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    std::vector<std::uint8_t> sourceIndices, indices;
    if (bpp_ < 8) {
        sourceIndices.resize(static_cast<std::size_t>(width_));
        indices.resize(static_cast<std::size_t>(width));
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t sourceRow = sourceOf(y, sy, height_);
        const std::uint8_t* in = bits_.data() + stride_ * static_cast<std::size_t>(sourceRow);
        std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(y);
        if (bpp_ == 24) {
            for (std::int32_t x = 0; x < width; ++x, out += 3) {
                std::memcpy(out, in + 3 * static_cast<std::size_t>(sourceX[x]), 3);
            }
        } else if (bpp_ == 8) {
            for (std::int32_t x = 0; x < width; ++x) {
                out[x] = in[sourceX[x]];
            }
        } else {
            UnpackIndices(in, width_, bpp_, sourceIndices.data());
            for (std::int32_t x = 0; x < width; ++x) {
                indices[x] = sourceIndices[sourceX[x]];
            }
            PackIndices(indices.data(), width, bpp_, out);
        }
        if (!alpha.empty()) {
            const std::uint8_t* alphaIn = GetAlphaRow(sourceRow);
            std::uint8_t* alphaOut = alpha.data() + static_cast<std::size_t>(width) * y;
            for (std::int32_t x = 0; x < width; ++x) {
                alphaOut[x] = alphaIn[sourceX[x]];
            }
        }
    }
    TakePixels(width, height, stride, std::move(bits), std::move(alpha));
    return true;
}

bool Image::HistogramNormalize() {
    if (!IsValid()) {
        return false;
    }
    std::array<std::uint64_t, 256> histogram{};
    std::vector<std::uint8_t> indices(bpp_ == 24 ? 0 : static_cast<std::size_t>(width_));
    std::array<std::uint8_t, 256> paletteGrey{};
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        paletteGrey[i] = GreyLevel(palette_[i]);
    }
    for (std::int32_t row = 0; row < height_; ++row) {
        const std::uint8_t* in = GetBits(row);
        if (bpp_ == 24) {
            for (std::int32_t x = 0; x < width_; ++x, in += 3) {
                ++histogram[GreyLevel(in[2], in[1], in[0])];
            }
        } else {
            UnpackIndices(in, width_, bpp_, indices.data());
            for (const std::uint8_t index : indices) {
                ++histogram[paletteGrey[index]];
            }
        }
    }

    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    auto [low, high] = StretchBounds(histogram, pixels / 100);
    if (low == high) {
        std::tie(low, high) = StretchBounds(histogram, 0);
        if (low == high) {
            return false;  // a single grey level: nothing to stretch
        }
    }
    std::array<std::uint8_t, 256> map{};
    for (std::int32_t i = 0; i < 256; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (i < low) {
            map[at] = 0;
        } else if (i > high) {
            map[at] = 255;
        } else {
            // The stretched range ends at 254; only levels above high reach 255.
            map[at] = static_cast<std::uint8_t>(254u * static_cast<std::uint32_t>(i - low) /
                                                static_cast<std::uint32_t>(high - low));
        }
    }

    const auto stretch = std::make_unique<LuminanceStretch>(map);
    if (bpp_ != 24) {
        for (PaletteEntry& e : palette_) {
            const Rgb out = (*stretch)({e.red, e.green, e.blue});
            e = {static_cast<std::uint8_t>(out.blue), static_cast<std::uint8_t>(out.green),
                 static_cast<std::uint8_t>(out.red), 0};
        }
        return true;
    }
    for (std::int32_t row = 0; row < height_; ++row) {
        std::uint8_t* p = GetBits(row);
        for (std::int32_t x = 0; x < width_; ++x, p += 3) {
            const Rgb out = (*stretch)({p[2], p[1], p[0]});
            p[0] = static_cast<std::uint8_t>(out.blue);
            p[1] = static_cast<std::uint8_t>(out.green);
            p[2] = static_cast<std::uint8_t>(out.red);
        }
    }
    return true;
}

bool Image::GrayScale() {
    if (!IsValid()) {
        return false;
    }
    const std::size_t stride = StrideFor(width_, 8);
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height_), 0);
    std::array<std::uint8_t, 256> paletteGrey{};
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        paletteGrey[i] = GreyLevel(palette_[i]);
    }
    std::vector<std::uint8_t> indices(bpp_ == 24 ? 0 : static_cast<std::size_t>(width_));
    for (std::int32_t row = 0; row < height_; ++row) {
        const std::uint8_t* in = GetBits(row);
        std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(row);
        if (bpp_ == 24) {
            for (std::int32_t x = 0; x < width_; ++x, in += 3) {
                out[x] = GreyLevel(in[2], in[1], in[0]);
            }
        } else {
            UnpackIndices(in, width_, bpp_, indices.data());
            for (std::int32_t x = 0; x < width_; ++x) {
                out[x] = paletteGrey[indices[static_cast<std::size_t>(x)]];
            }
        }
    }
    bpp_ = 8;
    stride_ = stride;
    bits_ = std::move(bits);
    palette_.resize(256);
    SetGrayPalette();
    paletteAlphaEnabled_ = false;
    return true;
}

bool Image::Negative() {
    if (!IsValid()) {
        return false;
    }
    if (bpp_ == 24) {
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width_);
        for (std::int32_t row = 0; row < height_; ++row) {
            std::uint8_t* p = GetBits(row);
            for (std::size_t i = 0; i < rowBytes; ++i) {
                p[i] = static_cast<std::uint8_t>(255 - p[i]);
            }
        }
        return true;
    }
    if (!IsGrayRamp()) {
        for (PaletteEntry& e : palette_) {
            e.red = static_cast<std::uint8_t>(255 - e.red);
            e.green = static_cast<std::uint8_t>(255 - e.green);
            e.blue = static_cast<std::uint8_t>(255 - e.blue);
        }
        return true;
    }
    // Grey-ramp palette: index i becomes 255 - i cut to the pixel's width,
    // which is the bitwise complement of the index.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width_));
    for (std::int32_t row = 0; row < height_; ++row) {
        std::uint8_t* p = GetBits(row);
        UnpackIndices(p, width_, bpp_, indices.data());
        for (std::uint8_t& index : indices) {
            index = static_cast<std::uint8_t>(255 - index);
        }
        PackIndices(indices.data(), width_, bpp_, p);
    }
    return true;
}

bool Image::Mirror() {
    if (!IsValid()) {
        return false;
    }
    std::vector<std::uint8_t> indices(bpp_ == 24 ? 0 : static_cast<std::size_t>(width_));
    for (std::int32_t row = 0; row < height_; ++row) {
        std::uint8_t* p = GetBits(row);
        if (bpp_ == 24) {
            for (std::int32_t l = 0, r = width_ - 1; l < r; ++l, --r) {
                std::swap_ranges(p + 3 * l, p + 3 * l + 3, p + 3 * r);
            }
        } else {
            UnpackIndices(p, width_, bpp_, indices.data());
            std::reverse(indices.begin(), indices.end());
            PackIndices(indices.data(), width_, bpp_, p);
        }
        if (HasAlpha()) {
            std::uint8_t* a = GetAlphaRow(row);
            std::reverse(a, a + width_);
        }
    }
    return true;
}

bool Image::Flip() {
    if (!IsValid()) {
        return false;
    }
    for (std::int32_t low = 0, high = height_ - 1; low < high; ++low, --high) {
        std::swap_ranges(GetBits(low), GetBits(low) + stride_, GetBits(high));
        if (HasAlpha()) {
            std::swap_ranges(GetAlphaRow(low), GetAlphaRow(low) + width_, GetAlphaRow(high));
        }
    }
    return true;
}

void Image::TakePixels(std::int32_t width, std::int32_t height, std::size_t stride,
                       std::vector<std::uint8_t> bits, std::vector<std::uint8_t> alpha) {
    width_ = width;
    height_ = height;
    stride_ = stride;
    bits_ = std::move(bits);
    alpha_ = std::move(alpha);
}

bool Image::Transpose() {
    if (!IsValid()) {
        return false;
    }
    // Storage rows run bottom-up: picture row y is storage row height - 1 - y.
    const std::int32_t width = height_;
    const std::int32_t height = width_;
    const std::size_t stride = StrideFor(width, bpp_);
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0);
    std::vector<std::uint8_t> alpha(HasAlpha() ? alpha_.size() : 0);
    std::vector<std::uint8_t> indices(bpp_ < 8 ? static_cast<std::size_t>(width) : 0);
    for (std::int32_t y = 0; y < height; ++y) {
        // Output picture row y is the source's picture column y.
        std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* in = GetBits(height_ - 1 - x);
            if (bpp_ == 24) {
                std::memcpy(out + 3 * static_cast<std::size_t>(x),
                            in + 3 * static_cast<std::size_t>(y), 3);
            } else if (bpp_ == 8) {
                out[x] = in[y];
            } else {
                indices[static_cast<std::size_t>(x)] = GetPixelIndex(y, x);
            }
        }
        if (bpp_ < 8) {
            PackIndices(indices.data(), width, bpp_, out);
        }
        if (HasAlpha()) {
            std::uint8_t* alphaOut =
                alpha.data() + static_cast<std::size_t>(width) * (height - 1 - y);
            for (std::int32_t x = 0; x < width; ++x) {
                alphaOut[x] = GetAlphaRow(height_ - 1 - x)[y];
            }
        }
    }
    TakePixels(width, height, stride, std::move(bits), std::move(alpha));
    return true;
}

bool Image::IncreaseBpp(std::uint32_t bits) {
    if (!IsValid() || (bits != 4 && bits != 8 && bits != 24) ||
        static_cast<std::int32_t>(bits) <= bpp_) {
        return false;
    }
    const auto target = static_cast<std::int32_t>(bits);
    const std::size_t stride = StrideFor(width_, target);
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height_), 0);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width_));
    // Palette alpha becomes an alpha plane when it says something and the
    // image has no plane of its own.
    const bool alphaFromPalette = target == 24 && !HasAlpha() && AlphaPaletteIsValid();
    std::vector<std::uint8_t> alpha;
    if (alphaFromPalette) {
        alpha.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    }
    for (std::int32_t row = 0; row < height_; ++row) {
        UnpackIndices(GetBits(row), width_, bpp_, indices.data());
        std::uint8_t* p = out.data() + stride * static_cast<std::size_t>(row);
        if (target != 24) {
            PackIndices(indices.data(), width_, target, p);
            continue;
        }
        for (std::int32_t x = 0; x < width_; ++x, p += 3) {
            const PaletteEntry& e = palette_[indices[static_cast<std::size_t>(x)]];
            p[0] = e.blue;
            p[1] = e.green;
            p[2] = e.red;
        }
        if (alphaFromPalette) {
            std::uint8_t* a = alpha.data() + static_cast<std::size_t>(width_) * row;
            for (std::int32_t x = 0; x < width_; ++x) {
                a[x] = palette_[indices[static_cast<std::size_t>(x)]].alpha;
            }
        }
    }
    bits_ = std::move(out);
    stride_ = stride;
    bpp_ = target;
    if (target == 24) {
        palette_.clear();
        paletteAlphaEnabled_ = false;
    } else {
        palette_.resize(std::size_t{1} << target);
    }
    if (alphaFromPalette) {
        alpha_ = std::move(alpha);
    }
    return true;
}

// Re-stores the image at a lower depth, every pixel mapped to its nearest
// colour among the first `importantColours` entries of `palette`. Error
// diffusion is not supported (nothing in the program asks for it), so a
// request for it is refused and leaves the image as it was.
bool Image::DecreaseBpp(std::uint32_t bits, bool errorDiffusion, const PaletteEntry* palette,
                        std::uint32_t importantColours) {
    const std::int32_t target = StoredDepthFor(bits);
    if (!IsValid() || errorDiffusion || palette == nullptr || target == 0 || target > bpp_) {
        return false;
    }
    const std::uint32_t paletteSize = 1u << target;
    const std::uint32_t important =
        importantColours == 0 ? paletteSize : std::min(importantColours, paletteSize);
    const NearestColour nearest(palette, important);

    const std::size_t stride = StrideFor(width_, target);
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height_), 0);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width_));
    if (bpp_ == 24) {
        NearestColourCache cache(
            nearest, static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_));
        for (std::int32_t row = 0; row < height_; ++row) {
            const std::uint8_t* in = GetBits(row);
            for (std::int32_t x = 0; x < width_; ++x, in += 3) {
                indices[static_cast<std::size_t>(x)] = cache.Find(in);
            }
            PackIndices(indices.data(), width_, target,
                        out.data() + stride * static_cast<std::size_t>(row));
        }
    } else {
        // Paletted: the answer for each old index is found once.
        std::array<std::uint8_t, 256> map{};
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            map[i] = nearest.Find(palette_[i].blue, palette_[i].green, palette_[i].red);
        }
        for (std::int32_t row = 0; row < height_; ++row) {
            UnpackIndices(GetBits(row), width_, bpp_, indices.data());
            for (std::uint8_t& index : indices) {
                index = map[index];
            }
            PackIndices(indices.data(), width_, target,
                        out.data() + stride * static_cast<std::size_t>(row));
        }
    }
    bits_ = std::move(out);
    stride_ = stride;
    bpp_ = target;
    palette_.assign(palette, palette + paletteSize);
    return true;
}

}  // namespace pictavor
