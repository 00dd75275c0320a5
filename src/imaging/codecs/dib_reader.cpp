#include "imaging/codecs/dib_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/sample_widening.h"

namespace pictavor {

using namespace dib;

namespace {

// Headers from the Windows family (40, 52, 56, 108, 124 bytes) share their
// first 40 bytes; OS/2 2.x headers (16 to 64 bytes) share the same layout but
// give compression codes 3 and 4 other meanings, which we do not decode.
bool IsWindowsHeader(std::uint32_t size) {
    return size == kInfoHeaderSize || size == 52 || size == 56 || size == kV4HeaderSize ||
           size == kV5HeaderSize;
}

bool HeaderSizeAllowed(std::uint32_t size, const DibRules& rules) {
    return rules.anyHeaderFrom40 ? size >= kInfoHeaderSize : IsKnownDibHeaderSize(size);
}

constexpr std::uint32_t kMostIconColours = 256;

bool IsIconPixels(const DibHeader& h) {
    return h.compression == kRgb && h.bpp != 16 && h.coloursUsed <= kMostIconColours;
}

// Reads the colour table into the image's palette (2^bpp entries, the ones
// the file does not give stay black). The reserved byte of the file's
// entries is not alpha, so palette alpha stays zero.
// `table` runs from the colour table's start to the pixel data (or the end
// of the header run), so the table cannot reach into the pixels.
void ReadPalette(std::span<const std::uint8_t> table, const DibHeader& h, Image& image) {
    const std::uint32_t count = static_cast<std::uint32_t>(
        std::min<std::size_t>(DeclaredDibColours(h), table.size() / h.paletteEntryBytes));
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = table.data() + i * h.paletteEntryBytes;
        palette[i] = {p[0], p[1], p[2], 0};
    }
}

std::int32_t StorageRow(const DibHeader& h, std::int32_t fileRow) {
    return h.topDown ? h.height - 1 - fileRow : fileRow;
}

// The bytes of a row that go into the image: the pixels, and with
// keepRowPadding the padding of paletted rows too.
std::size_t CopiedRowBytes(const DibHeader& h, const DibRules& rules) {
    if (rules.keepRowPadding && h.bpp <= 8) {
        return DibRowStride(h.width, h.bpp);
    }
    return (static_cast<std::size_t>(h.width) * h.bpp + 7) / 8;
}

// Uncompressed data must hold every row; the last row may lack what is not
// copied of it.
bool HasAllRows(std::span<const std::uint8_t> pixels, const DibHeader& h, const DibRules& rules) {
    const std::size_t stride = DibRowStride(h.width, h.bpp);
    return pixels.size() >=
           stride * static_cast<std::size_t>(h.height - 1) + CopiedRowBytes(h, rules);
}

ImageStatus DecodeStoredDepth(std::span<const std::uint8_t> pixels, const DibHeader& h,
                              const DibRules& rules, Image& image) {
    if (!HasAllRows(pixels, h, rules)) {
        return ImageStatus::kNotAnImage;
    }
    // File rows and image rows have the same layout; only the order may differ.
    const std::size_t stride = DibRowStride(h.width, h.bpp);
    const std::size_t rowBytes = CopiedRowBytes(h, rules);
    for (std::int32_t row = 0; row < h.height; ++row) {
        std::memcpy(image.GetBits(StorageRow(h, row)), pixels.data() + stride * row, rowBytes);
    }
    return ImageStatus::kOk;
}

// One channel described by a bit mask, widened to 0..255 by repeating its
// bits, as other readers do.
class MaskChannel {
  public:
    explicit MaskChannel(std::uint32_t mask) : mask_(mask) {
        if (mask_ != 0) {
            shift_ = std::countr_zero(mask_);
            bits_ = std::bit_width(mask_ >> shift_);
        }
    }
    bool Present() const { return mask_ != 0; }
    std::uint8_t Extract(std::uint32_t pixel) const {
        return WidenTo8Bits((pixel & mask_) >> shift_, bits_);
    }

