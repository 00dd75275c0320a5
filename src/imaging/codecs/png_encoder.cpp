#include "imaging/codecs/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/png_filter.h"
#include "imaging/codecs/zlib_stripes.h"
#include "imaging/work_pool.h"

namespace pictavor {

namespace {

constexpr std::size_t kChunkFrameBytes = 12;  // length, type, CRC
constexpr std::size_t kMaxChunkData = 0x7FFFFFFF;
// The zlib header or trailer and the flush marker that a stripe may add.
constexpr std::size_t kStripeOverheadBytes = 16;
// The filters a stripe of 8-bit samples may take. Each is tried, with each
// coding, on pieces of a few rows spread over the stripe, about this many
// bytes in all, and the smallest result is taken. Paeth alone never beat the
// adaptive choice on photographs, nor Sub any other: neither is tried.
constexpr PngFilterChoice kFilterCandidates[] = {PngFilterChoice::kAdaptive, PngFilterChoice::kUp,
                                                 PngFilterChoice::kAverage};
constexpr std::size_t kSampleBytes = 32768;
// Rows a piece of the sample: two, so that the search sees the row above.
constexpr std::size_t kPieceRows = 2;

enum ColourType : std::uint8_t {
    kGrey = 0,
    kRgb = 2,
    kPalette = 3,
    kGreyAlpha = 4,
    kRgba = 6,
};

// How the rows of an image are written.
struct Form {
    ColourType colourType = kPalette;
    std::uint8_t bitDepth = 8;
    std::size_t pixelBytes = 1;  // bytes a pixel in a file row; 1 for packed pixels
    std::size_t rowBytes = 0;
};

Form ChooseForm(const Image& image) {
    Form form;
    const bool alphaPlane = image.HasAlpha();
    if (image.GetBpp() == 24) {
        form.colourType = alphaPlane ? kRgba : kRgb;
    } else if (image.GetBpp() == 8 && image.IsGrayRamp()) {
        form.colourType = alphaPlane ? kGreyAlpha : kGrey;
    } else if (alphaPlane) {
        form.colourType = kRgba;
    } else {
        form.bitDepth = static_cast<std::uint8_t>(image.GetBpp());
    }
    // Bytes a pixel by colour type (1 and 5 are no types); packed palette
    // pixels count as one byte, the distance the filters look left.
    constexpr std::size_t kPixelBytes[] = {1, 0, 3, 1, 2, 0, 4};
    form.pixelBytes = kPixelBytes[form.colourType];
    const std::size_t width = static_cast<std::size_t>(image.GetWidth());
    form.rowBytes =
        form.colourType == kPalette ? (width * form.bitDepth + 7) / 8 : width * form.pixelBytes;
    return form;
}

// Top-down row y in the file's layout.
void BuildRow(const Image& image, const Form& form, std::int32_t y, std::uint8_t* row) {
    const std::int32_t storageRow = image.GetHeight() - 1 - y;
    const std::uint8_t* bits = image.GetBits(storageRow);
    const std::uint8_t* alpha = image.GetAlphaRow(storageRow);
    const std::int32_t width = image.GetWidth();
    switch (form.colourType) {
        case kGrey:
        case kPalette:
            std::memcpy(row, bits, form.rowBytes);
            break;
        case kRgb:
            for (std::int32_t x = 0; x < width; ++x) {
                row[3 * x] = bits[3 * x + 2];
                row[3 * x + 1] = bits[3 * x + 1];
                row[3 * x + 2] = bits[3 * x];
            }
            break;
        case kGreyAlpha:
            for (std::int32_t x = 0; x < width; ++x) {
                row[2 * x] = bits[x];
                row[2 * x + 1] = alpha[x];
            }
            break;
        case kRgba:
            for (std::int32_t x = 0; x < width; ++x) {
                const PaletteEntry colour =
                    image.GetBpp() == 24
                        ? PaletteEntry{bits[3 * x], bits[3 * x + 1], bits[3 * x + 2], 0}
                        : image.GetPalette()[image.GetPixelIndex(x, y)];
                row[4 * x] = colour.red;
                row[4 * x + 1] = colour.green;
                row[4 * x + 2] = colour.blue;
                row[4 * x + 3] = alpha[x];
            }
            break;
    }
}

// How the rows of one stripe are filtered and deflated.
struct StripeChoice {
    PngFilterChoice filter = PngFilterChoice::kNone;
    std::optional<StripeCoding> coding;  // left to the deflater when empty
};

// The filtered rows of the image in stripes of whole rows; each stripe is
// preceded by as many earlier rows as cover the deflate window, filtered as
// they are in the stream. Every stripe's filter and coding are chosen first
// (on the work pool), as the rows before a stripe are filtered as their own
// stripe chose.
class FilteredStripes {
  public:
    FilteredStripes(const Image& image, const Form& form, std::size_t stripeBytes)
        : image_(image),
          form_(form),
          lineBytes_(form.rowBytes + 1),
          height_(static_cast<std::size_t>(image.GetHeight())),
          rowsPerStripe_(std::max<std::size_t>(1, stripeBytes / lineBytes_)),
          leadRows_((kDeflateWindowBytes + lineBytes_ - 1) / lineBytes_),
          choices_(Count()) {
        WorkPool::Shared().Run(Count(),
                               [this](std::size_t index) { choices_[index] = Choose(index); });
    }

