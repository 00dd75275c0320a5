#include "imaging/codecs/bmp_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/sample_widening.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // OS/2 1.x
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

// Headers from the Windows family (40, 52, 56, 108, 124 bytes) share their
// first 40 bytes; OS/2 2.x headers (16 to 64 bytes) share the same layout but
// give compression codes 3 and 4 other meanings, which we do not decode.
bool IsWindowsHeader(std::uint32_t size) {
    return size == kInfoHeaderSize || size == 52 || size == 56 || size == kV4HeaderSize ||
           size == kV5HeaderSize;
}

bool IsKnownHeaderSize(std::uint32_t size) {
    return size == kCoreHeaderSize || (size >= 16 && size <= 64) || IsWindowsHeader(size);
}

bool IsBmpDepth(std::uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::size_t RowStride(std::int32_t width, std::uint32_t bpp) {
    return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
}

struct BmpHeader {
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    std::uint32_t bpp = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {};    // red, green, blue, alpha
    std::size_t paletteOffset = 0;  // from the start of the info header
    std::uint32_t paletteEntryBytes = 4;
};

// Reads and checks an info header and the masks that may follow it; every
// offset it yields lies inside `info`.
ImageStatus ParseInfoHeader(std::span<const std::uint8_t> info, std::uint64_t maxPixels,
                            BmpHeader& h) {
    if (info.size() < 4) {
        return ImageStatus::kNotAnImage;
    }
    h.headerSize = LoadU32LE(info.data());
    if (!IsKnownHeaderSize(h.headerSize) || info.size() < h.headerSize) {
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
    h.topDown = height < 0;
    if (h.width <= 0 || height == 0 || !IsBmpDepth(h.bpp)) {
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

// Reads and checks the file header and the info header behind it; the pixel
// offset it yields lies inside `data`, the palette offset counts from the
// start of the info header.
ImageStatus ParseHeader(std::span<const std::uint8_t> data, BmpHeader& h) {
    if (data.size() < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
        return ImageStatus::kNotAnImage;
    }
    h.pixelOffset = LoadU32LE(data.data() + 10);
    const ImageStatus parsed = ParseInfoHeader(data.subspan(kFileHeaderSize), kMaxImagePixels, h);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const std::size_t tableStart = kFileHeaderSize + h.paletteOffset;
    if (h.pixelOffset == 0) {
        h.pixelOffset = static_cast<std::uint32_t>(tableStart);  // sloppy writers; guessed
    }
    if (h.pixelOffset < tableStart || h.pixelOffset >= data.size()) {
        return ImageStatus::kNotAnImage;
    }
    return ImageStatus::kOk;
}

// Reads the colour table into the image's palette (2^bpp entries, the ones
// the file does not give stay black). The reserved byte of the file's
// entries is not alpha, so palette alpha stays zero.
std::uint32_t DeclaredColours(const BmpHeader& h) {
    const std::uint32_t capacity = h.bpp <= 8 ? 1u << h.bpp : 0;
    return h.coloursUsed == 0 ? capacity : std::min(h.coloursUsed, capacity);
}

// `table` runs from the colour table's start to the pixel data (or the end
// of the header run), so the table cannot reach into the pixels.
void ReadPalette(std::span<const std::uint8_t> table, const BmpHeader& h, Image& image) {
    const std::uint32_t count = static_cast<std::uint32_t>(
        std::min<std::size_t>(DeclaredColours(h), table.size() / h.paletteEntryBytes));
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = table.data() + i * h.paletteEntryBytes;
        palette[i] = {p[0], p[1], p[2], 0};
    }
}

std::int32_t StorageRow(const BmpHeader& h, std::int32_t fileRow) {
    return h.topDown ? h.height - 1 - fileRow : fileRow;
}

// Uncompressed data must hold every row; the last row may lack its padding.
bool HasAllRows(std::span<const std::uint8_t> pixels, const BmpHeader& h, std::size_t stride) {
    const std::size_t rowBytes = (static_cast<std::size_t>(h.width) * h.bpp + 7) / 8;
    return pixels.size() >= stride * static_cast<std::size_t>(h.height - 1) + rowBytes;
}

ImageStatus DecodeStoredDepth(std::span<const std::uint8_t> pixels, const BmpHeader& h,
                              Image& image) {
    const std::size_t stride = RowStride(h.width, h.bpp);
    if (!HasAllRows(pixels, h, stride)) {
        return ImageStatus::kNotAnImage;
    }
    // File rows and image rows have the same layout; only the order may differ.
    const std::size_t rowBytes = (static_cast<std::size_t>(h.width) * h.bpp + 7) / 8;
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
// Callers that blend with the stored alpha (keepStoredAlpha) get it as it is.
ImageStatus DecodeMasked(std::span<const std::uint8_t> pixels, const BmpHeader& h,
                         bool keepStoredAlpha, Image& image) {
    const std::size_t stride = RowStride(h.width, h.bpp);
    if (!HasAllRows(pixels, h, stride)) {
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
    if (!keepStoredAlpha && (allZero || allOpaque)) {
        image.AlphaDelete();
    }
    return ImageStatus::kOk;
}

// Run-length data: pixels the data never reaches keep index 0. Data that ends
// without its end-of-bitmap mark is decoded as far as it goes.
ImageStatus DecodeRunLength(std::span<const std::uint8_t> data, const BmpHeader& h, Image& image) {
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

// Decodes the pixels behind a parsed header; `table` is the colour table run.
ImageStatus DecodePixels(std::span<const std::uint8_t> table, std::span<const std::uint8_t> pixels,
                         const BmpHeader& h, bool keepStoredAlpha, Image& image) {
    const bool runLength = h.compression == kRle8 || h.compression == kRle4;
    // Uncompressed data must be all there before anything is allocated, so a
    // small file cannot make us allocate a large image.
    if (!runLength && !HasAllRows(pixels, h, RowStride(h.width, h.bpp))) {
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
        status = DecodeMasked(pixels, h, keepStoredAlpha, image);
    } else {
        status = DecodeStoredDepth(pixels, h, image);
    }
    if (status != ImageStatus::kOk) {
        image.Destroy();
    }
    return status;
}

ImageStatus DecodeBmp(std::span<const std::uint8_t> data, Image& image) {
    BmpHeader h;
    const ImageStatus parsed = ParseHeader(data, h);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const std::size_t tableStart = kFileHeaderSize + h.paletteOffset;
    return DecodePixels(data.subspan(tableStart, h.pixelOffset - tableStart),
                        data.subspan(h.pixelOffset), h, false, image);
}

void PutFileAndInfoHeaders(std::vector<std::uint8_t>& out, const Image& image,
                           std::uint32_t headerSize, std::uint32_t bpp, std::uint32_t compression,
                           std::uint32_t paletteCount, std::uint32_t imageBytes) {
    const std::uint32_t offset = kFileHeaderSize + headerSize + 4 * paletteCount;
    ByteWriter writer(out);
    writer.Text("BM");
    writer.U32LE(offset + imageBytes);
    writer.U32LE(0);
    writer.U32LE(offset);
    writer.U32LE(headerSize);
    writer.U32LE(static_cast<std::uint32_t>(image.GetWidth()));
    writer.U32LE(static_cast<std::uint32_t>(image.GetHeight()));  // positive: bottom-up
    writer.U16LE(1);
    writer.U16LE(bpp);
    writer.U32LE(compression);
    writer.U32LE(imageBytes);
    writer.U32LE(0);  // no resolution
    writer.U32LE(0);
    writer.U32LE(paletteCount);
    writer.U32LE(0);  // all colours important
}

// A 24-bit image with an alpha plane is written as 32-bit BGRA with a V4
// header whose bit fields include the alpha mask, the form readers take as
// carrying alpha. Paletted images are written at their depth; an alpha plane
// they may carry has no place in the format and is dropped.
ImageStatus EncodeBmp(const Image& image, std::vector<std::uint8_t>& out) {
    const auto bpp = static_cast<std::uint32_t>(image.GetBpp());
    const bool withAlpha = bpp == 24 && image.HasAlpha();
    const std::uint32_t paletteCount = bpp <= 8 ? image.GetPaletteSize() : 0;
    const std::uint32_t headerSize = withAlpha ? kV4HeaderSize : kInfoHeaderSize;
    const std::size_t width = static_cast<std::size_t>(image.GetWidth());
    const std::size_t height = static_cast<std::size_t>(image.GetHeight());
    const std::size_t stride = withAlpha ? 4 * width : image.GetStride();
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(stride) * height;
    if (kFileHeaderSize + headerSize + 4ull * paletteCount + imageBytes > UINT32_MAX) {
        return ImageStatus::kRefused;
    }
    out.reserve(kFileHeaderSize + headerSize + 4 * paletteCount + imageBytes);
    PutFileAndInfoHeaders(out, image, headerSize, withAlpha ? 32 : bpp,
                          withAlpha ? kBitFields : kRgb, paletteCount,
                          static_cast<std::uint32_t>(imageBytes));
    if (withAlpha) {
        ByteWriter writer(out);
        writer.U32LE(0x00FF0000);
        writer.U32LE(0x0000FF00);
        writer.U32LE(0x000000FF);
        writer.U32LE(0xFF000000);
        writer.U32LE(0x73524742);             // colour space 'sRGB'
        out.resize(out.size() + 36 + 12, 0);  // end points and gammas, unused for sRGB
    }
    const PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < paletteCount; ++i) {
        out.insert(out.end(), {palette[i].blue, palette[i].green, palette[i].red, 0});
    }
    const auto rows = static_cast<std::int32_t>(height);
    if (!withAlpha) {
        const std::uint8_t* bits = image.GetBits(0);
        out.insert(out.end(), bits, bits + imageBytes);
        return ImageStatus::kOk;
    }
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::uint8_t* in = image.GetBits(row);
        const std::uint8_t* alpha = image.GetAlphaRow(row);
        for (std::size_t x = 0; x < width; ++x, in += 3) {
            out.insert(out.end(), {in[0], in[1], in[2], alpha[x]});
        }
    }
    return ImageStatus::kOk;
}

class BmpCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatBmp; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        if (data.size() < kFileHeaderSize + kCoreHeaderSize || data[0] != 'B' || data[1] != 'M') {
            return false;
        }
        const std::uint32_t headerSize = LoadU32LE(data.data() + kFileHeaderSize);
        if (!IsKnownHeaderSize(headerSize)) {
            return false;
        }
        const std::size_t bppAt = kFileHeaderSize + (headerSize == kCoreHeaderSize ? 10 : 14);
        return data.size() >= bppAt + 2 && IsBmpDepth(LoadU16LE(data.data() + bppAt));
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        return DecodeBmp(data, image);
    }

    ImageStatus Encode(const Image& image, const EncodeOptions&,
                       std::vector<std::uint8_t>& out) const override {
        return EncodeBmp(image, out);
    }
};

// ---- bare DIBs ----

// Run-length data may skip whole regions; a few hostile bytes must not
// claim a gigabyte (as for metafile bitmaps).
constexpr std::uint64_t kMaxBareDibRlePixelsPerByte = 1024;

// The bytes a DIB's colour table takes: the declared colours, and above 8
// bits the colours a writer may list to help palette displays. False when
// the count cannot be.
bool ColourTableBytes(const BmpHeader& h, std::uint64_t& bytes) {
    const std::uint32_t most = h.bpp <= 8 ? 1u << h.bpp : 256;
    if (h.coloursUsed > most) {
        return false;
    }
    bytes = std::uint64_t{h.paletteEntryBytes} * (h.bpp <= 8 ? DeclaredColours(h) : h.coloursUsed);
    return true;
}

// Where the pixels of a bare DIB start: a Windows info header of 40, 108 or
// 124 bytes with one plane, a depth and compression that go together, then
// its masks and colour table, then pixels whose size (the rows, or the
// run-length data the header counts) ends exactly at the end of the file.
// 0 when `data` is not such a DIB.
std::size_t BareDibPixelOffset(std::span<const std::uint8_t> data) {
    constexpr std::size_t kPlanesAt = 12;
    constexpr std::size_t kImageSizeAt = 20;
    if (data.size() < kInfoHeaderSize) {
        return 0;
    }
    const std::uint32_t headerSize = LoadU32LE(data.data());
    BmpHeader h;
    std::uint64_t tableBytes = 0;
    if ((headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize &&
         headerSize != kV5HeaderSize) ||
        LoadU16LE(data.data() + kPlanesAt) != 1 ||
        ParseInfoHeader(data, UINT64_MAX, h) != ImageStatus::kOk ||
        !ColourTableBytes(h, tableBytes)) {
        return 0;
    }
    const std::uint64_t offset = h.paletteOffset + tableBytes;
    const std::uint64_t imageSize = LoadU32LE(data.data() + kImageSizeAt);
    if (offset >= data.size()) {
        return 0;
    }
    const std::uint64_t available = data.size() - offset;
    if (h.compression == kRle8 || h.compression == kRle4) {
        return imageSize == available ? static_cast<std::size_t>(offset) : 0;
    }
    const std::uint64_t stride = RowStride(h.width, h.bpp);
    const bool rowsFill = available % stride == 0 && available / stride == std::uint64_t(h.height);
    return rowsFill && (imageSize == 0 || imageSize == available) ? static_cast<std::size_t>(offset)
                                                                  : 0;
}

// A DIB without the BMP file header, as the clipboard keeps one (".dib"):
// read by the BMP decoder and reported as BMP. Weak as its signature is,
// it is tried after every other format and only taken when its header
// agrees with itself and with the file's size.
class BareDibCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatBmp; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        return BareDibPixelOffset(data) != 0;
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        const std::size_t offset = BareDibPixelOffset(data);
        if (offset == 0) {
            return ImageStatus::kNotAnImage;
        }
        DibOptions options;
        options.maxRlePixelsPerByte = kMaxBareDibRlePixelsPerByte;
        return DecodeDibImage(data.first(offset), data.subspan(offset), options, image);
    }
};

}  // namespace