  private:
    std::uint32_t mask_;
    int shift_ = 0;
    int bits_ = 0;
};

// 16 and 32 bits per pixel become 24 bits. An alpha plane is made from the
// alpha mask (explicit, or the fourth byte of plain 32-bit data) only when
// its values say something: a plane that is all 0 or all 255 is dropped,
// because writers that do not use alpha leave that byte at 0 or 255, and a
// wholly transparent picture is never what was meant.
// Callers that blend with the stored alpha (keepStoredAlpha) get it as it is;
// with keepOpaqueAlpha only a plane of zeros is dropped.
ImageStatus DecodeMasked(std::span<const std::uint8_t> pixels, const DibHeader& h,
                         const DibOptions& options, Image& image) {
    const bool keepStoredAlpha = options.keepStoredAlpha;
    const std::size_t stride = DibRowStride(h.width, h.bpp);
    if (!HasAllRows(pixels, h, options.rules)) {
        return ImageStatus::kNotAnImage;
    }
    // Without an alpha mask, callers that keep the stored alpha take it from
    // the byte the colour masks leave free, wherever it lies.
    const std::uint32_t freeByte = ~(h.masks[0] | h.masks[1] | h.masks[2]);
    const std::uint32_t alphaMask =
        h.masks[3] != 0 ? h.masks[3] : (keepStoredAlpha && h.bpp == 32 ? freeByte : 0);
    const MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(alphaMask);
    if (alpha.Present()) {
        image.AlphaCreate();
    }
    const std::size_t pixelBytes = h.bpp / 8;
    bool allZero = true;
    bool allOpaque = true;
    for (std::int32_t row = 0; row < h.height; ++row) {
        const std::uint8_t* in = pixels.data() + stride * row;
        const std::int32_t storageRow = StorageRow(h, row);
        std::uint8_t* out = image.GetBits(storageRow);
        std::uint8_t* alphaOut = image.GetAlphaRow(storageRow);
        for (std::int32_t x = 0; x < h.width; ++x, in += pixelBytes, out += 3) {
            const std::uint32_t pixel = pixelBytes == 2 ? LoadU16LE(in) : LoadU32LE(in);
            out[0] = blue.Extract(pixel);
            out[1] = green.Extract(pixel);
            out[2] = red.Extract(pixel);
            if (alphaOut) {
                const std::uint8_t a = alpha.Extract(pixel);
                alphaOut[x] = a;
                allZero = allZero && a == 0;
                allOpaque = allOpaque && a == 255;
            }
        }
    }
    const bool unused = allZero || (allOpaque && !options.rules.keepOpaqueAlpha);
    if (!keepStoredAlpha && unused) {
        image.AlphaDelete();
    }
    return ImageStatus::kOk;
}

// Run-length data: pixels the data never reaches keep index 0. Data that ends
// without its end-of-bitmap mark is decoded as far as it goes.
ImageStatus DecodeRunLength(std::span<const std::uint8_t> data, const DibHeader& h, Image& image) {
    const bool fourBit = h.compression == kRle4;
    std::int64_t x = 0;
    std::int64_t y = 0;  // storage row: RLE images are always bottom-up
    auto put = [&](std::uint8_t index) {
        if (x < h.width && y < h.height) {
            std::uint8_t* row = image.GetBits(static_cast<std::int32_t>(y));
            if (fourBit) {
                std::uint8_t& byte = row[x >> 1];
                byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F))
                               : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
            } else {
                row[x] = index;
            }
        }
        ++x;
    };
    std::size_t pos = 0;
    while (pos + 1 < data.size() && y < h.height) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // Pixels past the right edge are dropped; a run never wraps.
            const int visible = static_cast<int>(std::clamp<std::int64_t>(h.width - x, 0, count));
            for (int i = 0; i < visible; ++i) {
                put(fourBit ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            }
            x += count - visible;
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (pos + 1 >= data.size()) {
                break;
            }
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // absolute run of `value` pixels, padded to an even byte count
            const std::size_t bytes = fourBit ? (value + 1u) / 2 : value;
            const std::size_t available = std::min(bytes, data.size() - pos);
            for (std::size_t i = 0; i < value && (fourBit ? i / 2 : i) < available; ++i) {
                const std::uint8_t byte = data[pos + (fourBit ? i / 2 : i)];
                put(fourBit ? ((i & 1) ? (byte & 0x0F) : (byte >> 4)) : byte);
            }
            pos += bytes + (bytes & 1);
        }
    }
    return ImageStatus::kOk;
}

}  // namespace

