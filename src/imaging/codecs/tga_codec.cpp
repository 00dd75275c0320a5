#include "imaging/codecs/tga_codec.h"

#include <algorithm>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/sample_widening.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::uint8_t kTypeMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kRleFlag = 8;  // type 9, 10, 11 = 1, 2, 3 + 8
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopToBottom = 0x20;
constexpr std::uint8_t kInterleaveBits = 0xC0;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";  // written with its NUL

struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;

    std::uint8_t baseType() const { return imageType & ~kRleFlag; }
    bool rle() const { return (imageType & kRleFlag) != 0; }
    std::uint32_t pixelBytes() const { return (pixelBits + 7u) / 8u; }
    std::uint32_t mapEntryBytes() const { return (mapEntryBits + 7u) / 8u; }
    std::uint32_t mapBytes() const { return mapType == 1 ? mapLength * mapEntryBytes() : 0; }
    std::uint8_t alphaBits() const { return descriptor & 0x0F; }
};

bool IsColourEntrySize(std::uint8_t bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The version 2 footer ends the file with its signature, NUL included.
bool HasFooter(std::span<const std::uint8_t> data) {
    constexpr std::size_t kSignatureBytes = sizeof kFooterSignature;
    return data.size() >= kHeaderBytes + 8 + kSignatureBytes &&
           std::equal(kFooterSignature, kFooterSignature + kSignatureBytes,
                      data.end() - kSignatureBytes);
}

// The attribute-bit count of the descriptor is only a hint: other readers
// take alpha from where the pixel size leaves room for it, whatever count is
// declared, so any count is accepted here and Decode decides.
bool HeaderFieldsAllowed(const TgaHeader& h, bool footer) {
    if (h.mapType > 1 || (h.descriptor & kInterleaveBits) != 0 || h.width == 0 || h.height == 0) {
        return false;
    }
    if (h.mapType == 1 && (!IsColourEntrySize(h.mapEntryBits) || h.mapLength == 0)) {
        return false;
    }
    if (h.mapType == 0 && (h.mapLength != 0 || h.mapFirst != 0) && !footer) {
        // Without a map its fields are zero. This also keeps wireless bitmaps
        // 2, 3, 10 or 11 pixels wide (00 00 02 ...) from passing for TGA. A
        // file that ends with the footer says what it is, and other readers
        // ignore map fields some writers leave set without a map.
        return false;
    }
    switch (h.baseType()) {
        case kTypeMapped:
            // Eight-bit indices; the map must be present and reach index 0..255.
            return h.mapType == 1 && h.pixelBits == 8 && h.mapFirst < 256;
        case kTypeTrueColour:
            return IsColourEntrySize(h.pixelBits);
        case kTypeGrey:
            return h.pixelBits == 8 || h.pixelBits == 16;
        default:
            return false;
    }
}

// Parses the header and checks that the data can hold the identification
// field, the map and at least the smallest possible pixel data.
bool ReadHeader(std::span<const std::uint8_t> data, TgaHeader& h, std::size_t& pixelStart) {
    ByteCursor cursor(data);
    h.idLength = cursor.U8();
    h.mapType = cursor.U8();
    h.imageType = cursor.U8();
    h.mapFirst = cursor.U16LE();
    h.mapLength = cursor.U16LE();
    h.mapEntryBits = cursor.U8();
    cursor.Skip(4);  // origin of the screen position
    h.width = cursor.U16LE();
    h.height = cursor.U16LE();
    h.pixelBits = cursor.U8();
    h.descriptor = cursor.U8();
    if (!cursor.Ok() || !HeaderFieldsAllowed(h, HasFooter(data))) {
        return false;
    }
    pixelStart = kHeaderBytes + h.idLength + h.mapBytes();
    if (pixelStart > data.size()) {
        return false;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::uint64_t available = data.size() - pixelStart;
    // A run-length packet holds at most 128 pixels and takes a header byte and one pixel.
    const std::uint64_t minimum =
        h.rle() ? (pixels + 127) / 128 * (1 + h.pixelBytes()) : pixels * h.pixelBytes();
    return minimum <= available;
}

struct Colour {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 255;
};

// A colour of 15, 16, 24 or 32 bits, little-endian BGR(A).
Colour ReadColour(const std::uint8_t* p, std::uint8_t bits) {
    Colour c;
    if (bits == 15 || bits == 16) {
        const std::uint32_t v = LoadU16LE(p);
        c.blue = WidenTo8Bits(v & 0x1F, 5);
        c.green = WidenTo8Bits((v >> 5) & 0x1F, 5);
        c.red = WidenTo8Bits((v >> 10) & 0x1F, 5);
        c.alpha = (v & 0x8000) ? 255 : 0;
        return c;
    }
    c.blue = p[0];
    c.green = p[1];
    c.red = p[2];
    c.alpha = bits == 32 ? p[3] : 255;
    return c;
}

// Yields pixels in file order, expanding run-length packets, which may
// cross rows.
class PixelSource {
  public:
    PixelSource(ByteCursor cursor, std::uint32_t pixelBytes, bool rle)
        : cursor_(cursor), pixelBytes_(pixelBytes), rle_(rle) {}

    const std::uint8_t* Next() {
        if (!rle_) {
            return cursor_.Bytes(pixelBytes_);
        }
        if (left_ == 0) {
            const std::uint8_t packet = cursor_.U8();
            left_ = (packet & 0x7F) + 1u;
            repeat_ = (packet & 0x80) != 0;
            if (repeat_) {
                current_ = cursor_.Bytes(pixelBytes_);
            }
            if (!cursor_.Ok()) {
                return nullptr;
            }
        } else if (!repeat_) {
            current_ = nullptr;
        }
        --left_;
        if (!repeat_) {
            current_ = cursor_.Bytes(pixelBytes_);
        }
        return current_;
    }

  private:
    ByteCursor cursor_;
    std::uint32_t pixelBytes_;
    bool rle_;
    std::uint32_t left_ = 0;
    bool repeat_ = false;
    const std::uint8_t* current_ = nullptr;
};

void ReadColourMap(const TgaHeader& h, std::span<const std::uint8_t> data, Image& image) {
    const std::uint8_t* map = data.data() + kHeaderBytes + h.idLength;
    PaletteEntry* palette = image.GetPalette();
    // Pixel value v shows map entry v - first; values below `first` stay black.
    for (std::uint32_t i = 0; i < h.mapLength && h.mapFirst + i < 256; ++i) {
        const Colour c = ReadColour(map + i * h.mapEntryBytes(), h.mapEntryBits);
        palette[h.mapFirst + i] = {c.blue, c.green, c.red, 0};
    }
}

}  // namespace

bool TgaCodec::Probe(std::span<const std::uint8_t> data) const {
    TgaHeader h;
    std::size_t pixelStart = 0;
    return ReadHeader(data, h, pixelStart);
}

ImageStatus TgaCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    TgaHeader h;
    std::size_t pixelStart = 0;
    if (!ReadHeader(data, h, pixelStart)) {
        return ImageStatus::kNotAnImage;
    }
    if (!WithinPixelLimit(h.width, h.height)) {
        return ImageStatus::kTooLarge;
    }
    const std::uint8_t base = h.baseType();
    const bool indexed = base == kTypeMapped || base == kTypeGrey;
    if (!image.Create(h.width, h.height, indexed ? 8 : 24)) {
        return ImageStatus::kTooLarge;
    }
    if (base == kTypeMapped) {
        ReadColourMap(h, data, image);
    } else if (base == kTypeGrey) {
        image.SetGrayPalette();
    }
    // Alpha comes from the attribute bits: 32-bit pixels, 16-bit pixels with
    // an attribute bit declared, grey pixels with an alpha byte. A 32-bit
    // image whose alpha bytes are all zero is taken as opaque, since many
    // writers leave that byte unused.
    const bool alphaCandidate =
        (base == kTypeTrueColour && h.pixelBits == 32) ||
        (base == kTypeTrueColour && h.pixelBits == 16 && h.alphaBits() != 0) ||
        (base == kTypeGrey && h.pixelBits == 16);
    if (alphaCandidate) {
        image.AlphaCreate();
    }
    const bool topToBottom = (h.descriptor & kTopToBottom) != 0;
    const bool rightToLeft = (h.descriptor & kRightToLeft) != 0;
    PixelSource source(ByteCursor(data, pixelStart), h.pixelBytes(), h.rle());
    bool anyAlpha = false;
    for (std::int32_t fileRow = 0; fileRow < h.height; ++fileRow) {
        const std::int32_t storage = topToBottom ? h.height - 1 - fileRow : fileRow;
        std::uint8_t* row = image.GetBits(storage);
        std::uint8_t* alpha = image.GetAlphaRow(storage);
        for (std::int32_t i = 0; i < h.width; ++i) {
            const std::uint8_t* p = source.Next();
            if (p == nullptr) {
                image.Destroy();
                return ImageStatus::kNotAnImage;
            }
            const std::int32_t x = rightToLeft ? h.width - 1 - i : i;
            if (indexed) {
                row[x] = p[0];
                if (alpha != nullptr) {
                    alpha[x] = p[1];
                    anyAlpha = true;
                }
                continue;
            }
            const Colour c = ReadColour(p, h.pixelBits);
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
            if (alpha != nullptr) {
                alpha[x] = c.alpha;
                anyAlpha = anyAlpha || c.alpha != 0;
            }
        }
    }
    if (alphaCandidate && !anyAlpha) {
        image.AlphaDelete();
    }
    return ImageStatus::kOk;
}

