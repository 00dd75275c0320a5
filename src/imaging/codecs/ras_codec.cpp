#include "imaging/codecs/ras_codec.h"

#include <algorithm>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"

namespace pictavor {

namespace {

constexpr std::uint32_t kMagic = 0x59A66A95;
constexpr std::uint32_t kTypeOld = 0;
constexpr std::uint32_t kTypeStandard = 1;
constexpr std::uint32_t kTypeByteEncoded = 2;
constexpr std::uint32_t kTypeRgb = 3;
constexpr std::uint32_t kMapNone = 0;
constexpr std::uint32_t kMapEqualRgb = 1;
constexpr std::uint32_t kMapRaw = 2;
constexpr std::uint8_t kRunEscape = 0x80;
constexpr std::size_t kHeaderBytes = 32;

struct RasHeader {
    std::uint32_t magic = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::uint32_t mapType = 0;
    std::uint32_t mapLength = 0;
    // Rows are padded to 16 bits.
    std::uint64_t rowBytes() const {
        return (static_cast<std::uint64_t>(width) * depth + 15) / 16 * 2;
    }
};

bool ReadHeader(std::span<const std::uint8_t> data, RasHeader& h) {
    ByteCursor cursor(data);
    h.magic = cursor.U32BE();
    h.width = cursor.U32BE();
    h.height = cursor.U32BE();
    h.depth = cursor.U32BE();
    h.length = cursor.U32BE();
    h.type = cursor.U32BE();
    h.mapType = cursor.U32BE();
    h.mapLength = cursor.U32BE();
    return cursor.Ok() && h.magic == kMagic;
}

bool IsSupported(const RasHeader& h) {
    const bool depthOk = h.depth == 1 || h.depth == 8 || h.depth == 24 || h.depth == 32;
    const bool typeOk = h.type == kTypeOld || h.type == kTypeStandard ||
                        h.type == kTypeByteEncoded || h.type == kTypeRgb;
    const bool mapOk = h.mapType == kMapNone || h.mapType == kMapRaw ||
                       (h.mapType == kMapEqualRgb && h.mapLength % 3 == 0);
    return depthOk && typeOk && mapOk && h.width > 0 && h.height > 0;
}

// Yields the raster row by row, expanding the byte-encoded form: 0x80 0x00
// is a literal 0x80, 0x80 n v is n + 1 copies of v. A run may cross rows.
class RowSource {
  public:
    RowSource(ByteCursor cursor, bool encoded) : cursor_(cursor), encoded_(encoded) {}

    bool Fill(std::uint8_t* row, std::size_t count) {
        if (!encoded_) {
            const std::uint8_t* bytes = cursor_.Bytes(count);
            if (bytes == nullptr) {
                return false;
            }
            std::copy(bytes, bytes + count, row);
            return true;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (runLeft_ == 0) {
                const std::uint8_t c = cursor_.U8();
                if (c != kRunEscape) {
                    runValue_ = c;
                    runLeft_ = 1;
                } else {
                    const std::uint8_t n = cursor_.U8();
                    runValue_ = n == 0 ? kRunEscape : cursor_.U8();
                    runLeft_ = n == 0 ? 1 : n + 1u;
                }
                if (!cursor_.Ok()) {
                    return false;
                }
            }
            row[i] = runValue_;
            --runLeft_;
        }
        return true;
    }

  private:
    ByteCursor cursor_;
    bool encoded_;
    std::uint8_t runValue_ = 0;
    std::uint32_t runLeft_ = 0;
};

void ApplyColourMap(const std::uint8_t* map, std::uint32_t mapLength, Image& image) {
    const std::uint32_t entries = std::min(mapLength / 3, image.GetPaletteSize());
    const std::uint32_t stride = mapLength / 3;
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < entries; ++i) {
        palette[i] = {map[2 * stride + i], map[stride + i], map[i], 0};
    }
}

// `alpha` receives the extra byte of 32-bit pixels, which other programs
// use for transparency; it is null for other depths.
void ConvertRow(const RasHeader& h, const std::uint8_t* source, std::uint8_t* row,
                std::uint8_t* alpha) {
    switch (h.depth) {
        case 1:
            std::copy(source, source + (h.width + 7) / 8, row);
            break;
        case 8:
            std::copy(source, source + h.width, row);
            break;
        default: {
            const bool rgb = h.type == kTypeRgb;
            const std::size_t step = h.depth / 8;
            // 32-bit pixels carry their extra byte first, before the colour.
            const std::size_t skip = h.depth == 32 ? 1 : 0;
            for (std::size_t x = 0; x < h.width; ++x) {
                const std::uint8_t* p = source + x * step + skip;
                row[3 * x] = rgb ? p[2] : p[0];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = rgb ? p[0] : p[2];
                if (alpha != nullptr) {
                    alpha[x] = p[-1];
                }
            }
        }
    }
}

// An extra byte that is the same in every pixel (zero, as most writers
// leave it, or any other constant) is padding, not transparency.
void DropUniformAlpha(Image& image) {
    if (!image.HasAlpha()) {
        return;
    }
    const std::uint8_t first = image.GetAlphaRow(0)[0];
    for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
        const std::uint8_t* alpha = image.GetAlphaRow(row);
        if (std::any_of(alpha, alpha + image.GetWidth(),
                        [first](std::uint8_t a) { return a != first; })) {
            return;
        }
    }
    image.AlphaDelete();
}