bool IsKnownDibHeaderSize(std::uint32_t size) {
    return size == kCoreHeaderSize || (size >= 16 && size <= 64) || IsWindowsHeader(size);
}

bool IsDibDepth(std::uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::size_t DibRowStride(std::int32_t width, std::uint32_t bpp) {
    return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
}

ImageStatus ParseDibHeader(std::span<const std::uint8_t> info, std::uint64_t maxPixels,
                           const DibRules& rules, DibHeader& h) {
    if (info.size() < 4) {
        return ImageStatus::kNotAnImage;
    }
    h.headerSize = LoadU32LE(info.data());
    if (!HeaderSizeAllowed(h.headerSize, rules) || info.size() < h.headerSize) {
        return ImageStatus::kNotAnImage;
    }
    std::int64_t height = 0;
    if (h.headerSize == kCoreHeaderSize) {
        h.width = static_cast<std::int16_t>(LoadU16LE(info.data() + 4));
        height = static_cast<std::int16_t>(LoadU16LE(info.data() + 6));
        h.bpp = LoadU16LE(info.data() + 10);
        h.paletteEntryBytes = 3;
    } else {
        h.width = static_cast<std::int32_t>(LoadU32LE(info.data() + 4));
        height = static_cast<std::int32_t>(LoadU32LE(info.data() + 8));
        h.bpp = LoadU16LE(info.data() + 14);
        h.compression = h.headerSize >= 20 ? LoadU32LE(info.data() + 16) : kRgb;
        h.coloursUsed = h.headerSize >= 36 ? LoadU32LE(info.data() + 32) : 0;
    }
    if (rules.heightCountsMask) {
        height /= 2;
    }
    h.topDown = height < 0;
    if (h.width <= 0 || height == 0 || !IsDibDepth(h.bpp) ||
        (rules.heightCountsMask && h.topDown)) {
        return ImageStatus::kNotAnImage;
    }
    if (rules.iconPixelsOnly && !IsIconPixels(h)) {
        return ImageStatus::kNotAnImage;
    }
    if (-height > INT32_MAX) {
        return ImageStatus::kNotAnImage;
    }
    h.height = static_cast<std::int32_t>(height < 0 ? -height : height);
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > maxPixels) {
        return ImageStatus::kTooLarge;
    }

    // Which compressions fit which depth, and where bit-field masks live.
    h.paletteOffset = h.headerSize;
    switch (h.compression) {
        case kRgb:
            break;
        case kRle8:
        case kRle4:
            if (h.bpp != (h.compression == kRle8 ? 8u : 4u) || h.topDown) {
                return ImageStatus::kNotAnImage;
            }
            break;
        case kBitFields:
        case kAlphaBitFields: {
            if (!IsWindowsHeader(h.headerSize) || (h.bpp != 16 && h.bpp != 32)) {
                return ImageStatus::kNotAnImage;
            }
            const std::size_t maskCount = h.compression == kAlphaBitFields ? 4 : 3;
            const std::uint8_t* masks = info.data() + kInfoHeaderSize;
            if (h.headerSize == kInfoHeaderSize) {
                // The masks follow a plain info header.
                if (info.size() < h.paletteOffset + 4 * maskCount) {
                    return ImageStatus::kNotAnImage;
                }
                h.paletteOffset += 4 * maskCount;
            }
            // A header shorter than its masks (52 bytes with four) holds
            // fewer than are read.
            const bool alphaMask = maskCount == 4 || h.headerSize >= 56;
            if (info.size() < kInfoHeaderSize + (alphaMask ? 16u : 12u)) {
                return ImageStatus::kNotAnImage;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                h.masks[i] = LoadU32LE(masks + 4 * i);
            }
            if (alphaMask) {
                h.masks[3] = LoadU32LE(masks + 12);
            }
            break;
        }
        default:
            return ImageStatus::kNotAnImage;  // JPEG/PNG inside, OS/2 Huffman or RLE24
    }
    if (h.compression == kRgb && h.bpp == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.compression == kRgb && h.bpp == 32) {
        h.masks[0] = 0x00FF0000;
        h.masks[1] = 0x0000FF00;
        h.masks[2] = 0x000000FF;
        // Officially unused, but many writers keep alpha in the fourth byte.
        h.masks[3] = 0xFF000000;
    }
    return ImageStatus::kOk;
}