    std::size_t Height() const { return height_; }
    std::size_t Count() const { return (height_ + rowsPerStripe_ - 1) / rowsPerStripe_; }

    StripePlan Produce(std::size_t index, std::vector<std::uint8_t>& bytes) const {
        const std::size_t first = index * rowsPerStripe_;
        const std::size_t end = std::min(height_, first + rowsPerStripe_);
        const std::size_t from = first - std::min(first, leadRows_);
        bytes.resize((end - from) * lineBytes_);
        FilterRows(from, end, std::nullopt, bytes.data());
        return {(first - from) * lineBytes_, choices_[index].coding};
    }

  private:
    // Filters rows [from, end) into `out`, a line (filter type and row) each,
    // with `choice`, or else as their stripes chose.
    void FilterRows(std::size_t from, std::size_t end, std::optional<PngFilterChoice> choice,
                    std::uint8_t* out) const {
        std::vector<std::uint8_t> above(form_.rowBytes, 0);
        std::vector<std::uint8_t> row(form_.rowBytes);
        if (from > 0) {
            BuildRow(image_, form_, static_cast<std::int32_t>(from - 1), above.data());
        }
        for (std::size_t y = from; y < end;) {
            const std::size_t stripeEnd = std::min(end, (y / rowsPerStripe_ + 1) * rowsPerStripe_);
            PngRowFilter filter(form_.rowBytes, form_.pixelBytes,
                                choice ? *choice : choices_[y / rowsPerStripe_].filter);
            for (; y < stripeEnd; ++y) {
                BuildRow(image_, form_, static_cast<std::int32_t>(y), row.data());
                filter.Filter(row.data(), above.data(), out + (y - from) * lineBytes_);
                std::swap(row, above);
            }
        }
    }

    // Palette rows are not filtered and leave the coding to the deflater;
    // other stripes take the filter and coding whose sample deflates
    // smallest (the earlier candidate on a tie).
    StripeChoice Choose(std::size_t index) const {
        if (form_.colourType == kPalette) {
            return {};
        }
        const std::size_t first = index * rowsPerStripe_;
        const std::size_t end = std::min(height_, first + rowsPerStripe_);
        // Pieces spread evenly over the stripe, so that the sample sees all
        // of it.
        const std::size_t stripeRows = end - first;
        const std::size_t pieces =
            std::min((stripeRows + kPieceRows - 1) / kPieceRows,
                     std::max<std::size_t>(1, kSampleBytes / (kPieceRows * lineBytes_)));
        std::vector<std::uint8_t> sample(pieces * kPieceRows * lineBytes_);
        StripeChoice best;
        std::size_t bestBytes = SIZE_MAX;
        for (const PngFilterChoice candidate : kFilterCandidates) {
            std::size_t sampleEnd = 0;
            for (std::size_t k = 0; k < pieces; ++k) {
                const std::size_t y = first + (stripeRows - 1) * k / pieces;
                const std::size_t pieceEnd = std::min(end, y + kPieceRows);
                FilterRows(y, pieceEnd, candidate, sample.data() + sampleEnd);
                sampleEnd += (pieceEnd - y) * lineBytes_;
            }
            const StripeTrial trial = TryStripeCodings({sample.data(), sampleEnd});
            if (trial.bytes < bestBytes) {
                bestBytes = trial.bytes;
                best = {candidate, trial.coding};
            }
        }
        return best;
    }

    const Image& image_;
    const Form form_;
    const std::size_t lineBytes_;
    const std::size_t height_;
    const std::size_t rowsPerStripe_;
    const std::size_t leadRows_;
    std::vector<StripeChoice> choices_;
};

class ChunkWriter {
  public:
    explicit ChunkWriter(std::vector<std::uint8_t>& out) : out_(out), bytes_(out) {}

    // `type` is the chunk's four letters.
    void Chunk(const char* type, std::span<const std::uint8_t> data) {
        bytes_.U32BE(static_cast<std::uint32_t>(data.size()));
        const std::size_t typeAt = out_.size();
        bytes_.Text({type, 4});
        bytes_.Bytes(data.data(), data.size());
        const uLong crc = crc32(0, out_.data() + typeAt, static_cast<uInt>(4 + data.size()));
        bytes_.U32BE(static_cast<std::uint32_t>(crc));
    }

