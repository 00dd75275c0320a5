#include "imaging/codecs/ico_codec.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/dib_reader.h"
#include "imaging/codecs/png_signature.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2;
constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
// The directory stores a side of 256 as 0, so 256 is the largest side an
// icon can name.
constexpr std::int32_t kMaxEncodedSide = 256;
constexpr std::size_t kMaxAttempts = 4;

// One image of the directory, described by its own header rather than by
// the directory, whose size and depth fields are often wrong.
struct Candidate {
    std::span<const std::uint8_t> bytes;
    bool png = false;
    std::uint64_t area = 0;
    std::uint32_t depth = 0;
};

// The DIBs icons hold, read as they always were (see kIconDibRules).
bool ReadIconDibHeader(std::span<const std::uint8_t> bytes, DibHeader& h) {
    return ParseDibHeader(bytes, UINT64_MAX, kIconDibRules, h) == ImageStatus::kOk;
}

bool DescribePng(std::span<const std::uint8_t> bytes, Candidate& c) {
    // IHDR follows the signature: length, "IHDR", width, height, depth, colour type.
    ByteCursor cursor(bytes, 16);
    const std::uint32_t width = cursor.U32BE();
    const std::uint32_t height = cursor.U32BE();
    const std::uint8_t bitDepth = cursor.U8();
    const std::uint8_t colourType = cursor.U8();
    if (!cursor.Ok()) {
        return false;
    }
    static constexpr std::uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint32_t channels = colourType < 7 ? kChannels[colourType] : 1;
    c.area = static_cast<std::uint64_t>(width) * height;
    c.depth = bitDepth * channels;
    return true;
}

// An icon's colour table takes the entries the header declares, even more
// than its depth can use: the pixels follow them.
std::uint32_t PaletteEntries(const DibHeader& h) {
    return h.bpp > 8 ? 0 : (h.coloursUsed != 0 ? h.coloursUsed : 1u << h.bpp);
}

// Bytes of the header, colour table and colour rows, and of the AND mask
// behind them; saturates instead of wrapping for absurd sizes.
struct DibExtent {
    std::uint64_t throughPixels = 0;
    std::uint64_t withMask = 0;
};

DibExtent MeasureDib(const DibHeader& h) {
    const auto rows = static_cast<std::uint64_t>(h.height);
    const std::uint64_t limit = UINT64_MAX / 4;
    const std::uint64_t stride = DibRowStride(h.width, h.bpp);
    const std::uint64_t maskStride = DibRowStride(h.width, 1);
    DibExtent e;
    e.throughPixels =
        std::min<std::uint64_t>(limit, h.headerSize + 4ull * PaletteEntries(h) +
                                           (stride > limit / rows ? limit : stride * rows));
    e.withMask = std::min<std::uint64_t>(
        limit, e.throughPixels + (maskStride > limit / rows ? limit : maskStride * rows));
    return e;
}

// The directory's size field is often wrong: written without row padding,
// which matters most for tiny cursors, or left at zero. Other readers go by
// the offset alone, so a size too small for what the entry's own header
// describes is overruled by that header. Only 32-bit entries may end without
// their mask; for them a size that holds the colour rows is kept, so the
// next entry is not read as a mask.
std::span<const std::uint8_t> EntryBytes(std::span<const std::uint8_t> rest, std::uint32_t size) {
    const bool sizeFits = size <= rest.size();
    if (StartsWithPngSignature(rest)) {
        return sizeFits && size >= sizeof kPngSignature ? rest.first(size) : rest;
    }
    DibHeader h;
    if (!ReadIconDibHeader(rest, h)) {
        return rest.first(sizeFits ? size : rest.size());
    }
    const DibExtent extent = MeasureDib(h);
    const std::uint64_t needed = h.bpp == 32 ? extent.throughPixels : extent.withMask;
    if (sizeFits && size >= needed) {
        return rest.first(size);
    }
    return rest.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(extent.withMask, rest.size())));
}

