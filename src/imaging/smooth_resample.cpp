#include "imaging/smooth_resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/work_pool.h"

namespace pictavor {

namespace {

// Weights carry 14 fraction bits: the largest (an edge weight after
// renormalising stays below 2) fits in 16 bits, and a sample times the sum
// of a kernel's absolute weights stays far within 32 bits.
constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// Samples between the passes carry 6 fraction bits, so a level is rounded
// once, at the end, and premultiplied colour keeps its precision where alpha
// is low. Lanczos overshoot (about +-30 %) still fits in 16 bits.
constexpr int kSampleBits = 6;
constexpr std::int32_t kSampleOne = 1 << kSampleBits;
constexpr int kFinalShift = kWeightBits + kSampleBits;
constexpr double kLobes = 3.0;

// Stored 8-bit levels are whole; expanded premultiplied samples and the
// intermediate carry kSampleBits.
template <typename Sample>
constexpr int kFractionBitsOf = std::is_same_v<Sample, std::uint8_t> ? 0 : kSampleBits;

double Sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double Lanczos3(double x) {
    x = std::abs(x);
    return x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// For each output coordinate along one axis: the first source coordinate it
// reads, how many it reads, and their weights in fixed point, summing to
// exactly kWeightOne so that a flat picture stays exactly flat.
class AxisWeights {
  public:
    AxisWeights(std::int32_t sourceLength, std::int32_t outputLength) {
        const double scale = static_cast<double>(sourceLength) / outputLength;
        const double stretch = std::max(scale, 1.0);
        const double support = kLobes * stretch;
        maxTaps_ = static_cast<std::int32_t>(
            std::min<double>(sourceLength, std::ceil(2.0 * support) + 1.0));
        first_.resize(static_cast<std::size_t>(outputLength));
        count_.resize(static_cast<std::size_t>(outputLength));
        weights_.resize(static_cast<std::size_t>(outputLength) *
                        static_cast<std::size_t>(maxTaps_));
        std::vector<double> exact(static_cast<std::size_t>(maxTaps_));
        for (std::int32_t o = 0; o < outputLength; ++o) {
            // Pixel centres sit at whole coordinates; output pixel o covers
            // the source span [o * scale, (o + 1) * scale).
            const double centre = (o + 0.5) * scale - 0.5;
            const auto low = std::max(0, static_cast<std::int32_t>(std::ceil(centre - support)));
            const auto high =
                std::min({sourceLength - 1, static_cast<std::int32_t>(std::floor(centre + support)),
                          low + maxTaps_ - 1});
            double total = 0.0;
            for (std::int32_t j = low; j <= high; ++j) {
                exact[static_cast<std::size_t>(j - low)] = Lanczos3((j - centre) / stretch);
                total += exact[static_cast<std::size_t>(j - low)];
            }
            Quantise(o, low, std::span(exact.data(), static_cast<std::size_t>(high - low + 1)),
                     total, centre, sourceLength);
        }
    }

    std::int32_t MaxTaps() const { return maxTaps_; }
    std::int32_t First(std::int32_t o) const { return first_[static_cast<std::size_t>(o)]; }
    std::int32_t Count(std::int32_t o) const { return count_[static_cast<std::size_t>(o)]; }
    const std::int16_t* Of(std::int32_t o) const {
        return weights_.data() + static_cast<std::size_t>(o) * static_cast<std::size_t>(maxTaps_);
    }

  private:
    // Rounds the normalised weights, gives the rounding's remainder to the
    // largest, and leaves out the zero weights at either end.
    void Quantise(std::int32_t o, std::int32_t low, std::span<const double> exact, double total,
                  double centre, std::int32_t sourceLength) {
        std::int16_t* out = weights_.data() + static_cast<std::size_t>(o) * maxTaps_;
        const auto slot = static_cast<std::size_t>(o);
        if (!(total > 1e-9)) {
            // Never with Lanczos 3 (the nearest tap always weighs most);
            // the nearest pixel is the safe answer all the same.
            first_[slot] =
                std::clamp(static_cast<std::int32_t>(std::lround(centre)), 0, sourceLength - 1);
            count_[slot] = 1;
            out[0] = static_cast<std::int16_t>(kWeightOne);
            return;
        }
        std::int32_t sum = 0;
        std::size_t largest = 0;
        std::vector<std::int32_t> fixed(exact.size());
        for (std::size_t k = 0; k < exact.size(); ++k) {
            fixed[k] = static_cast<std::int32_t>(std::lround(exact[k] / total * kWeightOne));
            sum += fixed[k];
            if (fixed[k] > fixed[largest]) {
                largest = k;
            }
        }
        fixed[largest] += kWeightOne - sum;
        std::size_t begin = 0;
        std::size_t end = fixed.size();
        while (fixed[begin] == 0) {
            ++begin;
        }
        while (fixed[end - 1] == 0) {
            --end;
        }
        first_[slot] = low + static_cast<std::int32_t>(begin);
        count_[slot] = static_cast<std::int32_t>(end - begin);
        for (std::size_t k = begin; k < end; ++k) {
            out[k - begin] = static_cast<std::int16_t>(
                std::clamp<std::int32_t>(fixed[k], std::numeric_limits<std::int16_t>::min(),
                                         std::numeric_limits<std::int16_t>::max()));
        }
    }

    std::int32_t maxTaps_ = 0;
    std::vector<std::int32_t> first_;
    std::vector<std::int32_t> count_;
    std::vector<std::int16_t> weights_;
};

// How the source's pixels become samples: colour channels (blue, green, red,
// or one grey), then alpha when there is any, premultiplied into the colour.
struct Layout {
    bool grey = false;
    bool alpha = false;
    bool paletteAlpha = false;  // the alpha comes from the palette, not a plane
    std::int32_t colours = 3;
    std::int32_t channels = 3;
    bool direct = false;  // the stored rows are the samples: nothing to expand
};

Layout LayoutOf(const Image& image) {
    Layout layout;
    const bool paletted = image.GetBpp() != 24;
    layout.paletteAlpha = paletted && !image.HasAlpha() && image.AlphaPaletteIsEnabled() &&
                          image.AlphaPaletteIsValid();
    layout.alpha = image.HasAlpha() || layout.paletteAlpha;
    layout.grey = image.GetBpp() == 8 && image.IsGrayRamp();
    layout.colours = layout.grey ? 1 : 3;
    layout.channels = layout.colours + (layout.alpha ? 1 : 0);
    layout.direct = !layout.alpha && (!paletted || layout.grey);
    return layout;
}

void UnpackIndices(const std::uint8_t* bits, std::int32_t width, std::int32_t bpp,
                   std::uint8_t* indices) {
    for (std::int32_t x = 0; x < width; ++x) {
        switch (bpp) {
            case 8:
                indices[x] = bits[x];
                break;
            case 4:
                indices[x] = (x & 1) ? (bits[x >> 1] & 0x0F) : (bits[x >> 1] >> 4);
                break;
            default:
                indices[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
                break;
        }
    }
}

std::int16_t Premultiplied(std::uint32_t level, std::uint32_t alpha) {
    return static_cast<std::int16_t>((level * alpha * kSampleOne + 127) / 255);
}

// Turns stored rows into samples: palette lookups, and premultiplied colour
// with kSampleBits where there is alpha.
class SourceSamples {
  public:
    SourceSamples(const Image& image, const Layout& layout) : image_(image), layout_(layout) {
        for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
            const PaletteEntry& e = image.GetPalette()[i];
            entries_[i] = {e.blue, e.green, e.red};
            alphas_[i] = e.alpha;
        }
    }

    const Image& Source() const { return image_; }
    const Layout& Shape() const { return layout_; }
    std::size_t RowLength() const {
        return static_cast<std::size_t>(image_.GetWidth()) * layout_.channels;
    }

    // Colour levels of a paletted row without alpha.
    void Expand(std::int32_t row, std::uint8_t* out, std::uint8_t* indices) const {
        UnpackIndices(image_.GetBits(row), image_.GetWidth(), image_.GetBpp(), indices);
        for (std::int32_t x = 0; x < image_.GetWidth(); ++x, out += 3) {
            const auto& entry = entries_[indices[x]];
            out[0] = entry[0];
            out[1] = entry[1];
            out[2] = entry[2];
        }
    }

    // Premultiplied colour and alpha, with kSampleBits.
    void Expand(std::int32_t row, std::int16_t* out, std::uint8_t* indices) const {
        const std::int32_t width = image_.GetWidth();
        const std::uint8_t* plane = image_.HasAlpha() ? image_.GetAlphaRow(row) : nullptr;
        const std::uint8_t* bits = image_.GetBits(row);
        const std::int32_t colours = layout_.colours;
        if (image_.GetBpp() == 24) {
            for (std::int32_t x = 0; x < width; ++x, out += 4, bits += 3) {
                for (std::int32_t c = 0; c < 3; ++c) {
                    out[c] = Premultiplied(bits[c], plane[x]);
                }
                out[3] = static_cast<std::int16_t>(plane[x] * kSampleOne);
            }
            return;
        }
        UnpackIndices(bits, width, image_.GetBpp(), indices);
        for (std::int32_t x = 0; x < width; ++x, out += colours + 1) {
            const std::uint8_t index = indices[x];
            const std::uint32_t alpha = plane ? plane[x] : alphas_[index];
            const auto& entry = entries_[index];
            for (std::int32_t c = 0; c < colours; ++c) {
                out[c] = Premultiplied(entry[c], alpha);
            }
            out[colours] = static_cast<std::int16_t>(alpha * kSampleOne);
        }
    }

  private:
    const Image& image_;
    Layout layout_;
    std::array<std::array<std::uint8_t, 3>, 256> entries_{};  // blue, green, red; grey is blue
    std::array<std::uint8_t, 256> alphas_{};
};

// The last few source rows one band has expanded, so that the taps of
// neighbouring output rows, which mostly overlap, expand each row once.
// Any capacity is correct; a smaller one only expands more often.
template <typename Sample>
class SourceRowCache {
  public:
    SourceRowCache(const SourceSamples& source, std::size_t capacity)
        : source_(source), capacity_(std::max<std::size_t>(capacity, 1)) {
        if (!source.Shape().direct) {
            rows_.resize(capacity_ * source.RowLength());
            tags_.assign(capacity_, -1);
            indices_.resize(static_cast<std::size_t>(source.Source().GetWidth()));
        }
    }

    const Sample* Row(std::int32_t row) {
        if constexpr (std::is_same_v<Sample, std::uint8_t>) {
            if (source_.Shape().direct) {
                return source_.Source().GetBits(row);
            }
        }
        const std::size_t slot = static_cast<std::size_t>(row) % capacity_;
        Sample* samples = rows_.data() + slot * source_.RowLength();
        if (tags_[slot] != row) {
            source_.Expand(row, samples, indices_.data());
            tags_[slot] = row;
        }
        return samples;
    }

  private:
    const SourceSamples& source_;
    std::size_t capacity_;
    std::vector<Sample> rows_;
    std::vector<std::int32_t> tags_;
    std::vector<std::uint8_t> indices_;
};

// Weighted sums of every output pixel of one row, along the row.
template <int Channels, typename Sample>
void SumAcross(const Sample* row, const AxisWeights& axis, std::int32_t outputs,
               std::int32_t* sums) {
    for (std::int32_t o = 0; o < outputs; ++o, sums += Channels) {
        const std::int16_t* weights = axis.Of(o);
        const Sample* in = row + static_cast<std::size_t>(axis.First(o)) * Channels;
        std::array<std::int32_t, Channels> sum{};
        for (std::int32_t k = 0, count = axis.Count(o); k < count; ++k, in += Channels) {
            for (int c = 0; c < Channels; ++c) {
                sum[c] += weights[k] * in[c];
            }
        }
        std::copy(sum.begin(), sum.end(), sums);
    }
}

// Adds one weighted row to the sums of a row that runs down the picture.
// Written in fixed blocks so that -O2's vectoriser takes it.
template <typename Sample>
void AddWeightedRow(const Sample* __restrict row, std::int16_t weight,
                    std::int32_t* __restrict sums, std::size_t length) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= length; i += kBlock) {
        for (std::size_t j = 0; j < kBlock; ++j) {
            sums[i + j] += weight * row[i + j];
        }
    }
    for (; i < length; ++i) {
        sums[i] += weight * row[i];
    }
}

// Sums down: output row `o` of `axis` from rows handed out by `rowAt`.
template <typename Sample, typename RowAt>
void SumDown(const AxisWeights& axis, std::int32_t o, RowAt&& rowAt, std::int32_t* sums,
             std::size_t length) {
    std::fill(sums, sums + length, 0);
    const std::int16_t* weights = axis.Of(o);
    for (std::int32_t k = 0, count = axis.Count(o); k < count; ++k) {
        AddWeightedRow<Sample>(rowAt(axis.First(o) + k), weights[k], sums, length);
    }
}

// First pass results, kept with kSampleBits.
template <typename Sample>
void StoreIntermediate(const std::int32_t* sums, std::size_t length, std::int16_t* out) {
    constexpr int shift = kWeightBits + kFractionBitsOf<Sample> - kSampleBits;
    constexpr std::int32_t half = 1 << (shift - 1);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(
            (sums[i] + half) >> shift, std::numeric_limits<std::int16_t>::min(),
            std::numeric_limits<std::int16_t>::max()));
    }
}