void WriteColourMap(const Image& image, ByteWriter& writer) {
    const PaletteEntry* palette = image.GetPalette();
    const std::uint32_t n = image.GetPaletteSize();
    for (std::uint32_t i = 0; i < n; ++i)
        writer.U8(palette[i].red);
    for (std::uint32_t i = 0; i < n; ++i)
        writer.U8(palette[i].green);
    for (std::uint32_t i = 0; i < n; ++i)
        writer.U8(palette[i].blue);
}

}  // namespace

bool RasCodec::Probe(std::span<const std::uint8_t> data) const {
    RasHeader h;
    return ReadHeader(data, h) && IsSupported(h);
}

ImageStatus RasCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    RasHeader h;
    if (!ReadHeader(data, h) || !IsSupported(h)) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    ByteCursor cursor(data, kHeaderBytes);
    const std::uint8_t* map = cursor.Bytes(h.mapLength);
    if (map == nullptr) {
        return ImageStatus::kNotAnImage;
    }
    const bool encoded = h.type == kTypeByteEncoded;
    const std::uint64_t rowBytes = h.rowBytes();
    // Three encoded bytes give at most 256 raster bytes, so a short file is
    // refused before the image is allocated.
    const std::uint64_t raster = rowBytes * h.height;
    const std::uint64_t minimum = encoded ? (raster + 255) / 256 * 3 : raster;
    if (minimum > cursor.Remaining()) {
        return ImageStatus::kNotAnImage;
    }
    const int bpp = h.depth == 1 ? 1 : (h.depth == 8 ? 8 : 24);
    if (!image.Create(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                      bpp)) {
        return ImageStatus::kTooLarge;
    }
    const bool hasMap = h.mapType == kMapEqualRgb && h.mapLength >= 6;
    if (bpp == 1 && !hasMap) {
        // Without a map a set bit is black.
        image.GetPalette()[0] = {255, 255, 255, 0};
    } else if (bpp == 8 && !hasMap) {
        image.SetGrayPalette();
    }
    if (hasMap && bpp != 24) {
        ApplyColourMap(map, h.mapLength, image);
    }
    if (h.depth == 32) {
        image.AlphaCreate();
    }
    RowSource source(cursor, encoded);
    std::vector<std::uint8_t> raw(rowBytes);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        if (!source.Fill(raw.data(), raw.size())) {
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        const std::int32_t row = StorageRow(image, y);
        ConvertRow(h, raw.data(), image.GetBits(row), image.GetAlphaRow(row));
    }
    DropUniformAlpha(image);
    return ImageStatus::kOk;
}

namespace {

// Black and white, whichever index holds which.
bool IsBlackAndWhite(const Image& image) {
    const PaletteEntry* p = image.GetPalette();
    auto is = [](const PaletteEntry& c, std::uint8_t v) {
        return c.red == v && c.green == v && c.blue == v;
    };
    return (is(p[0], 0) && is(p[1], 255)) || (is(p[0], 255) && is(p[1], 0));
}

}  // namespace

// Writes plain (not byte-encoded) rasters: black-and-white 1-bit images
// without a map (a set bit is black), which every reader takes; other 1-bit
// and 8-bit images with their palette as a colour map; 24 bits in BGR order.
// 4-bit images are written as 8 bits with a 16-entry map, since the format
// has no 4-bit depth.
ImageStatus RasCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    const std::int32_t bpp = image.GetBpp();
    const std::uint32_t depth = bpp == 4 ? 8 : static_cast<std::uint32_t>(bpp);
    const bool plainBits = bpp == 1 && IsBlackAndWhite(image);
    const bool withMap = bpp != 24 && !plainBits;
    RasHeader h;
    h.width = static_cast<std::uint32_t>(image.GetWidth());
    h.height = static_cast<std::uint32_t>(image.GetHeight());
    h.depth = depth;
    const std::uint64_t rowBytes = h.rowBytes();
    ByteWriter writer(out);
    writer.U32BE(kMagic);
    writer.U32BE(h.width);
    writer.U32BE(h.height);
    writer.U32BE(depth);
    writer.U32BE(static_cast<std::uint32_t>(rowBytes * h.height));
    writer.U32BE(kTypeStandard);
    writer.U32BE(withMap ? kMapEqualRgb : kMapNone);
    writer.U32BE(withMap ? 3 * image.GetPaletteSize() : 0);
    if (withMap) {
        WriteColourMap(image, writer);
    }
    // A set bit must be black: flip the bits when index 1 is white.
    const std::uint8_t flip = plainBits && image.GetPalette()[1].red == 255 ? 0xFF : 0x00;
    out.reserve(out.size() + rowBytes * h.height);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::size_t start = out.size();
        const std::uint8_t* row = image.GetBits(StorageRow(image, y));
        if (bpp == 1) {
            for (std::uint32_t i = 0; i < (h.width + 7) / 8; ++i) {
                writer.U8(row[i] ^ flip);
            }
        } else if (bpp == 8) {
            writer.Bytes(row, h.width);
        } else if (bpp == 4) {
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                writer.U8(image.GetPixelIndex(x, y));
            }
        } else {
            writer.Bytes(row, 3 * static_cast<std::size_t>(h.width));
        }
        writer.Zeros(rowBytes - (out.size() - start));
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeRasCodec() {
    return std::make_unique<RasCodec>();
}

}  // namespace pictavor

namespace pictavor {

// Sun raster: read, and written by the codec, but not offered as an output.
constinit const FormatDescriptor kRasFormat{
    .format = kFormatRas,
    .row = 0,
    .rowText = u"",
    .extension = u".ras",
    .patterns = u"*.ras",
    .commandLineName = "",
    .fuzzName = "ras",
    .hasEncoder = true,
    .options = 0,
    .makeCodec = MakeRasCodec,
};

}  // namespace pictavor
