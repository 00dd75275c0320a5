#include "conversion/look_target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "conversion/output_options.h"
#include "imaging/image_format.h"
#include "imaging/luma_ssim.h"
#include "imaging/work_pool.h"

namespace pictavor {

namespace {

// Tiles of 64 pixels on 64-pixel boundaries keep the codecs' blocks (up to
// AVIF's and HEVC's 64 x 64) where they are on the whole picture. Spots
// matter more than pixels: 24 such tiles (6 x 4, 1 % of a 10-megapixel
// photo) predict the whole picture's SSIM better than 8 tiles of 128.
constexpr std::int32_t kTile = 64;
constexpr std::int32_t kTilesAcross = 6;
constexpr std::int32_t kTilesDown = 4;
// The search's first step away from the default, and its trials once the
// target lies between two qualities.
constexpr std::int32_t kFirstStep = 4;
constexpr std::int32_t kMaxRefinements = 2;
constexpr std::int32_t kSmallestSide = 16;
constexpr std::int32_t kGridShift = 4;

struct QualityRange {
    std::uint32_t format;
    std::int32_t low;   // below this no photograph keeps a JPEG 90's look
    std::int32_t high;  // the encoder's best lossy setting worth trying
};

// The tops are where the bytes grow much faster than the SSIM: WebP 98,
// the AVIF quantizer 4, JPEG XL distance 0.37.
constexpr std::array<QualityRange, 4> kRanges{{
    {kFormatWebp, 50, 98},
    {kFormatAvif, 40, 94},
    {kFormatHeif, 20, 85},
    {kFormatJxl, 30, 97},
}};

const QualityRange* RangeOf(std::uint32_t format) {
    for (const QualityRange& range : kRanges) {
        if (range.format == format) {
            return &range;
        }
    }
    return nullptr;
}

void CopyTile(const Image& image, std::int32_t left, std::int32_t top, std::int32_t width,
              std::int32_t height, Image& sample, std::int32_t toLeft, std::int32_t toTop) {
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* to = sample.GetBits(sample.GetHeight() - 1 - (toTop + y)) + 3 * toLeft;
        if (image.GetBpp() == 24) {
            const std::uint8_t* from = image.GetBits(image.GetHeight() - 1 - (top + y)) + 3 * left;
            std::memcpy(to, from, static_cast<std::size_t>(width) * 3);
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, to += 3) {
            const PaletteEntry c = image.GetPixelColor(left + x, top + y);
            to[0] = c.blue, to[1] = c.green, to[2] = c.red;
        }
    }
}

// The start of tile `index` of `count`, each `tile` pixels, along a side of
// `length` pixels, spread evenly and rounded down to a multiple of the tile.
std::int32_t TileStart(std::int32_t index, std::int32_t count, std::int32_t length,
                       std::int32_t tile) {
    const std::int64_t span = length - tile;
    const std::int64_t start = count > 1 ? span * (2 * index + 1) / (2 * count) : span / 2;
    return static_cast<std::int32_t>(start / tile * tile);
}

double SsimAfter(const Image& sample, std::uint32_t format, std::int32_t quality) {
    // The same bytes whatever the cores, so the same choice.
    const OneThreadHere sameOnAnyMachine;
    std::vector<std::uint8_t> encoded;
    Image decoded;
    if (!sample.Encode(format, encoded, EncodeOptions{quality}) ||
        !decoded.Decode(encoded.data(), encoded.size(), format)) {
        return -1.0;
    }
    return LumaSsim(sample, decoded);
}

// The sample without its first rows and columns, so that no 8 x 8 block of
// a JPEG written of it falls where the source's did. A JPEG source written
// again as JPEG on its own grid loses almost nothing, a look no other
// format reaches at any sensible size; a JPEG off that grid looks as a JPEG
// of any other source does.
Image OffTheGrid(const Image& sample) {
    Image shifted;
    const std::int32_t width = sample.GetWidth() - kGridShift;
    const std::int32_t height = sample.GetHeight() - kGridShift;
    if (width > 0 && height > 0 && shifted.Create(width, height, 24)) {
        CopyTile(sample, kGridShift, kGridShift, width, height, shifted, 0, 0);
    }
    return shifted;
}

// The lowest quality in the range whose SSIM on the sample reaches `target`
// (the range's best when none does), by regula falsi: SSIM grows with the
// quality about linearly over a few steps, so starting at the format's own
// default and one step away, most pictures take four trial encodes.
std::int32_t LowestReaching(const Image& sample, std::uint32_t format, const QualityRange& range,
                            double target) {
    struct Trial {
        std::int32_t quality;
        double ssim;
    };
    const auto trial = [&](std::int32_t quality) {
        return Trial{quality, SsimAfter(sample, format, quality)};
    };
    Trial first = trial(std::clamp(DefaultQualityOf(format), range.low, range.high));
    if (first.ssim < 0) {
        return 0;
    }
    // Widen from the default until the target lies between two trials.
    Trial pass = first, fail = first;
    const bool passes = first.ssim >= target;
    for (std::int32_t step = kFirstStep;; step *= 2) {
        Trial& moved = passes ? fail : pass;
        const std::int32_t edge = passes ? range.low : range.high;
        if (moved.quality == edge) {
            return passes ? edge : range.high;
        }
        moved = trial(passes ? std::max(edge, moved.quality - step)
                             : std::min(edge, moved.quality + step));
        if ((moved.ssim >= target) != passes) {
            break;
        }
        (passes ? pass : fail) = moved;
    }
    if (pass.ssim < 0 || fail.ssim < 0) {
        return 0;
    }
    for (std::int32_t trials = 0; pass.quality - fail.quality > 1 && trials < kMaxRefinements;
         ++trials) {
        const double share = (target - fail.ssim) / std::max(pass.ssim - fail.ssim, 1e-9);
        const std::int32_t guess =
            fail.quality +
            static_cast<std::int32_t>(std::ceil(share * (pass.quality - fail.quality)));
        const Trial next = trial(std::clamp(guess, fail.quality + 1, pass.quality - 1));
        if (next.ssim < 0) {
            return 0;
        }
        (next.ssim >= target ? pass : fail) = next;
    }
    return pass.quality;
}

}  // namespace