std::vector<Candidate> ListCandidates(std::span<const std::uint8_t> data) {
    std::vector<Candidate> candidates;
    ByteCursor cursor(data);
    const std::uint16_t reserved = cursor.U16LE();
    const std::uint16_t type = cursor.U16LE();
    const std::uint16_t count = cursor.U16LE();
    if (!cursor.Ok() || reserved != 0 || (type != kTypeIcon && type != kTypeCursor) || count == 0) {
        return candidates;
    }
    const std::size_t directoryEnd = kDirectoryHeaderBytes + kDirectoryEntryBytes * count;
    if (directoryEnd > data.size()) {
        return candidates;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        cursor.Skip(8);  // size, colour count, reserved, planes or hot spot, depth or hot spot
        const std::uint32_t size = cursor.U32LE();
        const std::uint32_t offset = cursor.U32LE();
        if (offset < directoryEnd || offset >= data.size()) {
            continue;
        }
        Candidate c;
        c.bytes = EntryBytes(data.subspan(offset), size);
        c.png = StartsWithPngSignature(c.bytes);
        if (c.png) {
            if (!DescribePng(c.bytes, c)) {
                continue;
            }
        } else {
            DibHeader dib;
            if (!ReadIconDibHeader(c.bytes, dib)) {
                continue;
            }
            c.area = static_cast<std::uint64_t>(dib.width) * static_cast<std::uint64_t>(dib.height);
            c.depth = dib.bpp;
        }
        candidates.push_back(c);
    }
    return candidates;
}

// Turns the AND mask (1 = transparent) into an alpha plane; no plane when
// every pixel is opaque.
void ApplyMask(const std::uint8_t* mask, std::size_t maskStride, Image& image) {
    if (mask == nullptr) {
        return;
    }
    const std::int32_t width = image.GetWidth();
    bool anyTransparent = false;
    for (std::int32_t y = 0; y < image.GetHeight() && !anyTransparent; ++y) {
        const std::uint8_t* row = mask + maskStride * y;
        for (std::int32_t x = 0; x < width; ++x) {
            if ((row[x / 8] >> (7 - x % 8)) & 1) {
                anyTransparent = true;
                break;
            }
        }
    }
    if (!anyTransparent) {
        return;
    }
    image.AlphaCreate();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = mask + maskStride * y;
        std::uint8_t* alpha = image.GetAlphaRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            alpha[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        }
    }
}

// The colour image goes through the DIB reader; the AND mask behind it is
// the icon's own.
ImageStatus DecodeDib(std::span<const std::uint8_t> bytes, Image& image) {
    DibHeader h;
    if (!ReadIconDibHeader(bytes, h)) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(static_cast<std::uint64_t>(h.width),
                          static_cast<std::uint64_t>(h.height))) {
        return ImageStatus::kTooLarge;
    }
    const DibExtent extent = MeasureDib(h);
    if (extent.throughPixels > bytes.size()) {
        return ImageStatus::kNotAnImage;
    }
    const std::size_t pixelsAt = h.headerSize + 4 * std::size_t{PaletteEntries(h)};
    const auto colourRows = bytes.subspan(pixelsAt, extent.throughPixels - pixelsAt);
    DibOptions options;
    options.rules = kIconDibRules;
    const ImageStatus status = DecodeDibImage(bytes.first(pixelsAt), colourRows, options, image);
    if (status != ImageStatus::kOk) {
        return status;
    }
    // Some 32-bit icons end without their mask; they are then opaque unless
    // their alpha channel says otherwise.
    if (!image.HasAlpha() && extent.withMask <= bytes.size()) {
        ApplyMask(bytes.data() + extent.throughPixels, DibRowStride(h.width, 1), image);
    }
    return ImageStatus::kOk;
}

ImageStatus DecodeCandidate(const Candidate& c, Image& image) {
    if (!c.png) {
        return DecodeDib(c.bytes, image);
    }
    const Codec* png = CodecForFormat(kFormatPng);
    return png != nullptr ? png->Decode(c.bytes, image) : ImageStatus::kNotAnImage;
}

}  // namespace

bool IcoCodec::Probe(std::span<const std::uint8_t> data) const {
    return !ListCandidates(data).empty();
}