  private:
    std::vector<std::uint8_t>& out_;
    ByteWriter bytes_;
};

std::vector<std::uint8_t> HeaderData(const Image& image, const Form& form) {
    std::vector<std::uint8_t> data;
    ByteWriter fields(data);
    fields.U32BE(static_cast<std::uint32_t>(image.GetWidth()));
    fields.U32BE(static_cast<std::uint32_t>(image.GetHeight()));
    // Bit depth, colour type; deflate, adaptive filtering, no interlace.
    data.insert(data.end(), {form.bitDepth, form.colourType, 0, 0, 0});
    return data;
}

// PLTE holds every entry of the palette; tRNS only when palette alpha is in
// use, cut after the last entry that is not opaque (empty otherwise).
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> PaletteData(const Image& image) {
    std::vector<std::uint8_t> colours;
    std::vector<std::uint8_t> alpha;
    const PaletteEntry* palette = image.GetPalette();
    std::size_t alphaCount = 0;
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        colours.insert(colours.end(), {palette[i].red, palette[i].green, palette[i].blue});
        alpha.push_back(palette[i].alpha);
        if (palette[i].alpha != 255) {
            alphaCount = i + 1;
        }
    }
    const bool transparency = image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
    alpha.resize(transparency ? alphaCount : 0);
    return {std::move(colours), std::move(alpha)};
}

// Appends `bytes` as one zlib stream.
bool AppendDeflated(std::vector<std::uint8_t>& data, std::span<const std::uint8_t> bytes) {
    uLongf packed = compressBound(static_cast<uLong>(bytes.size()));
    const std::size_t start = data.size();
    data.resize(start + packed);
    if (compress2(data.data() + start, &packed, bytes.data(), static_cast<uLong>(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    data.resize(start + packed);
    return true;
}

// The chunks that carry the image's metadata, in the order they are written
// (iCCP must come before PLTE): the colour profile when it suits the written
// colours, EXIF, and XMP as the usual iTXt text, compressed.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> MetadataChunks(const Image& image,
                                                                              const Form& form) {
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> chunks;
    const ImageMetadata& metadata = image.Metadata();
    const bool grey = form.colourType == kGrey || form.colourType == kGreyAlpha;
    if (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, grey)) {
        std::vector<std::uint8_t> data = {
            'I', 'C', 'C', ' ', 'P', 'r', 'o',
            'f', 'i', 'l', 'e', 0,   0};  // name, end of name, deflate
        if (AppendDeflated(data, metadata.icc)) {
            chunks.emplace_back("iCCP", std::move(data));
        }
    }
    if (!metadata.exif.empty()) {
        chunks.emplace_back("eXIf", metadata.exif);
    }
    if (!metadata.xmp.empty()) {
        // Keyword, compressed (flag 1, deflate), no language tag, no
        // translated keyword: XMP is verbose XML that shrinks several times.
        std::vector<std::uint8_t> data(std::begin(kXmpKeyword), std::end(kXmpKeyword));
        data.insert(data.end(), {1, 0, 0, 0});
        if (AppendDeflated(data, metadata.xmp)) {
            chunks.emplace_back("iTXt", std::move(data));
        }
    }
    return chunks;
}

}  // namespace

ImageStatus EncodePng(const Image& image, std::vector<std::uint8_t>& out,
                      const PngEncoderOptions& options) {
    out.clear();
    if (!image.IsValid()) {
        return ImageStatus::kCannotWrite;
    }
    try {
        const Form form = ChooseForm(image);
        const FilteredStripes stripes(image, form, options.stripeBytes);
        const std::vector<std::uint8_t> header = HeaderData(image, form);
        std::vector<std::uint8_t> colours;
        std::vector<std::uint8_t> alpha;
        if (form.colourType == kPalette) {
            std::tie(colours, alpha) = PaletteData(image);
        }
        // Room for the largest stream deflate can make, reserved once: the
        // pages that the file does not fill are never touched, so they cost
        // address space only, and the file is never copied to grow.
        const std::size_t filteredBytes = (form.rowBytes + 1) * stripes.Height();
        out.reserve(sizeof kPngSignature + 4 * kChunkFrameBytes + header.size() + colours.size() +
                    alpha.size() + stripes.Count() * (kChunkFrameBytes + kStripeOverheadBytes) +
                    compressBound(filteredBytes) +
                    filteredBytes / kMaxChunkData * kChunkFrameBytes);
        out.insert(out.end(), std::begin(kPngSignature), std::end(kPngSignature));
        ChunkWriter writer(out);
        writer.Chunk("IHDR", header);
        for (const auto& [type, data] : MetadataChunks(image, form)) {
            writer.Chunk(type, data);
        }
        if (!colours.empty()) {
            writer.Chunk("PLTE", colours);
        }
        if (!alpha.empty()) {
            writer.Chunk("tRNS", alpha);
        }
        const bool compressed = DeflateInStripes(
            stripes.Count(),
            [&stripes](std::size_t index, std::vector<std::uint8_t>& bytes) {
                return stripes.Produce(index, bytes);
            },
            [&writer](std::span<const std::uint8_t> piece) {
                for (std::size_t done = 0; done < piece.size(); done += kMaxChunkData) {
                    writer.Chunk("IDAT",
                                 piece.subspan(done, std::min(kMaxChunkData, piece.size() - done)));
                }
            });
        if (!compressed) {
            out.clear();
            return ImageStatus::kCannotWrite;
        }
        writer.Chunk("IEND", {});
        return ImageStatus::kOk;
    } catch (const std::bad_alloc&) {
        out.clear();
        return ImageStatus::kCannotWrite;
    }
}

}  // namespace pictavor
