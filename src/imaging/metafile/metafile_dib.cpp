#include "imaging/metafile/metafile_dib.h"

#include <algorithm>
#include <array>
#include <bit>

namespace pictavor::metafile {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows stored top-down
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
};

constexpr std::uint32_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

bool ReadHeader(ByteView info, DibHeader& header) {
    header.headerSize = info.U32(0);
    if (header.headerSize == kCoreHeaderSize && info.Has(0, kCoreHeaderSize)) {
        header.width = info.U16(4);
        header.height = info.U16(6);
        header.bitCount = info.U16(10);
        return true;
    }
    if (header.headerSize < kInfoHeaderSize || !info.Has(0, header.headerSize)) {
        return false;
    }
    header.width = info.I32(4);
    header.height = info.I32(8);
    header.bitCount = info.U16(14);
    header.compression = info.U32(16);
    header.coloursUsed = info.U32(32);
    return true;
}

// Extracts one channel under a bit-field mask and scales it to 0..255.
class MaskChannel {
  public:
    explicit MaskChannel(std::uint32_t mask) : mask_(mask) {
        if (mask != 0) {
            shift_ = std::countr_zero(mask);
            max_ = mask >> shift_;
        }
    }
    std::uint32_t Take(std::uint32_t pixel) const {
        if (mask_ == 0) {
            return 0;
        }
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<std::uint32_t>(value * 255 / max_);
    }

  private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint64_t max_ = 1;
};

// Run-length encoded 8- and 4-bit rows, bottom row first. Pixels the runs
// skip keep colour 0. Every step consumes data, so the loop ends with it.
void DecodeRle(ByteView bits, std::uint32_t bpp, std::int64_t width, std::int64_t height,
               const std::array<std::uint32_t, 256>& table, std::vector<std::uint32_t>& argb) {
    std::size_t at = 0;
    std::int64_t x = 0;
    std::int64_t row = 0;
    auto put = [&](std::uint8_t index) {
        if (x < width && row < height) {
            argb[static_cast<std::size_t>((height - 1 - row) * width + x)] = table[index];
        }
        ++x;
    };
    auto nibbleOrByte = [bpp](std::uint8_t packed, std::size_t i) {
        return bpp == 8 ? packed
                        : static_cast<std::uint8_t>(i % 2 == 0 ? packed >> 4 : packed & 0x0F);
    };
    while (bits.Has(at, 2) && row < height) {
        const std::uint8_t count = bits.U8(at);
        const std::uint8_t value = bits.U8(at + 1);
        at += 2;
        if (count > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                put(nibbleOrByte(value, i));
            }
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++row;
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // move right and up
                if (!bits.Has(at, 2)) {
                    return;
                }
                x += bits.U8(at);
                row += bits.U8(at + 1);
                at += 2;
                break;
            default: {  // `value` literal pixels, padded to a 16-bit boundary
                const std::size_t bytes = bpp == 8 ? value : (value + 1u) / 2;
                if (!bits.Has(at, bytes)) {
                    return;
                }
                for (std::size_t i = 0; i < value; ++i) {
                    put(nibbleOrByte(bits.U8(at + (bpp == 8 ? i : i / 2)), i));
                }
                at += bytes + (bytes & 1);
                break;
            }
        }
    }
}

}  // namespace