std::uint8_t LevelOf(std::int32_t sum) {
    return static_cast<std::uint8_t>(
        std::clamp<std::int32_t>((sum + (1 << (kFinalShift - 1))) >> kFinalShift, 0, 255));
}

void FinishOpaqueRow(const std::int32_t* sums, std::size_t length, std::uint8_t* out) {
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = LevelOf(sums[i]);
    }
}

// Back from premultiplied colour, dividing by the unrounded alpha.
void FinishTranslucentRow(const std::int32_t* sums, std::int32_t width, std::int32_t colours,
                          std::uint8_t* out, std::uint8_t* alphaOut) {
    constexpr std::int64_t opaque = std::int64_t{255} << kFinalShift;
    for (std::int32_t x = 0; x < width; ++x, sums += colours + 1, out += colours) {
        const std::int64_t alpha = std::clamp<std::int64_t>(sums[colours], 0, opaque);
        alphaOut[x] = LevelOf(static_cast<std::int32_t>(alpha));
        for (std::int32_t c = 0; c < colours; ++c) {
            const std::int64_t colour = std::clamp<std::int64_t>(sums[c], 0, alpha);
            out[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((colour * 255 + alpha / 2) / alpha);
        }
    }
}

// Runs work(begin, end) over bands of `rows` rows on the shared pool.
void InBands(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work) {
    const std::size_t threads = ThreadsForOneFile();
    // A few bands per thread even out rows of unequal cost.
    const std::int32_t bands =
        threads <= 1 ? 1 : static_cast<std::int32_t>(std::min<std::size_t>(rows, threads * 4));
    WorkPool::Shared().Run(static_cast<std::size_t>(bands), [&](std::size_t band) {
        const auto b = static_cast<std::int64_t>(band);
        work(static_cast<std::int32_t>(rows * b / bands),
             static_cast<std::int32_t>(rows * (b + 1) / bands));
    });
}

struct Sizes {
    std::int32_t sourceWidth, sourceHeight, width, height;
};

// Along-row sums are scalar per pixel, whole-row sums down are vector loops:
// a tap across costs about three down. The intermediate of the order chosen
// never holds more pixels than the larger of source and result (one order
// always qualifies: the two intermediates multiply to source times result).
bool AcrossFirst(const Sizes& s, const AxisWeights& across, const AxisWeights& down) {
    const auto pixels = [](std::int32_t w, std::int32_t h) {
        return static_cast<double>(w) * static_cast<double>(h);
    };
    const double bound = std::max(pixels(s.sourceWidth, s.sourceHeight), pixels(s.width, s.height));
    const double acrossFirstPixels = pixels(s.width, s.sourceHeight);
    const double downFirstPixels = pixels(s.sourceWidth, s.height);
    if (acrossFirstPixels > bound) {
        return false;
    }
    if (downFirstPixels > bound) {
        return true;
    }
    constexpr double kAcrossTapCost = 3.0;
    const double outputPixels = pixels(s.width, s.height);
    const double acrossFirstCost =
        acrossFirstPixels * across.MaxTaps() * kAcrossTapCost + outputPixels * down.MaxTaps();
    const double downFirstCost =
        downFirstPixels * down.MaxTaps() + outputPixels * across.MaxTaps() * kAcrossTapCost;
    return acrossFirstCost <= downFirstCost;
}

// Expanded source rows a band keeps for the taps down (at most 16 MiB).
std::size_t CacheRowsFor(const SourceSamples& source, const AxisWeights& down,
                         std::size_t sampleBytes) {
    constexpr std::size_t kBudget = std::size_t{16} << 20;
    const std::size_t rowBytes = std::max<std::size_t>(source.RowLength() * sampleBytes, 1);
    return std::clamp<std::size_t>(kBudget / rowBytes, 1, static_cast<std::size_t>(down.MaxTaps()));
}

// The samples between the passes, left unset: every one is written before
// it is read, and the first pass's threads touch the pages they fill.
std::unique_ptr<std::int16_t[]> Intermediate(std::size_t samples) {
    return std::make_unique_for_overwrite<std::int16_t[]>(samples);
}

template <int Channels>
class Resampler {
  public:
    // Premultiplied (alpha) samples carry fractions; plain levels are bytes.
    using Sample = std::conditional_t<Channels % 2 == 0, std::int16_t, std::uint8_t>;

    Resampler(const SourceSamples& source, const Sizes& sizes, Image& result)
        : source_(source),
          sizes_(sizes),
          result_(result),
          across_(sizes.sourceWidth, sizes.width),
          down_(sizes.sourceHeight, sizes.height) {}

    void Run() {
        if (AcrossFirst(sizes_, across_, down_)) {
            RunAcrossThenDown();
        } else {
            RunDownThenAcross();
        }
    }

  private:
    void RunAcrossThenDown() {
        const std::size_t length = static_cast<std::size_t>(sizes_.width) * Channels;
        const auto middle = Intermediate(length * static_cast<std::size_t>(sizes_.sourceHeight));
        InBands(sizes_.sourceHeight, [&](std::int32_t begin, std::int32_t end) {
            SourceRowCache<Sample> rows(source_, 1);
            std::vector<std::int32_t> sums(length);
            for (std::int32_t y = begin; y < end; ++y) {
                SumAcross<Channels>(rows.Row(y), across_, sizes_.width, sums.data());
                StoreIntermediate<Sample>(sums.data(), length, middle.get() + length * y);
            }
        });
        InBands(sizes_.height, [&](std::int32_t begin, std::int32_t end) {
            std::vector<std::int32_t> sums(length);
            const auto rowAt = [&](std::int32_t y) { return middle.get() + length * y; };
            for (std::int32_t y = begin; y < end; ++y) {
                SumDown<std::int16_t>(down_, y, rowAt, sums.data(), length);
                Finish(sums.data(), y);
            }
        });
    }

    void RunDownThenAcross() {
        const std::size_t length = static_cast<std::size_t>(sizes_.sourceWidth) * Channels;
        const auto middle = Intermediate(length * static_cast<std::size_t>(sizes_.height));
        const std::size_t cacheRows = CacheRowsFor(source_, down_, sizeof(Sample));
        InBands(sizes_.height, [&](std::int32_t begin, std::int32_t end) {
            SourceRowCache<Sample> rows(source_, cacheRows);
            std::vector<std::int32_t> sums(length);
            const auto rowAt = [&](std::int32_t y) { return rows.Row(y); };
            for (std::int32_t y = begin; y < end; ++y) {
                SumDown<Sample>(down_, y, rowAt, sums.data(), length);
                StoreIntermediate<Sample>(sums.data(), length, middle.get() + length * y);
            }
        });
        InBands(sizes_.height, [&](std::int32_t begin, std::int32_t end) {
            std::vector<std::int32_t> sums(static_cast<std::size_t>(sizes_.width) * Channels);
            for (std::int32_t y = begin; y < end; ++y) {
                SumAcross<Channels>(middle.get() + length * y, across_, sizes_.width, sums.data());
                Finish(sums.data(), y);
            }
        });
    }

    void Finish(const std::int32_t* sums, std::int32_t row) {
        if (source_.Shape().alpha) {
            FinishTranslucentRow(sums, sizes_.width, Channels - 1, result_.GetBits(row),
                                 result_.GetAlphaRow(row));
        } else {
            FinishOpaqueRow(sums, static_cast<std::size_t>(sizes_.width) * Channels,
                            result_.GetBits(row));
        }
    }

    const SourceSamples& source_;
    Sizes sizes_;
    Image& result_;
    AxisWeights across_;
    AxisWeights down_;
};

// An empty picture of the result's size, depth and palette, with what the
// source carries beside its pixels.
bool CreateResult(const Image& image, const Layout& layout, std::int32_t width, std::int32_t height,
                  Image& result) {
    if (!result.Create(width, height, layout.grey ? 8 : 24, image.GetType())) {
        return false;
    }
    if (layout.grey) {
        std::copy(image.GetPalette(), image.GetPalette() + image.GetPaletteSize(),
                  result.GetPalette());
        result.AlphaPaletteEnable(image.AlphaPaletteIsEnabled() && !layout.paletteAlpha);
    }
    if (layout.alpha) {
        result.AlphaCreate();
    }
    result.SetDecodedInPart(image.DecodedInPart());
    return true;
}

void Resample(const SourceSamples& source, const Sizes& sizes, Image& result) {
    switch (source.Shape().channels) {
        case 1:
            return Resampler<1>(source, sizes, result).Run();
        case 2:
            return Resampler<2>(source, sizes, result).Run();
        case 3:
            return Resampler<3>(source, sizes, result).Run();
        default:
            return Resampler<4>(source, sizes, result).Run();
    }
}

}  // namespace

bool ResampleSmooth(Image& image, std::int32_t width, std::int32_t height) {
    if (!image.IsValid() || width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
        return false;
    }
    if (width == image.GetWidth() && height == image.GetHeight()) {
        return true;
    }
    try {
        const Layout layout = LayoutOf(image);
        Image result;
        if (!CreateResult(image, layout, width, height, result)) {
            return false;
        }
        const SourceSamples source(image, layout);
        Resample(source, {image.GetWidth(), image.GetHeight(), width, height}, result);
        result.Metadata() = std::move(image.Metadata());
        image = std::move(result);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace pictavor
