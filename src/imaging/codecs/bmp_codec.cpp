#include "imaging/codecs/bmp_codec.h"

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/dib_reader.h"
#include "platform/display_text.h"

namespace pictavor {

using namespace dib;

namespace {

constexpr std::size_t kFileHeaderSize = 14;

// The file header's pixel offset and the info header behind it.
struct BmpHeader {
    std::uint32_t pixelOffset = 0;
    DibHeader dib;
};

// Reads and checks the file header and the info header behind it; the pixel
// offset it yields lies inside `data`, the palette offset counts from the
// start of the info header.
ImageStatus ParseHeader(std::span<const std::uint8_t> data, BmpHeader& h) {
    if (data.size() < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
        return ImageStatus::kNotAnImage;
    }
    h.pixelOffset = LoadU32LE(data.data() + 10);
    const ImageStatus parsed =
        ParseDibHeader(data.subspan(kFileHeaderSize), kMaxImagePixels, kBmpDibRules, h.dib);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const std::size_t tableStart = kFileHeaderSize + h.dib.paletteOffset;
    if (h.pixelOffset == 0) {
        h.pixelOffset = static_cast<std::uint32_t>(tableStart);  // sloppy writers; guessed
    }
    if (h.pixelOffset < tableStart || h.pixelOffset >= data.size()) {
        return ImageStatus::kNotAnImage;
    }
    return ImageStatus::kOk;
}

ImageStatus DecodeBmp(std::span<const std::uint8_t> data, Image& image) {
    BmpHeader h;
    const ImageStatus parsed = ParseHeader(data, h);
    if (parsed != ImageStatus::kOk) {
        return parsed;
    }
    const std::size_t tableStart = kFileHeaderSize + h.dib.paletteOffset;
    return DecodeDibPixels(data.subspan(tableStart, h.pixelOffset - tableStart),
                           data.subspan(h.pixelOffset), h.dib, DibOptions{}, image);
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
        if (!IsKnownDibHeaderSize(headerSize)) {
            return false;
        }
        const std::size_t bppAt = kFileHeaderSize + (headerSize == kCoreHeaderSize ? 10 : 14);
        return data.size() >= bppAt + 2 && IsDibDepth(LoadU16LE(data.data() + bppAt));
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
bool ColourTableBytes(const DibHeader& h, std::uint64_t& bytes) {
    const std::uint32_t most = h.bpp <= 8 ? 1u << h.bpp : 256;
    if (h.coloursUsed > most) {
        return false;
    }
    bytes =
        std::uint64_t{h.paletteEntryBytes} * (h.bpp <= 8 ? DeclaredDibColours(h) : h.coloursUsed);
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
    DibHeader h;
    std::uint64_t tableBytes = 0;
    if ((headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize &&
         headerSize != kV5HeaderSize) ||
        LoadU16LE(data.data() + kPlanesAt) != 1 ||
        ParseDibHeader(data, UINT64_MAX, kBmpDibRules, h) != ImageStatus::kOk ||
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
    const std::uint64_t stride = DibRowStride(h.width, h.bpp);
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