// Decodes the image a user would expect to see: the largest of the
// directory, and among equally large ones the deepest. When that image is
// damaged, the next best one is taken.
ImageStatus IcoCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    std::vector<Candidate> candidates = ListCandidates(data);
    // Equal candidates are ordered by their place in the file, which also
    // brings entries that share their data together.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.area != b.area) {
            return a.area > b.area;
        }
        if (a.depth != b.depth) {
            return a.depth > b.depth;
        }
        return a.bytes.data() < b.bytes.data();
    });
    // Each entry is tried once, and only a few are tried: a hostile directory
    // of thousands of entries pointing at one damaged image must not make us
    // decode it thousands of times.
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& a, const Candidate& b) {
                                     return a.bytes.data() == b.bytes.data();
                                 }),
                     candidates.end());
    if (candidates.size() > kMaxAttempts) {
        candidates.resize(kMaxAttempts);
    }
    ImageStatus status = ImageStatus::kNotAnImage;
    for (const Candidate& c : candidates) {
        status = DecodeCandidate(c, image);
        if (status == ImageStatus::kOk && image.IsValid()) {
            return ImageStatus::kOk;
        }
        image.Destroy();
    }
    return status == ImageStatus::kOk ? ImageStatus::kNotAnImage : status;
}

// Writes a one-image icon holding a DIB: paletted images at their depth with
// their palette, 24-bit images at 24 bits or, with an alpha plane, at 32
// bits; the AND mask marks pixels whose alpha is below 128.
ImageStatus IcoCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    if (width > kMaxEncodedSide || height > kMaxEncodedSide) {
        return ImageStatus::kRefused;
    }
    const std::int32_t bpp = image.GetBpp();
    const std::int32_t bits = (bpp == 24 && image.HasAlpha()) ? 32 : bpp;
    const std::uint32_t paletteEntries = image.GetPaletteSize();
    const std::size_t stride = DibRowStride(width, static_cast<std::uint32_t>(bits));
    const std::size_t maskStride = DibRowStride(width, 1);
    const std::size_t dibBytes = dib::kInfoHeaderSize + 4 * paletteEntries +
                                 (stride + maskStride) * static_cast<std::size_t>(height);

    ByteWriter writer(out);
    writer.U16LE(0);
    writer.U16LE(kTypeIcon);
    writer.U16LE(1);
    writer.U8(static_cast<std::uint32_t>(width) & 0xFF);  // 256 is written as 0
    writer.U8(static_cast<std::uint32_t>(height) & 0xFF);
    writer.U8(bpp < 8 ? paletteEntries : 0);
    writer.U8(0);
    writer.U16LE(1);  // planes
    writer.U16LE(static_cast<std::uint32_t>(bits));
    writer.U32LE(static_cast<std::uint32_t>(dibBytes));
    writer.U32LE(kDirectoryHeaderBytes + kDirectoryEntryBytes);

    writer.U32LE(dib::kInfoHeaderSize);
    writer.U32LE(static_cast<std::uint32_t>(width));
    writer.U32LE(static_cast<std::uint32_t>(2 * height));
    writer.U16LE(1);
    writer.U16LE(static_cast<std::uint32_t>(bits));
    writer.U32LE(0);  // uncompressed
    writer.U32LE(static_cast<std::uint32_t>((stride + maskStride) * height));
    writer.Zeros(16);  // resolution, colours used and important: all
    const PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        writer.U8(palette[i].blue);
        writer.U8(palette[i].green);
        writer.U8(palette[i].red);
        writer.U8(0);
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t start = out.size();
        const std::uint8_t* row = image.GetBits(y);
        if (bits == 32) {
            const std::uint8_t* alpha = image.GetAlphaRow(y);
            for (std::int32_t x = 0; x < width; ++x) {
                writer.Bytes(row + 3 * x, 3);
                writer.U8(alpha[x]);
            }
        } else {
            writer.Bytes(row, std::min(stride, image.GetStride()));
        }
        writer.Zeros(stride - (out.size() - start));
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> maskRow(maskStride, 0);
        const std::uint8_t* alpha = image.GetAlphaRow(y);
        for (std::int32_t x = 0; alpha != nullptr && x < width; ++x) {
            if (alpha[x] < 128) {
                maskRow[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        writer.Bytes(maskRow.data(), maskRow.size());
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeIcoCodec() {
    return std::make_unique<IcoCodec>();
}

}  // namespace pictavor

namespace pictavor {

// Icons and cursors.
constinit const FormatDescriptor kIcoFormat{
    .format = kFormatIco,
    .row = 5,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "ICO CUR files"),
    .extension = u".ico",
    .patterns = u"*.ico;*.cur",
    .commandLineName = "ico",
    .fuzzName = "ico",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeIcoCodec,
};

}  // namespace pictavor