std::uint32_t DeclaredDibColours(const DibHeader& h) {
    const std::uint32_t capacity = h.bpp <= 8 ? 1u << h.bpp : 0;
    return h.coloursUsed == 0 ? capacity : std::min(h.coloursUsed, capacity);
}

ImageStatus DecodeDibPixels(std::span<const std::uint8_t> table,
                            std::span<const std::uint8_t> pixels, const DibHeader& h,
                            const DibOptions& options, Image& image) {
    const bool runLength = h.compression == kRle8 || h.compression == kRle4;
    // Uncompressed data must be all there before anything is allocated, so a
    // small file cannot make us allocate a large image.
    if (!runLength && !HasAllRows(pixels, h, options.rules)) {
        return ImageStatus::kNotAnImage;
    }
    const std::int32_t depth = h.bpp >= 16 ? 24 : static_cast<std::int32_t>(h.bpp);
    if (!image.Create(h.width, h.height, depth)) {
        return ImageStatus::kTooLarge;
    }
    if (h.bpp <= 8) {
        ReadPalette(table, h, image);
    }
    ImageStatus status;
    if (runLength) {
        status = DecodeRunLength(pixels, h, image);
    } else if (h.bpp == 16 || h.bpp == 32) {
        status = DecodeMasked(pixels, h, options, image);
    } else {
        status = DecodeStoredDepth(pixels, h, options.rules, image);
    }
    if (status != ImageStatus::kOk) {
        image.Destroy();
    }
    return status;
}

bool ReadDibLayout(std::span<const std::uint8_t> info, DibLayout& layout) {
    DibHeader h;
    if (ParseDibHeader(info, UINT64_MAX, kBmpDibRules, h) != ImageStatus::kOk) {
        return false;
    }
    layout.topDown = h.topDown;
    layout.bitCount = h.bpp;
    layout.colourTableOffset = h.paletteOffset;
    layout.colourEntries = DeclaredDibColours(h);
    layout.colourEntryBytes = h.paletteEntryBytes;
    return true;
}

ImageStatus DecodeDibImage(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                           const DibOptions& options, Image& image) {
    DibHeader h;
    const ImageStatus parsed = ParseDibHeader(info, options.maxPixels, options.rules, h);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const bool runLength = h.compression == kRle8 || h.compression == kRle4;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    if (runLength && options.maxRlePixelsPerByte != 0 &&
        pixels > bits.size() * options.maxRlePixelsPerByte) {
        return ImageStatus::kTooLarge;
    }
    return DecodeDibPixels(info.subspan(h.paletteOffset), bits, h, options, image);
}

}  // namespace pictavor