bool DecodeDib(ByteView info, ByteView bits, bool paletteIndices, std::uint64_t maxPixels,
               DibPixels& out, bool keepAlpha) {
    DibHeader header;
    if (!ReadHeader(info, header)) {
        return false;
    }
    const std::uint32_t bpp = header.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return false;
    }
    const bool fields = header.compression == kBiBitFields && (bpp == 16 || bpp == 32);
    const bool rle =
        (header.compression == kBiRle8 && bpp == 8) || (header.compression == kBiRle4 && bpp == 4);
    if (header.compression != kBiRgb && !fields && !rle) {
        return false;
    }
    const bool topDown = header.height < 0;
    if (rle && topDown) {
        return false;  // compressed bitmaps are always stored bottom-up
    }
    const std::int64_t width = header.width;
    const std::int64_t height = topDown ? -header.height : header.height;
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > maxPixels) {
        return false;
    }
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
    if (!rle && stride * static_cast<std::uint64_t>(height) > bits.Size()) {
        return false;
    }
    // Runs may skip whole regions, so the data does not bound the picture;
    // a ratio no real bitmap reaches keeps a few hostile bytes from claiming
    // a gigabyte.
    constexpr std::uint64_t kMaxRlePixelsPerByte = 1024;
    if (rle && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                   bits.Size() * kMaxRlePixelsPerByte) {
        return false;
    }

    // Colour table (or the bit-field masks) right after the header.
    std::array<std::uint32_t, 256> table{};
    const bool core = header.headerSize == kCoreHeaderSize;
    if (bpp <= 8) {
        const std::uint32_t entries = header.coloursUsed == 0 || header.coloursUsed > (1u << bpp)
                                          ? 1u << bpp
                                          : header.coloursUsed;
        for (std::uint32_t i = 0; i < entries; ++i) {
            if (paletteIndices) {
                const auto level =
                    static_cast<std::uint32_t>(info.U16(header.headerSize + i * 2) & 0xFF);
                table[i] = Opaque(level, level, level);
                continue;
            }
            const std::size_t at = header.headerSize + i * (core ? 3 : 4);
            table[i] = Opaque(info.U8(at + 2), info.U8(at + 1), info.U8(at));
        }
    }
    std::uint32_t redMask = bpp == 16 ? 0x7C00 : 0xFF0000;
    std::uint32_t greenMask = bpp == 16 ? 0x03E0 : 0x00FF00;
    std::uint32_t blueMask = bpp == 16 ? 0x001F : 0x0000FF;
    if (fields) {
        // The masks follow the plain info header; later headers hold them at
        // the same place inside.
        const std::size_t at = kInfoHeaderSize;
        redMask = info.U32(at);
        greenMask = info.U32(at + 4);
        blueMask = info.U32(at + 8);
    }
    const MaskChannel red(redMask), green(greenMask), blue(blueMask);

    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.bottomUp = !topDown;
    if (rle) {
        out.argb.assign(static_cast<std::size_t>(width * height), table[0]);
        DecodeRle(bits, bpp, width, height, table, out.argb);
        return true;
    }
    out.argb.assign(static_cast<std::size_t>(width * height), 0);
    const std::uint8_t* data = bits.Bytes().data();
    for (std::int64_t row = 0; row < height; ++row) {
        const std::int64_t storedRow = topDown ? row : height - 1 - row;
        const std::uint8_t* line = data + static_cast<std::size_t>(stride) * storedRow;
        std::uint32_t* target = out.argb.data() + row * width;
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bpp) {
                case 1:
                    target[x] = table[(line[x >> 3] >> (7 - (x & 7))) & 1];
                    break;
                case 4:
                    target[x] = table[(line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
                    break;
                case 8:
                    target[x] = table[line[x]];
                    break;
                case 16: {
                    const std::uint32_t v = line[x * 2] | (line[x * 2 + 1] << 8);
                    target[x] = Opaque(red.Take(v), green.Take(v), blue.Take(v));
                    break;
                }
                case 24:
                    target[x] = Opaque(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
                    break;
                default: {
                    const std::uint32_t v = line[x * 4] | (line[x * 4 + 1] << 8) |
                                            (line[x * 4 + 2] << 16) |
                                            (static_cast<std::uint32_t>(line[x * 4 + 3]) << 24);
                    target[x] = Opaque(red.Take(v), green.Take(v), blue.Take(v));
                    if (keepAlpha) {
                        // Colour above alpha is not premultiplied data; cap it.
                        const std::uint32_t a = v >> 24;
                        target[x] = (a << 24) | (std::min(a, red.Take(v)) << 16) |
                                    (std::min(a, green.Take(v)) << 8) | std::min(a, blue.Take(v));
                    }
                    break;
                }
            }
        }
    }
    return true;
}

bool DecodePackedDib(ByteView packed, bool paletteIndices, std::uint64_t maxPixels,
                     DibPixels& out) {
    DibHeader header;
    if (!ReadHeader(packed, header)) {
        return false;
    }
    std::uint64_t tableBytes = 0;
    if (header.bitCount <= 8 && header.bitCount > 0) {
        const std::uint64_t entries =
            header.coloursUsed == 0 || header.coloursUsed > (1u << header.bitCount)
                ? (1u << header.bitCount)
                : header.coloursUsed;
        const std::uint64_t entrySize =
            paletteIndices ? 2 : (header.headerSize == kCoreHeaderSize ? 3 : 4);
        tableBytes = entries * entrySize;
    } else if (header.compression == kBiBitFields && header.headerSize == kInfoHeaderSize) {
        tableBytes = 12;
    }
    const std::uint64_t bitsOffset = header.headerSize + tableBytes;
    if (bitsOffset > packed.Size()) {
        return false;
    }
    return DecodeDib(packed, packed.From(static_cast<std::size_t>(bitsOffset)), paletteIndices,
                     maxPixels, out);
}

}  // namespace pictavor::metafile