std::unique_ptr<Codec> MakeBmpCodec() {
    return std::make_unique<BmpCodec>();
}

std::unique_ptr<Codec> MakeBareDibCodec() {
    return std::make_unique<BareDibCodec>();
}

bool ReadDibLayout(std::span<const std::uint8_t> info, DibLayout& layout) {
    BmpHeader h;
    if (ParseInfoHeader(info, UINT64_MAX, h) != ImageStatus::kOk) {
        return false;
    }
    layout.topDown = h.topDown;
    layout.bitCount = h.bpp;
    layout.colourTableOffset = h.paletteOffset;
    layout.colourEntries = DeclaredColours(h);
    layout.colourEntryBytes = h.paletteEntryBytes;
    return true;
}

ImageStatus DecodeDibImage(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                           const DibOptions& options, Image& image) {
    BmpHeader h;
    const ImageStatus parsed = ParseInfoHeader(info, options.maxPixels, h);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const bool runLength = h.compression == kRle8 || h.compression == kRle4;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    if (runLength && options.maxRlePixelsPerByte != 0 &&
        pixels > bits.size() * options.maxRlePixelsPerByte) {
        return ImageStatus::kTooLarge;
    }
    return DecodePixels(info.subspan(h.paletteOffset), bits, h, options.keepStoredAlpha, image);
}

}  // namespace pictavor

namespace pictavor {

// BMP.
constinit const FormatDescriptor kBmpFormat{
    .format = kFormatBmp,
    .row = 1,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "BMP files"),
    .extension = u".bmp",
    .patterns = u"*.bmp",
    .commandLineName = "bmp",
    .fuzzName = "bmp",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeBmpCodec,
};

}  // namespace pictavor