bool ChoosesQualityByLook(std::uint32_t format) {
    return RangeOf(format) != nullptr;
}

Image LookSample(const Image& image) {
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    Image sample;
    if (2LL * width * height <= 3LL * kTile * kTile * kTilesAcross * kTilesDown) {
        if (sample.Create(width, height, 24)) {
            CopyTile(image, 0, 0, width, height, sample, 0, 0);
        }
        return sample;
    }
    // A long narrow picture gives tiles as wide (or tall) as itself, which
    // may overlap.
    const std::int32_t tileWidth = std::min(kTile, width);
    const std::int32_t tileHeight = std::min(kTile, height);
    if (!sample.Create(tileWidth * kTilesAcross, tileHeight * kTilesDown, 24)) {
        return sample;
    }
    for (std::int32_t row = 0; row < kTilesDown; ++row) {
        for (std::int32_t column = 0; column < kTilesAcross; ++column) {
            CopyTile(image, TileStart(column, kTilesAcross, width, tileWidth),
                     TileStart(row, kTilesDown, height, tileHeight), tileWidth, tileHeight, sample,
                     column * tileWidth, row * tileHeight);
        }
    }
    return sample;
}

std::int32_t QualityForLook(const Image& image, std::uint32_t format, std::int32_t jpegQuality) {
    const QualityRange* range = RangeOf(format);
    if (range == nullptr || !image.IsValid()) {
        return 0;
    }
    const Image sample = LookSample(image);
    // A picture of a few pixels has no texture to judge.
    if (sample.GetWidth() < kSmallestSide || sample.GetHeight() < kSmallestSide) {
        return 0;
    }
    const double target = LookTarget(sample, jpegQuality);
    return target > 0 ? LowestReaching(sample, format, *range, target) : 0;
}

double LookTarget(const Image& sample, std::int32_t jpegQuality) {
    const double jpegSsim = SsimAfter(OffTheGrid(sample), kFormatJpg, jpegQuality);
    return jpegSsim > 0 ? jpegSsim - kLookMargin : 0.0;
}

EncodeOptions EncodingForPicture(const OutputOptions& output, std::uint32_t format,
                                 const Image& image) {
    EncodeOptions options = output.EncodingFor(format);
    if (options.quality == 0 && ChoosesQualityByLook(format)) {
        const std::int32_t jpegQuality = output.EncodingFor(kFormatJpg).quality;
        options.quality = QualityForLook(
            image, format, jpegQuality > 0 ? jpegQuality : DefaultQualityOf(kFormatJpg));
    }
    return options;
}

}  // namespace pictavor