// Writes raw (not run-length encoded) images from the bottom-left corner,
// with the version 2 footer: grey-ramp 8-bit images as grey (type 3), other
// 8-bit images colour-mapped with a 24-bit map, 24-bit images as 24 bits; an
// alpha plane of a grey or 24-bit image adds 8 attribute bits. Fewer than 8 bits
// per pixel is refused.
ImageStatus TgaCodec::Encode(const Image& image, const EncodeOptions&,
                             std::vector<std::uint8_t>& out) const {
    const std::int32_t bpp = image.GetBpp();
    if (bpp < 8) {
        return ImageStatus::kRefused;
    }
    if (image.GetWidth() > 65535 || image.GetHeight() > 65535) {
        return ImageStatus::kRefused;
    }
    const bool grey = bpp == 8 && image.IsGrayRamp();
    const bool mapped = bpp == 8 && !grey;
    // Grey and true-colour images keep their alpha plane as attribute bits;
    // colour-mapped ones cannot carry it.
    const bool withAlpha = !mapped && image.HasAlpha();
    const std::uint32_t pixelBits = (bpp == 8 ? 8 : 24) + (withAlpha ? 8 : 0);
    ByteWriter writer(out);
    writer.U8(0);  // no identification field
    writer.U8(mapped ? 1 : 0);
    writer.U8(mapped ? kTypeMapped : (grey ? kTypeGrey : kTypeTrueColour));
    writer.U16LE(0);
    writer.U16LE(mapped ? image.GetPaletteSize() : 0);
    writer.U8(mapped ? 24 : 0);
    writer.U16LE(0);
    writer.U16LE(0);
    writer.U16LE(static_cast<std::uint32_t>(image.GetWidth()));
    writer.U16LE(static_cast<std::uint32_t>(image.GetHeight()));
    writer.U8(pixelBits);
    writer.U8(withAlpha ? 8 : 0);
    if (mapped) {
        const PaletteEntry* palette = image.GetPalette();
        for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
            writer.U8(palette[i].blue);
            writer.U8(palette[i].green);
            writer.U8(palette[i].red);
        }
    }
    const std::size_t width = static_cast<std::size_t>(image.GetWidth());
    for (std::int32_t storage = 0; storage < image.GetHeight(); ++storage) {
        const std::uint8_t* row = image.GetBits(storage);
        const std::size_t pixelBytes = bpp / 8;
        if (!withAlpha) {
            writer.Bytes(row, pixelBytes * width);
            continue;
        }
        const std::uint8_t* alpha = image.GetAlphaRow(storage);
        for (std::size_t x = 0; x < width; ++x) {
            writer.Bytes(row + pixelBytes * x, pixelBytes);
            writer.U8(alpha[x]);
        }
    }
    writer.U32LE(0);  // no extension area
    writer.U32LE(0);  // no developer directory
    writer.Bytes(reinterpret_cast<const std::uint8_t*>(kFooterSignature), 18);
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeTgaCodec() {
    return std::make_unique<TgaCodec>();
}

}  // namespace pictavor

namespace pictavor {

// TGA.
constinit const FormatDescriptor kTgaFormat{
    .format = kFormatTga,
    .row = 7,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "TGA files"),
    .extension = u".tga",
    .patterns = u"*.tga",
    .commandLineName = "tga",
    .fuzzName = "tga",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeTgaCodec,
};

}  // namespace pictavor
